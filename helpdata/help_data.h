// The help data attached to an executable: a block in its help section or behind its load image,
// holding a header, a table of topic records and the topic texts.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int HELP_HEADER_SIZE = 126;
constexpr int TOPIC_RECORD_SIZE = 80;
// Texts must be shorter than this: the buffer is the length plus 16 bytes in 16 bits.
constexpr uint32_t HELP_TEXT_LIMIT = 65520;

// The header as it lies in the file (little-endian), 126 bytes.
struct HelpHeader {
    char signature[60];
    char title[62];
    int16_t topicCount;
    uint16_t titleAttr;
};

// One topic record as it lies in the file, 80 bytes.
struct TopicRecord {
    uint32_t textOffset;  // from the block's first byte
    uint32_t textLength;  // only the low 16 bits are used
    uint16_t parentMenu;
    uint16_t subMenu;     // 0: the topic has a text; else the menu it opens
    int16_t textWidth;    // longest line without markup, plus one
    uint16_t textLines;
    uint16_t frameAttrOverride;
    uint16_t textAttrOverride;
    char title[60];
};

static_assert(sizeof(HelpHeader) == HELP_HEADER_SIZE);
static_assert(sizeof(TopicRecord) == TOPIC_RECORD_SIZE);

// Program-wide state, filled by helpDataOpen.
extern std::FILE* helpFile;
extern uint32_t helpDataStart;
extern int16_t topicCount;
extern HelpHeader helpHeader;

// The name of the ELF section that holds the block in a bundled program. It is not loaded into
// memory, so every strip mode keeps it.
inline constexpr char kHelpSectionName[] = ".readme.help";

// The file offset at which the block starts: behind the MZ load image, or for an ELF file
// behind the ELF image. False when the file has no such image (too short, a negative start).
bool helpDataStartOf(std::FILE* file, uint32_t* start);

// Where the block lies in the file, from `start` up to `end`: in the help section of a 64-bit
// ELF file when it has one, else from helpDataStartOf to the end of the file. False when
// neither rule finds a place (which says nothing yet about what lies there). `fromSection`,
// when not null, says which rule found it.
bool helpBlockOf(std::FILE* file, uint32_t* start, uint64_t* end, bool* fromSection = nullptr);

// Opens the file, finds the block and reads its header. 1 on success, 0 otherwise; a missing
// block is reported with "Readme error: no attached data." on standard output.
int helpDataOpen(const char* path);
// Why the last helpDataOpen returned 0, for the program's own message about it.
enum class HelpOpenFailure : uint8_t {
    None,
    CannotOpen,   // the file cannot be opened or its header read: `error` holds errno
    NoData,       // no block (reported on standard output by helpDataOpen itself)
    ShortHeader,  // a block of 16 to 125 bytes: `blockBytes` of them
};
struct HelpOpenStatus {
    HelpOpenFailure failure = HelpOpenFailure::None;
    int error = 0;
    int64_t blockBytes = 0;
};
HelpOpenStatus helpDataOpenStatus();

// Closes helpFile (if open) and forgets the block. Returns the result of fclose (0 if none).
int helpDataClose();
// Reads a record's text into a new heap buffer (heapAlloc) with a NUL behind it, or null when
// it cannot be read. The caller frees it with heapFree.
char* helpTextLoad(const TopicRecord* record);

// Reads topic record `index` (0-based) of the block into `record`. False when the record lies
// (wholly or partly) outside the file or cannot be read.
bool helpReadRecord(int index, TopicRecord* record);

// A title field's text: up to the first NUL, and never past the field's end.
int helpTitleLength(const char* field, int fieldSize);
