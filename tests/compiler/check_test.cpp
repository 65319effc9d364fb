// check: a table of corrupted blocks and what is reported about each.
#include <gtest/gtest.h>

#include <functional>

#include "helpdata/help_data.h"
#include "compiler/check.h"
#include "compiler_test_util.h"

namespace {

// Records: 0 "One" (a text), 1 "Sub" (opens menu 1), 2 "Two" (a text in menu 1).
const char kBase[] =
    "@title Base\n"
    "@topic One\n"
    "Line ~bone~b.\n"
    "@menu Sub\n"
    "@topic Two\n"
    "Two.\n"
    "@end\n";

// One way of damaging the compiled block, whether the checker should still call the result usable,
// and text fragments that must all appear somewhere in its findings.
struct Corruption {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;  // on the block
    bool usable;
    std::vector<std::string> expected;  // parts of the findings
};

// Goes through a file on disk, so every case passes through readBlockFile as well as checkBlock.
CheckReport checkFile(const std::vector<uint8_t>& file) {
    ScratchDir dir;
    writeFile(dir.path("f"), std::string(file.begin(), file.end()));
    return checkBlock(readBlockFile(dir.path("f")), dir.path("f"));
}

// One formatted finding per line, searched by substring and printed whole when a case fails.
std::string findingsOf(const CheckReport& r) {
    std::string text;
    for (const Diagnostic& d : r.findings) text += formatDiagnostic(d) + "\n";
    return text;
}

TEST(Check, ABlockTheCompilerWroteIsClean) {
    const CheckReport report = checkFile(helpBuildHelpFile(blockOf(kBase)));
    EXPECT_TRUE(report.findings.empty()) << findingsOf(report);
    EXPECT_TRUE(report.usable());
    // Three records and two menus: the root menu and the one that Sub opens.
    EXPECT_EQ(report.topics, 3u);
    EXPECT_EQ(report.menus, 2u);
}

TEST(Check, CorruptedBlocks) {
    // recordAt(3) is the first byte past the three records; one line feed follows, so the first
    // text starts a byte later.
    const std::size_t tableEnd = recordAt(3);
    const std::size_t text0 = tableEnd + 1;  // "Line \x01one\x01.\n", 12 bytes
    // The wrong textWidth case expects 10 because "Line one." is 9 bytes without markup, and the
    // width is one more than the longest line.
    const Corruption cases[] = {
        {"no block", [](auto& b) { b.clear(); }, false, {"no help data behind the load image"}},
        {"15-byte block", [](auto& b) { b.resize(15); }, false, {"only 15 bytes follow the load image"}},
        {"short header", [](auto& b) { b.resize(100); }, false,
         {"100 bytes long, shorter than its 126-byte header"}},
        {"negative topicCount", [](auto& b) { put16(b, 122, 0xFFFF); }, false,
         {"topicCount is -1: the viewer reads no topics at all"}},
        {"topicCount past the block", [](auto& b) { put16(b, 122, 9); }, false,
         {"topicCount is 9, but only 3 records fit in the block"}},
        {"text outside the block", [](auto& b) { put32(b, recordAt(0, 0), 5000); }, false,
         {"record 1 \"One\": its text (offset 5000, 12 bytes) runs past the end of the block"}},
        {"text of 65,520 bytes", [](auto& b) { put32(b, recordAt(2, 4), 65520); }, false,
         {"record 3 \"Two\": its text is 65520 bytes long; the viewer opens no text of 65520"}},
        {"high bits in textLength", [](auto& b) { put32(b, recordAt(2, 4), 0x10005); }, true,
         {"textLength is 0x00010005, of which only the low 16 bits are used"}},
        {"title without a zero",
         [](auto& b) { std::fill_n(b.begin() + static_cast<long>(recordAt(0, 20)), 60, 'X'); }, true,
         {"the title fills its 60-byte field without a terminating zero"}},
        {"header title without a zero", [](auto& b) { std::fill_n(b.begin() + 60, 62, 'T'); }, true,
         {"the header's title fills its 62-byte field without a terminating zero"}},
        {"unreachable menu", [](auto& b) { put16(b, recordAt(2, 8), 7); }, true,
         {"menu 7 (1 topic) cannot be reached",
          "record 2 \"Sub\": opens menu 1, which has no topics"}},
        {"menu cycle", [](auto& b) { put16(b, recordAt(2, 10), 1); }, true,
         {"record 3 \"Two\": opens menu 1, which is already open above it"}},
        {"root menu empty", [](auto& b) { put16(b, recordAt(0, 8), 1); put16(b, recordAt(1, 8), 1); },
         true, {"no topic stands in the root menu", "menu 1 (3 topics) cannot be reached"}},
        {"wrong textWidth", [](auto& b) { put16(b, recordAt(0, 12), 3); }, true,
         {"record 1 \"One\": textWidth is 3, but its longest line without markup is 9 bytes, "
          "which makes 10"}},
        {"wrong textLines", [](auto& b) { put16(b, recordAt(0, 14), 4); }, true,
         {"textLines is 4, but the text has 1 line feeds"}},
        {"no final line feed", [=](auto& b) { b[text0 + 11] = 'x'; }, true,
         {"record 1 \"One\": its text does not end with a line feed"}},
        {"unpaired markup", [=](auto& b) { b[text0 + 9] = '!'; }, true,
         {"line 1 leaves bright (0x01) markup open"}},
        {"zero byte in a text", [=](auto& b) { b[text0 + 2] = 0; }, true,
         {"line 1 holds a zero byte"}},
        {"no line feed behind the table", [=](auto& b) { b[tableEnd] = ' '; }, true,
         {"a single line feed does not stand between the record table and the first text"}},
        {"line too long",
         [=](auto& b) {
             // A 300-byte text of one line, in place of the last one.
             put32(b, recordAt(2, 4), 301);
             put16(b, recordAt(2, 12), 301);
             // Cutting the block at the last record's text offset drops its old text, so the 300
             // letters and line feed appended next start exactly where the record points, matching
             // the length 301 set above.
             b.resize(get32(b, recordAt(2, 0)));
             b.insert(b.end(), 300, 'a');
             b.push_back('\n');
         },
         true, {"line 1 is 300 bytes long with its tabs expanded; the viewer breaks lines at 250"}},
    };
    const std::vector<uint8_t> base = blockOf(kBase);
    // Checks the layout the byte offsets rely on: the opening markup byte is at 5 of the first
    // text, so 9 is the closing markup byte, 11 the final line feed and 2 a plain letter.
    ASSERT_EQ(base[text0 + 5], 0x01);
    for (const Corruption& c : cases) {
        // Each case starts from a fresh copy of the base block, so no damage carries into the next
        // case, and is wrapped by helpBuildHelpFile so the checker sees a whole file.
        std::vector<uint8_t> block = base;
        c.change(block);
        const CheckReport report = checkFile(helpBuildHelpFile(block));
        const std::string findings = findingsOf(report);
        EXPECT_EQ(report.usable(), c.usable) << c.name << "\n" << findings;
        // Even a block that stays usable must give at least one finding.
        EXPECT_FALSE(report.findings.empty()) << c.name;
        for (const std::string& e : c.expected)
            EXPECT_NE(findings.find(e), std::string::npos) << c.name << ": expected\n  " << e
                                                           << "\nin\n" << findings;
    }
}

TEST(Check, FilesWithoutALoadImage) {
    // Three bytes cannot hold the executable header, so no load image is found at all.
    const CheckReport tiny = checkFile({'M', 'Z', 1});
    EXPECT_FALSE(tiny.usable());
    EXPECT_NE(findingsOf(tiny).find("no load image can be found"), std::string::npos);
    // 0 pages and 100 bytes in the last page would start the block before the file.
    std::vector<uint8_t> file = helpBuildHelpFile(blockOf(kBase));
    // In the executable header the word at 2 counts the bytes in the last 512-byte page and the
    // word at 4 counts pages; with 0 pages, (0 - 1) x 512 + 100 is negative, placing the block
    // before the file.
    put16(file, 2, 100);
    put16(file, 4, 0);
    EXPECT_FALSE(checkFile(file).usable());
    // 9 pages make an image longer than the file.
    put16(file, 4, 9);
    const CheckReport longer = checkFile(file);
    EXPECT_NE(findingsOf(longer).find("its header gives a load image of 4196 bytes, more than "
                                      "the file's"),
              std::string::npos)
        << findingsOf(longer);
}

}  // namespace
