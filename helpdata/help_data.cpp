#include "helpdata/help_data.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/heap.h"
#include "platform/machine.h"

std::FILE* helpFile = nullptr;
uint32_t helpDataStart = 0;
int16_t topicCount = 0;
HelpHeader helpHeader = {};


namespace {

// Where the open block ends in the file (the end of its section, or of the file), taken when it
// was opened: every offset read from the block is checked against it before it is used to seek
// or read.
int64_t helpBlockEnd = 0;

const char kNoDataMessage[] = "Readme error: no attached data.\n";

// Set by every helpDataOpen; kept across helpDataClose, which the caller runs before it asks.
HelpOpenStatus openStatus;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const uint8_t* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// The stream last read by readAt and the offset at which that read left it. A read that
// continues from there skips the seek: fseek makes a system call every time, and a menu reads
// thousands of records one after the other. Anything else that moves or closes the stream
// forgets the position (a null stream).
std::FILE* positionedFile = nullptr;
uint64_t positionedAt = 0;

void forgetPosition() { positionedFile = nullptr; }

bool seekTo(std::FILE* file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(LONG_MAX)) return false;
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

// Reads exactly `size` bytes at `offset`; false on a failed seek or a short read.
bool readAt(std::FILE* file, uint64_t offset, void* buffer, std::size_t size) {
    const bool positioned = file == positionedFile && offset == positionedAt;
    forgetPosition();
    if (!positioned && !seekTo(file, offset)) return false;
    if (std::fread(buffer, 1, size, file) != size) return false;
    positionedFile = file;
    positionedAt = offset + size;
    return true;
}

int64_t fileLength(std::FILE* file) {
    forgetPosition();
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

// The end of the furthest of `count` ranges; each range is read from a table entry by `entry`.
// The table itself must lie within the file. False on a bad table or an overflowing range.
template <typename RangeOf>
bool furthestEnd(std::FILE* file, int64_t length, uint64_t tableOffset, uint64_t count,
                 uint64_t entrySize, std::size_t minEntry, RangeOf rangeOf, uint64_t* end) {
    if (count == 0) return true;
    if (entrySize < minEntry) return false;
    if (tableOffset > static_cast<uint64_t>(length) ||
        count > (static_cast<uint64_t>(length) - tableOffset) / entrySize)
        return false;
    uint64_t tableEnd = tableOffset + count * entrySize;
    if (tableEnd > *end) *end = tableEnd;
    uint8_t entry[64];
    for (uint64_t i = 0; i < count; ++i) {
        if (!readAt(file, tableOffset + i * entrySize, entry, minEntry)) return false;
        uint64_t offset = 0, size = 0;
        if (!rangeOf(entry, &offset, &size)) continue;
        if (size == 0) continue;
        if (offset > UINT64_MAX - size) return false;
        if (offset + size > *end) *end = offset + size;
    }
    return true;
}

// The end of an ELF image (little-endian, 32- or 64-bit): the largest end among the ELF
// header, the section header table, the program headers' file ranges and the sections' file
// ranges. A block appended to an ELF executable starts there.
bool elfImageEnd(std::FILE* file, int64_t length, uint32_t* start) {
    uint8_t h[64];
    if (length < 52 || !readAt(file, 0, h, length < 64 ? 52 : 64)) return false;
    const bool is64 = h[4] == 2;
    if ((h[4] != 1 && h[4] != 2) || h[5] != 1) return false;  // class, little-endian only
    if (is64 && length < 64) return false;

    uint64_t phoff, shoff;
    uint16_t phentsize, phnum, shentsize, shnum;
    if (is64) {
        phoff = le64(h + 32);
        shoff = le64(h + 40);
        phentsize = le16(h + 54);
        phnum = le16(h + 56);
        shentsize = le16(h + 58);
        shnum = le16(h + 60);
    } else {
        phoff = le32(h + 28);
        shoff = le32(h + 32);
        phentsize = le16(h + 42);
        phnum = le16(h + 44);
        shentsize = le16(h + 46);
        shnum = le16(h + 48);
    }
    const std::size_t phMin = is64 ? 56 : 32;
    const std::size_t shMin = is64 ? 64 : 40;

    // Extended numbering: with more than 0xFFFE program headers or 0xFF00 sections the real
    // counts are kept in the first section header (sh_info and sh_size).
    uint64_t sectionCount = shnum;
    uint64_t programCount = phnum;
    if (shoff != 0 && (shnum == 0 || phnum == 0xFFFF)) {
        if (shentsize < shMin) return false;
        uint8_t s0[64];
        if (!readAt(file, shoff, s0, shMin)) return false;
        if (shnum == 0) sectionCount = is64 ? le64(s0 + 32) : le32(s0 + 20);
        if (phnum == 0xFFFF) programCount = le32(s0 + (is64 ? 44 : 28));
    }
    if (shoff == 0) sectionCount = 0;

    uint64_t end = is64 ? 64 : 52;
    auto programRange = [is64](const uint8_t* e, uint64_t* offset, uint64_t* size) {
        *offset = is64 ? le64(e + 8) : le32(e + 4);
        *size = is64 ? le64(e + 32) : le32(e + 16);
        return true;
    };
    auto sectionRange = [is64](const uint8_t* e, uint64_t* offset, uint64_t* size) {
        const uint32_t type = le32(e + 4);
        if (type == 0 || type == 8) return false;  // SHT_NULL, SHT_NOBITS: no bytes in the file
        *offset = is64 ? le64(e + 24) : le32(e + 16);
        *size = is64 ? le64(e + 32) : le32(e + 20);
        return true;
    };
    if (!furthestEnd(file, length, phoff, programCount, phentsize, phMin, programRange, &end))
        return false;
    if (!furthestEnd(file, length, shoff, sectionCount, shentsize, shMin, sectionRange, &end))
        return false;
    if (end > UINT32_MAX) return false;
    *start = static_cast<uint32_t>(end);
    return true;
}

// The help section of a 64-bit little-endian ELF file: the first non-allocated section of
// program data whose name is kHelpSectionName. Every offset and size in the headers is checked
// against the file's length before it is used; a malformed table means no section.
bool elfHelpSection(std::FILE* file, int64_t length, uint64_t* offset, uint64_t* size) {
    uint8_t h[64];
    if (length < 64 || !readAt(file, 0, h, sizeof h)) return false;
    if (h[4] != 2 || h[5] != 1) return false;
    const uint64_t fileLength = static_cast<uint64_t>(length);
    const uint64_t shoff = le64(h + 40);
    const uint16_t shentsize = le16(h + 58);
    const uint16_t shnum = le16(h + 60);
    const uint16_t shstrndx = le16(h + 62);
    if (shoff == 0 || shnum == 0 || shentsize < 64 || shstrndx >= shnum) return false;
    if (shoff > fileLength || shnum > (fileLength - shoff) / shentsize) return false;

    uint8_t e[64];
    if (!readAt(file, shoff + static_cast<uint64_t>(shstrndx) * shentsize, e, sizeof e))
        return false;
    const uint64_t namesAt = le64(e + 24);
    const uint64_t namesSize = le64(e + 32);
    if (le32(e + 4) != 3 || namesAt > fileLength || namesSize > fileLength - namesAt)
        return false;  // not SHT_STRTAB, or outside the file

    constexpr std::size_t kNameSize = sizeof kHelpSectionName;  // with its NUL
    for (uint16_t i = 1; i < shnum; ++i) {
        if (!readAt(file, shoff + static_cast<uint64_t>(i) * shentsize, e, sizeof e)) return false;
        const uint32_t type = le32(e + 4);
        const uint64_t flags = le64(e + 8);
        if (type != 1 || (flags & 2) != 0) continue;  // SHT_PROGBITS, not SHF_ALLOC
        const uint32_t name = le32(e);
        if (name >= namesSize || namesSize - name < kNameSize) continue;
        char text[kNameSize];
        if (!readAt(file, namesAt + name, text, kNameSize)) return false;
        if (std::memcmp(text, kHelpSectionName, kNameSize) != 0) continue;
        const uint64_t at = le64(e + 24);
        const uint64_t bytes = le64(e + 32);
        if (at > fileLength || bytes > fileLength - at || at > UINT32_MAX) return false;
        *offset = at;
        *size = bytes;
        return true;
    }
    return false;
}

void resetState() {
    forgetPosition();
    helpFile = nullptr;
    helpDataStart = 0;
    topicCount = 0;
    helpHeader = HelpHeader{};
    helpBlockEnd = 0;
}

void decodeHeader(const uint8_t* b, HelpHeader* header) {
    std::memcpy(header->signature, b, sizeof header->signature);
    std::memcpy(header->title, b + 60, sizeof header->title);
    header->topicCount = static_cast<int16_t>(le16(b + 122));
    header->titleAttr = le16(b + 124);
}

void decodeRecord(const uint8_t* b, TopicRecord* record) {
    record->textOffset = le32(b);
    record->textLength = le32(b + 4);
    record->parentMenu = le16(b + 8);
    record->subMenu = le16(b + 10);
    record->textWidth = static_cast<int16_t>(le16(b + 12));
    record->textLines = le16(b + 14);
    record->frameAttrOverride = le16(b + 16);
    record->textAttrOverride = le16(b + 18);
    std::memcpy(record->title, b + 20, sizeof record->title);
}

}  // namespace

bool helpDataStartOf(std::FILE* file, uint32_t* start) {
    if (file == nullptr || start == nullptr) return false;
    const int64_t length = fileLength(file);
    if (length < 6) return false;
    uint8_t words[6];
    if (!readAt(file, 0, words, sizeof words)) return false;
    if (std::memcmp(words,
                    "\x7f"
                    "ELF",
                    4) == 0)
        return elfImageEnd(file, length, start);

    // The MZ load image: (pages - 1) * 512 + bytes in the last page, 0 standing for 512. The
    // signature word is not checked. 0 pages with 1 to 511 bytes would start before the file.
    const int32_t lastPage = le16(words + 2);
    const int32_t pages = le16(words + 4);
    const int32_t size = (pages - 1) * 512 + (lastPage == 0 ? 512 : lastPage);
    if (size < 0) return false;
    *start = static_cast<uint32_t>(size);
    return true;
}

bool helpBlockOf(std::FILE* file, uint32_t* start, uint64_t* end, bool* fromSection) {
    if (file == nullptr || start == nullptr || end == nullptr) return false;
    const int64_t length = fileLength(file);
    if (length < 0) return false;
    uint64_t offset = 0, size = 0;
    if (elfHelpSection(file, length, &offset, &size)) {
        *start = static_cast<uint32_t>(offset);
        *end = offset + size;
        if (fromSection != nullptr) *fromSection = true;
        return true;
    }
    if (!helpDataStartOf(file, start)) return false;
    *end = static_cast<uint64_t>(length);
    if (fromSection != nullptr) *fromSection = false;
    return true;
}

int helpDataOpen(const char* path) {
    helpDataClose();
    openStatus = {HelpOpenFailure::CannotOpen, ENOENT, 0};
    if (path == nullptr) return 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        openStatus.error = errno;
        return 0;
    }

    uint32_t start = 0;
    uint64_t end = 0;
    // A block must hold more than 15 bytes (in its section, or behind the load image); a file
    // too short for one, or whose header gives no usable load image, has no block.
    if (!helpBlockOf(file, &start, &end) || end <= start || end - start <= 15) {
        forgetPosition();
        std::fclose(file);
        openStatus = {HelpOpenFailure::NoData, 0, 0};
        machine().writeStdout(kNoDataMessage);
        return 0;
    }

    // The header must lie within the block: a section is followed by other bytes of the file.
    uint8_t bytes[HELP_HEADER_SIZE];
    errno = 0;
    if (end - start < HELP_HEADER_SIZE || !readAt(file, start, bytes, sizeof bytes)) {
        const int64_t blockBytes = static_cast<int64_t>(end - start);
        openStatus = blockBytes < HELP_HEADER_SIZE
                         ? HelpOpenStatus{HelpOpenFailure::ShortHeader, 0, blockBytes}
                         : HelpOpenStatus{HelpOpenFailure::CannotOpen, errno ? errno : EIO, 0};
        forgetPosition();
        std::fclose(file);
        return 0;
    }
    helpFile = file;
    helpDataStart = start;
    helpBlockEnd = static_cast<int64_t>(end);
    decodeHeader(bytes, &helpHeader);
    topicCount = helpHeader.topicCount;
    openStatus = {};
    return 1;
}

HelpOpenStatus helpDataOpenStatus() { return openStatus; }

int helpDataClose() {
    int result = 0;
    if (helpFile != nullptr) result = std::fclose(helpFile);
    resetState();
    return result;
}

char* helpTextLoad(const TopicRecord* record) {
    if (helpFile == nullptr || record == nullptr) return nullptr;
    const uint32_t n = record->textLength & 0xFFFF;
    if (n >= HELP_TEXT_LIMIT) return nullptr;
    // The text must lie wholly within the block.
    const uint64_t offset = static_cast<uint64_t>(helpDataStart) + record->textOffset;
    if (offset + n > static_cast<uint64_t>(helpBlockEnd)) return nullptr;

    char* buffer = static_cast<char*>(heapAlloc(n + 16));
    if (buffer == nullptr) return nullptr;
    if (n > 0 && !readAt(helpFile, offset, buffer, n)) {
        heapFree(buffer);
        return nullptr;
    }
    buffer[n] = '\0';
    return buffer;
}

bool helpReadRecord(int index, TopicRecord* record) {
    if (helpFile == nullptr || record == nullptr || index < 0) return false;
    const uint64_t offset = static_cast<uint64_t>(helpDataStart) + HELP_HEADER_SIZE +
                            static_cast<uint64_t>(index) * TOPIC_RECORD_SIZE;
    if (offset + TOPIC_RECORD_SIZE > static_cast<uint64_t>(helpBlockEnd)) return false;
    uint8_t bytes[TOPIC_RECORD_SIZE];
    if (!readAt(helpFile, offset, bytes, sizeof bytes)) return false;
    decodeRecord(bytes, record);
    return true;
}

int helpTitleLength(const char* field, int fieldSize) {
    if (field == nullptr || fieldSize <= 0) return 0;
    const void* nul = std::memchr(field, '\0', static_cast<std::size_t>(fieldSize));
    return nul == nullptr ? fieldSize : static_cast<int>(static_cast<const char*>(nul) - field);
}
