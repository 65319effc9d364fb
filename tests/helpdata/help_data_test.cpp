#include "helpdata/help_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/virtual_machine.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

const char kMessage[] = "Readme error: no attached data.\n";

void put16(Bytes& b, std::size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
void put64(Bytes& b, std::size_t at, uint64_t v) {
    put32(b, at, static_cast<uint32_t>(v));
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

// The first six bytes of an MZ file: signature, bytes in the last page, pages.
Bytes mzWords(uint16_t lastPage, uint16_t pages) {
    Bytes b{'M', 'Z'};
    put16(b, 2, lastPage);
    put16(b, 4, pages);
    return b;
}

// A 32-byte MZ header whose load image is itself, so the block starts at offset 32.
constexpr uint32_t kImage = 32;
Bytes mzImage() {
    Bytes b = mzWords(kImage, 1);
    b.resize(kImage, 0);
    return b;
}

struct Record {
    uint32_t textOffset = 0, textLength = 0;
    uint16_t parentMenu = 0, subMenu = 0;
    int16_t textWidth = 0;
    uint16_t textLines = 0, frameAttr = 0, textAttr = 0;
    std::string title;
};

// A block laid out by hand (the writer has its own tests): header, records, then `tail`.
Bytes block(int16_t count, const std::vector<Record>& records, const std::string& tail = "",
            const std::string& title = "Title") {
    Bytes b(HELP_HEADER_SIZE, 0);
    std::memcpy(b.data(), "sig", 3);
    std::memcpy(b.data() + 60, title.data(), std::min<std::size_t>(title.size(), 62));
    put16(b, 122, static_cast<uint16_t>(count));
    put16(b, 124, 0x041E);
    for (const Record& r : records) {
        const std::size_t at = b.size();
        b.resize(at + TOPIC_RECORD_SIZE, 0);
        put32(b, at, r.textOffset);
        put32(b, at + 4, r.textLength);
        put16(b, at + 8, r.parentMenu);
        put16(b, at + 10, r.subMenu);
        put16(b, at + 12, static_cast<uint16_t>(r.textWidth));
        put16(b, at + 14, r.textLines);
        put16(b, at + 16, r.frameAttr);
        put16(b, at + 18, r.textAttr);
        std::memcpy(b.data() + at + 20, r.title.data(), r.title.size());
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class HelpData : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("helpdata-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        helpDataClose();
        heapFailAfter(-1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const Bytes& bytes, const std::string& name = "help.bin") {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string text(const TopicRecord& r) {
        char* t = helpTextLoad(&r);
        if (t == nullptr) return "<null>";
        std::string s(t);
        heapFree(t);
        return s;
    }

    // What the program wrote on standard output since the last call.
    std::string newOutput() {
        const std::string& all = machine_.vm.standardOutput();
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }

    ScopedVirtualMachine machine_;
    fs::path dir_;
    std::size_t seen_ = 0;
};

TEST_F(HelpData, LoadImageSizeFollowsTheMzWords) {
    struct Case {
        uint16_t lastPage, pages;
        bool found;
        uint32_t start;
    } cases[] = {
        {500, 56, true, 28660},  // the shipped executable
        {0, 56, true, 28672},    // a full last page
        {32, 1, true, 32},
        {0, 0, true, 0},
        {512, 0, true, 0},
        {1, 0, false, 0},  // would start before the file
        {511, 0, false, 0},
        {0xFFFF, 0xFFFF, true, 33618943},  // 32-bit arithmetic, no 16-bit wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lastPage << " bytes, " << c.pages << " pages");
        std::FILE* f = std::fopen(file(mzWords(c.lastPage, c.pages)).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint32_t start = 0xDEAD;
        EXPECT_EQ(helpDataStartOf(f, &start), c.found);
        if (c.found) {
            EXPECT_EQ(start, c.start);
        }
        std::fclose(f);
    }
}

TEST_F(HelpData, SignatureIsNotChecked) {
    Bytes image = mzImage();
    image[0] = 'X';
    image[1] = 'Y';
    ASSERT_EQ(helpDataOpen(file(image + block(0, {})).c_str()), 1);
    EXPECT_EQ(helpDataStart, kImage);
}

TEST_F(HelpData, BlockSizeDecidesBetweenMessageSilenceAndSuccess) {
    const Bytes header = block(0, {});
    struct Case {
        std::size_t blockBytes;
        int result;
        bool message;
    } cases[] = {{0, 0, true}, {15, 0, true}, {16, 0, false}, {125, 0, false}, {126, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockBytes);
        const Bytes bytes = mzImage() + Bytes(header.begin(), header.begin() + c.blockBytes);
        EXPECT_EQ(helpDataOpen(file(bytes).c_str()), c.result);
        EXPECT_EQ(newOutput(), c.message ? kMessage : "");
        EXPECT_EQ(helpFile != nullptr, c.result == 1);
        helpDataClose();
    }
}

TEST_F(HelpData, NoBlockMessageForShortFilesAndImpossibleImages) {
    const std::vector<Bytes> files = {
        {},
        {'M', 'Z', 0x20, 0x00, 0x01},       // five bytes: the page count is missing
        mzWords(100, 0) + Bytes(200, 0),    // negative start
        mzWords(500, 56) + Bytes(1000, 0),  // shorter than its load image
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(helpDataOpen(file(files[i]).c_str()), 0);
        EXPECT_EQ(newOutput(), kMessage);
        EXPECT_EQ(helpFile, nullptr);
    }
}

TEST_F(HelpData, UnopenableFileFailsSilently) {
    EXPECT_EQ(helpDataOpen((dir_ / "missing").c_str()), 0);
    EXPECT_EQ(helpDataOpen(nullptr), 0);
    EXPECT_EQ(newOutput(), "");
}

TEST_F(HelpData, HeaderIsReadAndKept) {
    std::string longTitle(62, 'T');  // fills the field: no terminating zero
    ASSERT_EQ(helpDataOpen(file(mzImage() + block(-32768, {}, "", longTitle)).c_str()), 1);
    EXPECT_EQ(topicCount, -32768);  // stored as read; the menu takes it as no records
    EXPECT_EQ(helpHeader.topicCount, -32768);
    EXPECT_EQ(helpHeader.titleAttr, 0x041E);
    EXPECT_EQ(std::string(helpHeader.signature, 3), "sig");
    EXPECT_EQ(helpTitleLength(helpHeader.title, sizeof helpHeader.title), 62);

    EXPECT_EQ(helpDataClose(), 0);
    EXPECT_EQ(helpFile, nullptr);
    EXPECT_EQ(topicCount, 0);
    EXPECT_EQ(helpDataStart, 0u);
}

TEST_F(HelpData, TitleLengthStopsAtNulOrFieldEnd) {
    struct Case {
        const char* field;
        int size, length;
    } cases[] = {
        {"abc\0def", 7, 3}, {"abcdefg", 7, 7}, {"abcdefg", 4, 4}, {"\0bc", 3, 0}, {"x", 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(helpTitleLength(c.field, c.size), c.length) << c.field;
    EXPECT_EQ(helpTitleLength(nullptr, 10), 0);
}

TEST_F(HelpData, TextLoadChecksEveryRecordField) {
    // Block: header, one record, a line feed, "Hello\n" at 207, "AB" at 213; 215 bytes.
    const uint32_t hello = HELP_HEADER_SIZE + TOPIC_RECORD_SIZE + 1;
    const Bytes data = block(1, {{hello, 6, 0, 0, 0, 0, 0, 0, ""}}, "\nHello\nAB");
    const uint32_t size = static_cast<uint32_t>(data.size());
    ASSERT_EQ(helpDataOpen(file(mzImage() + data).c_str()), 1);
    struct Case {
        uint32_t offset, length;
        const char* expected;
    } cases[] = {
        {hello, 6, "Hello\n"},
        {hello + 6, 2, "AB"},  // ends exactly at the end of the block
        {hello, 0, ""},        // buffer holding only the NUL
        {size, 0, ""},
        {hello, 0x10006, "Hello\n"},     // only the low 16 bits count
        {hello + 6, 3, "<null>"},        // runs past the end: would be a short read
        {size + 1, 0, "<null>"},         // starts outside the block
        {0xFFFFFFF0u, 0x20, "<null>"},   // offset + length wraps in 32 bits
        {0, HELP_TEXT_LIMIT, "<null>"},  // too long for one buffer
        {0, 0xFFFF, "<null>"},
    };
    for (const Case& c : cases) {
        TopicRecord r{};
        r.textOffset = c.offset;
        r.textLength = c.length;
        EXPECT_EQ(text(r), c.expected) << "offset " << c.offset << " length " << c.length;
    }
}

TEST_F(HelpData, TextLoadFailsWithoutFileOrMemory) {
    TopicRecord r{};
    r.textOffset = 0;
    r.textLength = 3;
    EXPECT_EQ(helpTextLoad(&r), nullptr);  // nothing open

    ASSERT_EQ(helpDataOpen(file(mzImage() + block(0, {})).c_str()), 1);
    heapFailAfter(0);
    EXPECT_EQ(helpTextLoad(&r), nullptr);
    heapFailAfter(-1);
    EXPECT_EQ(text(r), "sig");
    EXPECT_EQ(helpTextLoad(nullptr), nullptr);
}

TEST_F(HelpData, ReadRecordReportsRecordsOutsideTheFile) {
    // The header claims three records; two and a half are there.
    Bytes data = block(3, {{1, 2, 3, 4, 5, 6, 7, 8, "first"}, {0, 0, 0, 9, 0, 0, 0, 0, "menu"}});
    data.resize(data.size() + TOPIC_RECORD_SIZE / 2, 0);
    ASSERT_EQ(helpDataOpen(file(mzImage() + data).c_str()), 1);

    TopicRecord r{};
    ASSERT_TRUE(helpReadRecord(0, &r));
    EXPECT_EQ(r.textOffset, 1u);
    EXPECT_EQ(r.textLength, 2u);
    EXPECT_EQ(r.parentMenu, 3);
    EXPECT_EQ(r.subMenu, 4);
    EXPECT_EQ(r.textWidth, 5);
    EXPECT_EQ(r.textLines, 6);
    EXPECT_EQ(r.frameAttrOverride, 7);
    EXPECT_EQ(r.textAttrOverride, 8);
    EXPECT_STREQ(r.title, "first");
    ASSERT_TRUE(helpReadRecord(1, &r));
    EXPECT_EQ(r.subMenu, 9);
    EXPECT_STREQ(r.title, "menu");
    EXPECT_FALSE(helpReadRecord(2, &r));
    EXPECT_FALSE(helpReadRecord(-1, &r));
    EXPECT_FALSE(helpReadRecord(0x7FFFFFFF, &r));

    helpDataClose();
    EXPECT_FALSE(helpReadRecord(0, &r));
}

// Records read one after the other continue where the last read left the stream; any other read
// or a look at the file's length moves it, and the next record must still be the right one.
TEST_F(HelpData, RecordsReadInAnyOrderAroundOtherReads) {
    const int count = 120;  // 9.6 KB of records: more than one buffer of the stream
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        Record r;
        r.textOffset = HELP_HEADER_SIZE + count * TOPIC_RECORD_SIZE + static_cast<uint32_t>(i);
        r.textLength = 1;
        r.parentMenu = static_cast<uint16_t>(i * 7);
        r.title = "topic " + std::to_string(i);
        records.push_back(r);
    }
    std::string texts;
    for (int i = 0; i < count; ++i) texts += static_cast<char>('!' + i % 90);
    ASSERT_EQ(helpDataOpen(file(mzImage() + block(count, records, texts)).c_str()), 1);

    auto expectRecord = [&](int i) {
        TopicRecord r{};
        ASSERT_TRUE(helpReadRecord(i, &r)) << i;
        EXPECT_EQ(r.parentMenu, i * 7) << i;
        EXPECT_STREQ(r.title, ("topic " + std::to_string(i)).c_str());
        EXPECT_EQ(text(r), std::string(1, texts[static_cast<std::size_t>(i)])) << i;
    };
    // Each record's text is loaded between two records (the stream leaves the table each time).
    for (int i = 0; i < count; ++i) expectRecord(i);
    for (int i : {5, 4, 119, 0, 60, 61}) expectRecord(i);

    // Only records: one after the other after a jump back and a look at the length, the same
    // record twice, and a step back.
    TopicRecord r{};
    ASSERT_TRUE(helpReadRecord(50, &r));
    uint32_t start = 0;
    ASSERT_TRUE(helpDataStartOf(helpFile, &start));
    EXPECT_EQ(start, kImage);
    for (int i = 51; i < count; ++i) {
        ASSERT_TRUE(helpReadRecord(i, &r));
        EXPECT_STREQ(r.title, ("topic " + std::to_string(i)).c_str());
    }
    for (int i : {0, 0, 1, 3, 2}) {
        ASSERT_TRUE(helpReadRecord(i, &r));
        EXPECT_STREQ(r.title, ("topic " + std::to_string(i)).c_str());
    }
}

// A stream whose seeks fail but whose reads still deliver bytes: a failed seek must not be
// followed by a read that is reported as success. Reading a record far into the block first
// leaves the block's start outside what the stream has buffered, so going back needs a seek.
TEST_F(HelpData, FailedSeekIsAFailure) {
    const int farIndex = 2000;
    Bytes data = block(farIndex + 1, {{0, 3, 0, 0, 0, 0, 0, 0, "near"}});
    data.resize(HELP_HEADER_SIZE + (farIndex + 1) * TOPIC_RECORD_SIZE, 'r');
    ASSERT_EQ(helpDataOpen(file(mzImage() + data).c_str()), 1);
    TopicRecord r{};
    ASSERT_TRUE(helpReadRecord(0, &r));
    EXPECT_EQ(text(r), "sig");  // while seeks work
    ASSERT_TRUE(helpReadRecord(farIndex, &r));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const Bytes junk(200, 'j');
    ASSERT_EQ(write(fds[1], junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    close(fds[1]);
    ASSERT_GE(dup2(fds[0], fileno(helpFile)), 0);  // the stream now reads from a pipe
    close(fds[0]);

    r.textOffset = 0;
    r.textLength = 3;
    EXPECT_EQ(text(r), "<null>");
    EXPECT_FALSE(helpReadRecord(0, &r));
}

// Minimal little-endian ELF images: the block must start where the furthest of the header,
// the program headers' file ranges, the sections' file ranges and the section table ends.
struct ElfLayout {
    bool is64;
    uint64_t segmentOffset, segmentSize;  // one program header
    uint64_t sectionOffset, sectionSize;  // one PROGBITS section (plus the NULL section)
    uint32_t sectionType = 1;
    uint64_t fileSize;  // the whole image, zero-filled up to here
};

Bytes elfImage(const ElfLayout& e) {
    const std::size_t ehsize = e.is64 ? 64 : 52, phsize = e.is64 ? 56 : 32,
                      shsize = e.is64 ? 64 : 40;
    const std::size_t phoff = ehsize, shoff = phoff + phsize;
    Bytes b(e.fileSize, 0);
    std::memcpy(b.data(),
                "\x7f"
                "ELF",
                4);
    b[4] = e.is64 ? 2 : 1;
    b[5] = 1;
    b[6] = 1;
    if (e.is64) {
        put64(b, 32, phoff);
        put64(b, 40, shoff);
        put16(b, 54, static_cast<uint16_t>(phsize));
        put16(b, 56, 1);
        put16(b, 58, static_cast<uint16_t>(shsize));
        put16(b, 60, 2);
        put64(b, phoff + 8, e.segmentOffset);
        put64(b, phoff + 32, e.segmentSize);
        put32(b, shoff + shsize + 4, e.sectionType);
        put64(b, shoff + shsize + 24, e.sectionOffset);
        put64(b, shoff + shsize + 32, e.sectionSize);
    } else {
        put32(b, 28, static_cast<uint32_t>(phoff));
        put32(b, 32, static_cast<uint32_t>(shoff));
        put16(b, 42, static_cast<uint16_t>(phsize));
        put16(b, 44, 1);
        put16(b, 46, static_cast<uint16_t>(shsize));
        put16(b, 48, 2);
        put32(b, phoff + 4, static_cast<uint32_t>(e.segmentOffset));
        put32(b, phoff + 16, static_cast<uint32_t>(e.segmentSize));
        put32(b, shoff + shsize + 4, e.sectionType);
        put32(b, shoff + shsize + 16, static_cast<uint32_t>(e.sectionOffset));
        put32(b, shoff + shsize + 20, static_cast<uint32_t>(e.sectionSize));
    }
    b.resize(e.fileSize);
    return b;
}

TEST_F(HelpData, ElfImageEndsAtItsFurthestPart) {
    struct Case {
        const char* what;
        ElfLayout layout;
        uint32_t start;
    } cases[] = {
        // 64-bit: header 64, one program header 56, two section headers 128: table ends at 248.
        {"64: section table", {true, 0, 100, 100, 50, 1, 248}, 248},
        {"64: segment", {true, 0, 700, 100, 50, 1, 700}, 700},
        {"64: section", {true, 0, 100, 300, 400, 1, 700}, 700},
        {"64: bss takes no file bytes", {true, 0, 100, 300, 9000, 8, 248}, 248},
        // 32-bit: header 52, program header 32, two section headers 80: table ends at 164.
        {"32: section table", {false, 0, 100, 100, 50, 1, 164}, 164},
        {"32: segment", {false, 0, 500, 100, 50, 1, 500}, 500},
        {"32: section", {false, 0, 100, 200, 333, 1, 533}, 533},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::FILE* f = std::fopen(file(elfImage(c.layout)).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint32_t start = 0;
        EXPECT_TRUE(helpDataStartOf(f, &start));
        EXPECT_EQ(start, c.start);
        std::fclose(f);

        // A block behind the image is found there and read.
        ASSERT_EQ(helpDataOpen(file(elfImage(c.layout) + block(7, {})).c_str()), 1);
        EXPECT_EQ(helpDataStart, c.start);
        EXPECT_EQ(topicCount, 7);
        helpDataClose();
    }
}

TEST_F(HelpData, MalformedElfHasNoBlock) {
    const ElfLayout good{true, 0, 100, 100, 50, 1, 248};
    struct Case {
        const char* what;
        std::size_t at;
        int width;
        uint64_t value;
    } cases[] = {
        {"big-endian", 5, 1, 2},
        {"unknown class", 4, 1, 3},
        {"section table past the end", 40, 8, 4000},
        {"section table offset overflows", 40, 8, ~0ull - 10},
        {"program header entries too small", 54, 2, 8},
        {"section entries too small", 58, 2, 16},
        {"many program headers", 56, 2, 0xFFFE},
        {"segment range overflows", 64 + 8, 8, ~0ull - 10},
        {"image beyond 32 bits", 64 + 32, 8, 0x100000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = elfImage(good);
        if (c.width == 1) image[c.at] = static_cast<uint8_t>(c.value);
        if (c.width == 2) put16(image, c.at, static_cast<uint16_t>(c.value));
        if (c.width == 8) put64(image, c.at, c.value);
        std::FILE* f = std::fopen(file(image).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint32_t start = 0;
        EXPECT_FALSE(helpDataStartOf(f, &start));
        std::fclose(f);

        EXPECT_EQ(helpDataOpen(file(image + block(1, {})).c_str()), 0);
        EXPECT_EQ(newOutput(), kMessage);
    }
}

}  // namespace
