// The help section: written into a copy of an ELF executable, found by the reader before any
// other rule, replaced in place when written again; any file that is no well-formed 64-bit
// little-endian ELF executable is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Assembles a little-endian 16-bit value, low byte first; for example, bytes 0x40 0x00 give 64,
// the size of one ELF64 section header.
uint16_t get16(const Bytes& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// Shifts in the bytes from the highest address down, so b[at] ends up least significant. This is
// the little-endian order of the only ELF kind the writer accepts.
uint64_t get64(const Bytes& b, std::size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}
// Overwrites exactly `width` bytes in place with the low bytes of v, little-endian, dropping
// higher bits; for example, width 2 with 0xFFFF writes FF FF. This lets a test damage one header
// field without moving anything else.
void put(Bytes& b, std::size_t at, int width, uint64_t v) {
    for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns an empty vector when the file cannot be opened; the size check in SetUp then fails the
// test.
Bytes readBytes(const std::string& path) {
    Bytes bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

HelpBlockSource blockSource(const std::string& title, const std::string& text) {
    HelpBlockSource s;
    s.title = title;
    s.topics = {{"First", text, 0, 0, 0, 0}, {"Menu", "", 0, 1, 0, 0}, {"Inner", "inner\n", 1, 0, 0, 0}};
    return s;
}

// The section header of the help section in `elf`, found by walking its table; -1 if none.
long helpSectionHeader(const Bytes& elf) {
    // These are the ELF64 header's fields at offsets 40 (section table offset), 60 (section count)
    // and 62 (index of the section-name table).
    const uint64_t shoff = get64(elf, 40);
    const uint16_t shnum = get16(elf, 60), shstrndx = get16(elf, 62);
    // Each section header is 64 bytes and holds its file offset at +24, so `names` is where the
    // section-name strings start in the file.
    const uint64_t names = get64(elf, shoff + shstrndx * 64ull + 24);
    for (uint16_t i = 0; i < shnum; ++i) {
        const std::size_t at = shoff + i * 64ull;
        // The first 4 bytes of a section header index into the name table; the mask keeps only
        // them out of the 8-byte read. Nothing here is range-checked, so the tests call this only
        // on unaltered output of helpElfWithBlock.
        const uint32_t name = static_cast<uint32_t>(get64(elf, at) & 0xFFFFFFFF);
        if (std::strcmp(reinterpret_cast<const char*>(elf.data() + names + name), kHelpSectionName) == 0)
            return static_cast<long>(at);
    }
    return -1;
}

// Each test gets its own temporary directory, named after the process id and the test, so that
// concurrent runs never share files. The running program serves as the source executable.
class HelpSection : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("helpsection-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        self_ = readBytes("/proc/self/exe");
        // The bound is 64 bytes because that is the size of an ELF64 file header, so every header
        // field the tests read lies inside the bytes.
        ASSERT_GT(self_.size(), 64u);
    }
    // Closing here also covers tests that stop at a failed ASSERT while help data is open. The
    // error_code keeps a failed cleanup from throwing.
    void TearDown() override {
        helpDataClose();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Returns the path even if the file could not be created, so the open that follows fails and
    // reports it.
    std::string file(const std::string& name, const Bytes& bytes) {
        const std::string path = (dir_ / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    // The two sentinel strings keep "no such record" apart from "record refused by helpTextLoad".
    // The loaded text is heap memory and is released with heapFree.
    std::string loadText(int index) {
        TopicRecord r{};
        if (!helpReadRecord(index, &r)) return "<no record>";
        char* t = helpTextLoad(&r);
        if (t == nullptr) return "<null>";
        std::string s(t);
        heapFree(t);
        return s;
    }

    // Lives for the whole test, and its standard output is shown when helpDataOpen fails.
    ScopedVirtualMachine machine_;
    fs::path dir_;
    Bytes self_;  // the running test program: an ELF executable
};

TEST_F(HelpSection, WrittenSectionIsFoundAndBoundsTheBlock) {
    const Bytes block = helpBuildBlock(blockSource("Sectioned", "Hello\n"));
    Bytes program;
    ASSERT_EQ(helpElfWithBlock(self_, block, &program), "");
    const long header = helpSectionHeader(program);
    ASSERT_GE(header, 0);
    // Section header fields: +24 is the file offset, +32 the size and +8 the flags. Zero flags
    // mean the section is not mapped into memory when the program runs.
    const uint64_t offset = get64(program, header + 24);
    EXPECT_EQ(get64(program, header + 32), block.size());
    EXPECT_EQ(get64(program, header + 8), 0u) << "not loaded: no flags";
    EXPECT_TRUE(std::equal(block.begin(), block.end(), program.begin() + static_cast<long>(offset)));

    ASSERT_EQ(helpDataOpen(file("program", program).c_str()), 1) << machine_.vm.standardOutput();
    // The reader's block start must be the section's own offset, not a position found by the
    // fallback rules.
    EXPECT_EQ(helpDataStart, offset);
    EXPECT_STREQ(helpHeader.title, "Sectioned");
    EXPECT_EQ(topicCount, 3);
    EXPECT_EQ(loadText(0), "Hello\n");
    EXPECT_EQ(loadText(2), "inner\n");
    helpDataClose();

    // A record whose text runs past the section's end is refused, though the file goes on.
    Bytes damaged = program;
    // The length is set to the whole block size, so the first record's text, starting after the
    // header, must run past the section's end. Record 2 still loads, so one bad record does not
    // spoil the rest.
    put(damaged, offset + HELP_HEADER_SIZE + 4, 4, block.size());  // first record's length
    ASSERT_EQ(helpDataOpen(file("damaged", damaged).c_str()), 1);
    EXPECT_EQ(loadText(0), "<null>");
    EXPECT_EQ(loadText(2), "inner\n");
}

// Writing into an already sectioned file must yield exactly the bytes of a single write from the
// bare program. This means the old section was replaced, not added, and no bytes of it remain.
TEST_F(HelpSection, WritingAgainReplacesTheSectionInPlace) {
    Bytes first, second, once;
    ASSERT_EQ(helpElfWithBlock(self_, helpBuildBlock(blockSource("One", "one\n")), &first), "");
    const Bytes other = helpBuildBlock(blockSource("Two", "a longer text than before\n"));
    ASSERT_EQ(helpElfWithBlock(first, other, &second), "");
    ASSERT_EQ(helpElfWithBlock(self_, other, &once), "");
    // Offset 60 is the section count; an unchanged count means no second help section was added.
    EXPECT_EQ(get16(second, 60), get16(first, 60)) << "no second help section";
    EXPECT_TRUE(second == once) << "re-writing gave " << second.size() << " bytes, writing once "
                                << once.size();
    ASSERT_EQ(helpDataOpen(file("second", second).c_str()), 1);
    EXPECT_STREQ(helpHeader.title, "Two");
    EXPECT_EQ(loadText(0), "a longer text than before\n");
}

// The section comes first: a block appended old-style behind a program that has a help section
// is not the one read; and a block appended to the bare program is left out when the section is
// written.
TEST_F(HelpSection, SectionComesBeforeAnAppendedBlock) {
    const Bytes sectioned = helpBuildBlock(blockSource("In the section", "s\n"));
    const Bytes appended = helpBuildBlock(blockSource("Appended", "a\n"));
    Bytes program;
    ASSERT_EQ(helpElfWithBlock(self_, sectioned, &program), "");
    Bytes both = program;
    both.insert(both.end(), appended.begin(), appended.end());
    ASSERT_EQ(helpDataOpen(file("both", both).c_str()), 1);
    EXPECT_STREQ(helpHeader.title, "In the section");
    helpDataClose();

    // The writer must drop a block appended behind the bare image, so the result equals the
    // program sectioned directly.
    Bytes old = self_;
    old.insert(old.end(), appended.begin(), appended.end());
    Bytes rebundled;
    ASSERT_EQ(helpElfWithBlock(old, sectioned, &rebundled), "");
    EXPECT_TRUE(rebundled == program) << "the appended block was kept";
}

TEST_F(HelpSection, DamagedSectionTableFallsBackToTheOtherRules) {
    const Bytes block = helpBuildBlock(blockSource("Sectioned", "x\n"));
    Bytes program;
    ASSERT_EQ(helpElfWithBlock(self_, block, &program), "");
    const long header = helpSectionHeader(program);
    ASSERT_GE(header, 0);
    // This is the offset of the name-table section's header, not of its strings; +24 within it is
    // the strings' file offset.
    const std::size_t names = get64(program, 40) + get16(program, 62) * 64ull;
    // Each case overwrites `width` bytes at `at` with `value`. For example, a size of ~0 makes
    // offset plus size wrap around, and flags of 2 mark the section as loaded.
    struct Case {
        const char* what;
        std::size_t at;
        int width;
        uint64_t value;
    } cases[] = {
        {"section past the end", static_cast<std::size_t>(header) + 24, 8, program.size()},
        {"section size overflows", static_cast<std::size_t>(header) + 32, 8, ~0ull},
        {"name table past the end", names + 24, 8, ~0ull - 4},
        {"name index past its table", static_cast<std::size_t>(header), 4, 0xFFFFFFF0u},
        {"name table index out of range", 62, 2, 0xFFFF},
        {"section table past the end", 40, 8, program.size() - 10},
        {"a loaded section", static_cast<std::size_t>(header) + 8, 8, 2},
    };
    // Every damage must stop the section from being recognised. helpBlockOf may still report a
    // block by another rule, but never as coming from the section, and helpDataOpen then finds
    // none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = program;
        put(damaged, c.at, c.width, c.value);
        // No section: the block is looked for behind the ELF image, where there is none (or
        // the image itself cannot be found).
        const std::string path = file("damaged", damaged);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint32_t start = 0;
        uint64_t end = 0;
        // Starts true so that a successful helpBlockOf must actively clear it.
        bool fromSection = true;
        if (helpBlockOf(f, &start, &end, &fromSection)) {
            EXPECT_FALSE(fromSection);
        }
        std::fclose(f);
        EXPECT_EQ(helpDataOpen(path.c_str()), 0);
    }
}

TEST_F(HelpSection, WhatIsNoWellFormedExecutableIsRefused) {
    auto with = [this](std::size_t at, int width, uint64_t value) {
        Bytes b = self_;
        put(b, at, width, value);
        return b;
    };
    const std::string script = "#!/bin/sh\necho hello\n";
    // shoff + 64 is the second section header, so adding 24 reaches its file offset, which the
    // last case moves past the end of the file.
    const uint64_t shoff = get64(self_, 40);
    struct Case {
        const char* what;
        Bytes elf;
        const char* says;
    } cases[] = {
        {"a script", Bytes(script.begin(), script.end()), "ELF magic"},
        {"empty", Bytes{}, "ELF magic"},
        {"truncated header", Bytes(self_.begin(), self_.begin() + 40), "truncated"},
        {"truncated body", Bytes(self_.begin(), self_.begin() + 4096), "truncated"},
        {"32-bit", with(4, 1, 1), "32-bit"},
        {"big-endian", with(5, 1, 2), "big-endian"},
        {"relocatable object", with(16, 2, 1), "no executable"},
        {"section table out of range", with(40, 8, self_.size() - 64), "section table"},
        {"section table offset overflows", with(40, 8, ~0ull - 8), "section table"},
        {"no section table", with(40, 8, 0), "without a section table"},
        {"section entry size", with(58, 2, 40), "section header size"},
        {"program entry size", with(54, 2, 32), "program header"},
        {"program headers out of range", with(32, 8, self_.size()), "program headers"},
        // The header's own fields (the section table's place among them) read as a segment.
        {"program headers inside the header", with(32, 8, 32), "overlap its header"},
        {"section table inside the header", with(40, 8, 16), "overlaps its header"},
        {"name table index", with(62, 2, 0xFFFF), "section name table"},
        {"a section out of range", with(shoff + 64 + 24, 8, self_.size()), "section lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pre-filled so that any write on a refused input shows up as a changed vector.
        Bytes out{1, 2, 3};
        // The block's contents never matter, because every case is refused before the block is
        // used.
        const std::string why = helpElfWithBlock(c.elf, Bytes(200, 7), &out);
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(out, (Bytes{1, 2, 3})) << "nothing written";
    }
}

}  // namespace
