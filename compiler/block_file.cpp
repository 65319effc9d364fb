/*
 * Reads a file's help-data block in two stages. locate opens the file, measures it, asks
 * helpBlockOf where the block lies and refuses blocks too small for the viewer; its messages also
 * say whether the file looks like a program at all. readBlockFile then decodes the header and each
 * topic record from little-endian fields. It clamps the record count to what fits in the block and
 * loads only texts that lie inside it. readBlockBytes shares locate and copies the block as raw
 * bytes. The File handle closes the file on every return path, so no step needs its own cleanup.
 */
#include "compiler/block_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "helpdata/help_data.h"

namespace {

// Deleter for the unique_ptr, so that each early return in locate, readBlockFile or readBlockBytes
// closes the file.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian by bytes, whatever the host's byte order: the bytes 0x34 0x12 give 0x1234.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(le16(p)) | (static_cast<uint32_t>(le16(p + 2)) << 16);
}

// A short read counts as failure, so callers get either every byte asked for or false. Offsets
// above INT64_MAX are refused before the cast could make off_t negative.
bool readAt(std::FILE* f, uint64_t offset, void* buffer, std::size_t size) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size, f) == size;
}

// The title counts as terminated when its length stops short of the field: a 60-byte field whose
// title also measures 60 bytes reports false.
std::string fieldText(const uint8_t* field, int size, bool* terminated) {
    const int n = helpTitleLength(reinterpret_cast<const char*>(field), size);
    *terminated = n < size;
    return std::string(reinterpret_cast<const char*>(field), static_cast<std::size_t>(n));
}

// Opens the file and finds where its block starts and how long it is.
BlockRead::Status locate(const std::string& path, File* file, BlockImage* image,
                         std::string* message) {
    file->reset(std::fopen(path.c_str(), "rb"));
    if (!*file) {
        *message = path + ": cannot open: " + std::strerror(errno);
        return BlockRead::Status::CannotOpen;
    }
    std::FILE* f = file->get();
    struct stat st {};
    // A folder is ruled out by fstat before any seek or read, with a message of its own.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        *message = path + ": cannot read: it is a folder";
        return BlockRead::Status::CannotOpen;
    }
    // The size comes from seeking to the end. A negative ftello counts as failure, so fileSize is
    // never a wrapped negative.
    if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) < 0) {
        *message = path + ": cannot read: " + std::strerror(errno);
        return BlockRead::Status::CannotOpen;
    }
    image->fileSize = static_cast<uint64_t>(ftello(f));
    // What the file begins with, to tell a program or help file from anything else (help
    // source, say) in the messages.
    char magic[4] = {};
    // Only two bytes must be read for MZ. The ELF test compares all four bytes of the zero-filled
    // buffer, so a two- or three-byte file cannot match it.
    const bool program =
        fseeko(f, 0, SEEK_SET) == 0 && std::fread(magic, 1, 4, f) >= 2 &&
        (std::memcmp(magic, "MZ", 2) == 0 || std::memcmp(magic, "\x7f" "ELF", 4) == 0);
    const std::string notProgram =
        program ? "" : "; the file is no program or help file (it begins neither with MZ nor "
                       "with an ELF header)";
    uint64_t end = 0;
    bool inSection = false;
    if (!helpBlockOf(f, &image->start, &end, &inSection)) {
        *message = path + ": no help data: no load image can be found in the file" + notProgram;
        return BlockRead::Status::NoImage;
    }
    image->inSection = inSection;
    const uint64_t start = image->start;
    // An end at or before the start gives size 0 rather than an unsigned wrap to a huge block.
    image->blockSize = end > start ? end - start : 0;
    // The tests run in this order to pick the most telling message: a help section, then a header
    // that claims more than the file holds, then an empty block, then a short tail.
    if (image->blockSize <= 15) {
        const std::string size = std::to_string(image->fileSize);
        if (inSection)
            *message = path + ": no help data: its help section (" + kHelpSectionName + ") holds " +
                       std::to_string(image->blockSize) + " bytes, too few for the viewer";
        else if (start > image->fileSize)
            *message = path + ": no help data: its header gives a load image of " +
                       std::to_string(start) + " bytes, more than the file's " + size +
                       notProgram;
        else if (image->blockSize == 0)
            *message = path + ": no help data behind the load image, which is the whole file (" +
                       size + " bytes)";
        else
            *message = path + ": no help data: only " + std::to_string(image->blockSize) +
                       " bytes follow the load image, too few for the viewer";
        return BlockRead::Status::NoData;
    }
    // Reached only with 16 or more bytes, so this covers blocks from 16 bytes up to one byte short
    // of the header.
    if (image->blockSize < HELP_HEADER_SIZE) {
        *message = path + ": the help data is " + std::to_string(image->blockSize) +
                   " bytes long, shorter than its " + std::to_string(HELP_HEADER_SIZE) +
                   "-byte header";
        return BlockRead::Status::ShortHeader;
    }
    return BlockRead::Status::Ok;
}

}  // namespace

BlockRead readBlockFile(const std::string& path) {
    BlockRead result;
    File file;
    BlockImage& image = result.image;
    result.status = locate(path, &file, &image, &result.message);
    if (result.status != BlockRead::Status::Ok) return result;
    std::FILE* f = file.get();

    uint8_t header[HELP_HEADER_SIZE];
    if (!readAt(f, image.start, header, sizeof header)) {
        result.status = BlockRead::Status::CannotOpen;
        result.message = path + ": cannot read the help data's header";
        return result;
    }
    image.title = fieldText(header + 60, 62, &image.titleTerminated);
    // topicCount is kept signed as the header gives it; a negative value is handled below, not
    // here.
    image.topicCount = static_cast<int16_t>(le16(header + 122));
    image.titleAttr = le16(header + 124);

    // locate has already guaranteed blockSize >= HELP_HEADER_SIZE, so the subtraction cannot wrap.
    image.recordsThatFit = static_cast<std::size_t>((image.blockSize - HELP_HEADER_SIZE) /
                                                    TOPIC_RECORD_SIZE);
    // A negative count reads no records. Otherwise the header's count is cut to what fits: a
    // header saying 10 with room for 7 reads 7 records, and checkBlock reports the rest.
    const std::size_t count = image.topicCount < 0 ? 0 : static_cast<std::size_t>(image.topicCount);
    const std::size_t records = std::min(count, image.recordsThatFit);
    const uint64_t tableEnd = HELP_HEADER_SIZE + static_cast<uint64_t>(records) * TOPIC_RECORD_SIZE;
    std::vector<uint8_t> table(records * TOPIC_RECORD_SIZE);
    if (records > 0 && !readAt(f, image.start + static_cast<uint64_t>(HELP_HEADER_SIZE),
                               table.data(), table.size())) {
        result.status = BlockRead::Status::CannotOpen;
        result.message = path + ": cannot read the topic records";
        return result;
    }
    // byteAfterTable stays -1 when the table fills the block or the byte cannot be read.
    if (tableEnd < image.blockSize) {
        uint8_t byte = 0;
        if (readAt(f, image.start + tableEnd, &byte, 1)) image.byteAfterTable = byte;
    }

    image.topics.resize(records);
    for (std::size_t i = 0; i < records; ++i) {
        const uint8_t* r = table.data() + i * TOPIC_RECORD_SIZE;
        BlockTopic& t = image.topics[i];
        t.textOffset = le32(r);
        t.textLength = le32(r + 4);
        t.parentMenu = le16(r + 8);
        t.subMenu = le16(r + 10);
        t.textWidth = static_cast<int16_t>(le16(r + 12));
        t.textLines = le16(r + 14);
        t.frameAttrOverride = le16(r + 16);
        t.textAttrOverride = le16(r + 18);
        t.title = fieldText(r + 20, 60, &t.titleTerminated);
        // A record that opens a menu keeps textState Menu, and its text is not read.
        if (t.subMenu != 0) continue;
        // Only the low 16 bits of textLength are used: 0x00010020 gives a length of 32.
        const uint32_t length = t.textLength & 0xFFFF;
        if (length >= HELP_TEXT_LIMIT) {
            t.textState = BlockTopic::Text::TooLong;
        } else if (static_cast<uint64_t>(t.textOffset) + length > image.blockSize) {
            t.textState = BlockTopic::Text::OutsideBlock;
        } else {
            t.text.resize(length);
            // A zero-length text is Loaded with no read, and an empty text skips the call.
            if (length > 0 && !readAt(f, image.start + static_cast<uint64_t>(t.textOffset),
                                      t.text.data(), length)) {
                result.status = BlockRead::Status::CannotOpen;
                result.message = path + ": cannot read the text of record " + std::to_string(i);
                return result;
            }
            t.textState = BlockTopic::Text::Loaded;
        }
    }
    return result;
}

// The same checks as readBlockFile's first stage, then the whole block, blockSize bytes from its
// start, in one read. No header field is decoded.
bool readBlockBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* message) {
    File file;
    BlockImage image;
    if (locate(path, &file, &image, message) != BlockRead::Status::Ok) return false;
    bytes->resize(static_cast<std::size_t>(image.blockSize));
    if (!readAt(file.get(), image.start, bytes->data(), bytes->size())) {
        *message = path + ": cannot read the help data";
        return false;
    }
    return true;
}
