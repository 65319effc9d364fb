// dump: a block written back as source builds the same block again.
#include <gtest/gtest.h>

#include "helpdata/help_data.h"
#include "compiler/block_file.h"
#include "compiler/dump.h"
#include "compiler_test_util.h"

namespace {

// Wraps the block in a help file with helpBuildHelpFile, writes it to a scratch folder and reads
// it back through readBlockFile, so the dump starts from the same image that reading a real file
// gives. A failed read is reported, but the dump still runs on whatever image came back.
DumpResult dumpOf(const std::vector<uint8_t>& block) {
    ScratchDir dir;
    const std::vector<uint8_t> file = helpBuildHelpFile(block);
    writeFile(dir.path("in.hlp"), std::string(file.begin(), file.end()));
    const BlockRead read = readBlockFile(dir.path("in.hlp"));
    EXPECT_EQ(read.status, BlockRead::Status::Ok) << read.message;
    return dumpBlock(read.image, "in.hlp");
}

std::string notesOf(const DumpResult& d) {
    std::string text;
    for (const Diagnostic& n : d.notes) text += formatDiagnostic(n) + "\n";
    return text;
}

// Dumps a block and builds the source again; the caller compares.
std::vector<uint8_t> rebuilt(const std::vector<uint8_t>& block, std::string* source = nullptr) {
    // Every round-trip case here is expected to dump with no notes: a note means the source could
    // not carry some part of the block.
    const DumpResult d = dumpOf(block);
    EXPECT_TRUE(d.notes.empty()) << notesOf(d);
    if (source) *source = d.source;
    // The dumped text is compiled under a fixed name, so compile messages name "dumped.rdm" and
    // never the scratch file.
    const CompiledHelp help = compileSource(d.source, "dumped.rdm");
    EXPECT_TRUE(help.ok()) << messagesOf(help) << d.source;
    return buildBlock(help);
}

// Source for the round trip: markup and tilde escapes, tabs and code page 437 characters, a topic
// without text, menus nested two deep, and a title with escapes at both ends.
const char kFixture[] =
    "@title Round ~btrip~b\n"
    "@title-attr white on red, centre\n"
    "@topic Plain\n"
    "@frame yellow on blue, zoom\n"
    "@colour black on cyan\n"
    "Verbatim  text, ~bbright~b, ~rreverse~r, ~~tilde.\n"
    "\tTabbed \u2591\u2592\u2593 \u00E9 \u2190\u2192 \u2500\u2502\n"
    "~@ at the start\n"
    "\n"
    "~.\n"
    "@topic No line feed\n"
    "ends here~\n"
    "@topic Empty\n"
    "@menu Nested\n"
    "@topic Inner\n"
    "inner\n"
    "@menu Deeper\n"
    "@topic Deepest\n"
    "deep\n"
    "@end\n"
    "@end\n"
    "@topic ~x20Spaced title~x20\n"
    "last\n";

// The bundled manual joins the small cases, so every directive the manual uses must also survive
// build, dump and rebuild byte for byte. The "numbered menus" case gives two menus the same @id 7
// and one @items 7 list.
TEST(Dump, BuildDumpBuildGivesTheSameBytes) {
    const std::string manual = readFile(std::string(README_SOURCE_DIR) + "/docs/manual.rdm");
    ASSERT_FALSE(manual.empty()) << "docs/manual.rdm is missing";
    struct Case {
        const char* name;
        std::string source;
    };
    const Case cases[] = {
        {"fixture", kFixture},
        {"numbered menus",
         "@menu Shared\n@id 7\n@end\n@items 7\n@topic In seven\nx\n@end\n@menu Also\n@id 7\n@end\n"},
        {"overrides", "@topic T\n@width 3\n@lines 0\nabc\n"},
        {"manual", manual},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> block = blockOf(c.source);
        ASSERT_FALSE(block.empty()) << c.name;
        std::string source;
        // On a mismatch the dumped source is printed, because the wrong line is usually easier to
        // find there than in the bytes.
        EXPECT_EQ(rebuilt(block, &source), block) << c.name << ":\n" << source;
    }
}

// A fixture whose menus nest cleanly must dump as nested @menu blocks, with no @id numbers. Its
// frame attribute must come back by name, and its code page 437 bytes must come back as the UTF-8
// characters the fixture was written with.
TEST(Dump, NestedMenusAreWrittenAsNestedSource) {
    std::string source;
    rebuilt(blockOf(kFixture), &source);
    EXPECT_NE(source.find("@menu Nested\n"), std::string::npos) << source;
    EXPECT_EQ(source.find("@id"), std::string::npos) << source;
    EXPECT_NE(source.find("@frame yellow on blue, zoom\n"), std::string::npos) << source;
    EXPECT_NE(source.find("\tTabbed \u2591\u2592\u2593"), std::string::npos) << source;
}

// Titles skip byte 0, which is their terminator. Bytes 1 to 255 split into five titles of exactly
// 51 bytes, and the last title is closed at b == 255, which here is also its 51st byte.
TEST(Dump, EveryByteValueSurvivesInTextsAndTitles) {
    HelpBlockSource src;
    src.title = " \x01 header ~\x7f\xff ";
    HelpTopicSource text;
    text.title = "All bytes";
    for (int b = 0; b < 256; ++b) {
        // The text holds every byte value except the line feed, with a line feed after each 64
        // values, so there are four lines of 64 or 63 bytes.
        if (b != '\n') text.text += static_cast<char>(b);
        if (b % 64 == 63) text.text += '\n';
    }
    // A line that starts with '@' and a line holding only a tab must come back as text, not as a
    // directive or an empty line.
    text.text += "@ starts no directive\n\t\n";
    src.topics.push_back(text);
    std::string title;
    for (int b = 1; b < 256; ++b) {
        title += static_cast<char>(b);
        if (title.size() == 51 || b == 255) {
            HelpTopicSource t;
            t.title = title;
            t.text = "x";
            src.topics.push_back(t);
            title.clear();
        }
    }
    const std::vector<uint8_t> block = helpBuildBlock(src);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(rebuilt(block), block);
}

TEST(Dump, AnyMenuStructureIsKept) {
    // Records in an order the nested form cannot give: the root's topics first, a menu that two
    // topics open, a menu that opens itself, a menu that nothing opens.
    HelpBlockSource src;
    src.title = "Foreign";
    src.titleAttr = 0x041E;
    auto add = [&](const char* title, uint16_t parent, uint16_t sub, const char* text) {
        HelpTopicSource t;
        t.title = title;
        t.parentMenu = parent;
        t.subMenu = sub;
        t.text = text;
        src.topics.push_back(t);
    };
    // Menu 3 is opened by two topics, menu 4 is opened by "Loop" and by "Around", which sits
    // inside menu 4 itself, and menu 9 is opened by no topic.
    add("A", 0, 0, "a\n");
    add("Shared", 0, 3, "");
    add("Shared again", 0, 3, "");
    add("Loop", 0, 4, "");
    add("B", 3, 0, "b, unpaired \x01 bright\n");
    add("C", 3, 0, "no line feed");
    add("Around", 4, 4, "");
    add("Lost", 9, 0, "lost\n");
    src.topics[0].frameAttrOverride = 0x8007;  // a flag bit no name stands for
    src.topics[4].textAttrOverride = 0x0100;
    std::vector<uint8_t> block = helpBuildBlock(src);
    ASSERT_FALSE(block.empty());
    // These fields are patched after the build, so the dump must write them out as overrides for
    // the rebuilt block to match.
    put16(block, recordAt(0, 12), 70);  // textWidth and textLines as another compiler set them
    put16(block, recordAt(1, 14), 5);
    put16(block, recordAt(5, 14), 9);
    std::string source;
    EXPECT_EQ(rebuilt(block, &source), block) << source;
    // A menu that two topics open cannot be written as one nested block, so its entries must be
    // listed under @items.
    EXPECT_NE(source.find("@items 3\n"), std::string::npos) << source;
    EXPECT_NE(source.find("@frame 0x8007\n"), std::string::npos) << source;
}

// Record 0's text offset is sent past the end of the block, and record 1's title gets 60 bytes
// with no zero. The header's title area, bytes 60 to 121, is filled with 62 bytes of 'H', and the
// count at 122 claims a fourth record.
TEST(Dump, WhatTheSourceCannotCarryIsNoted) {
    HelpBlockSource src;
    src.title = "T";
    for (const char* title : {"Outside", "Full title", "Fine"}) {
        HelpTopicSource t;
        t.title = title;
        t.text = "text\n";
        src.topics.push_back(t);
    }
    std::vector<uint8_t> block = helpBuildBlock(src);
    put32(block, recordAt(0, 0), 100000);                                   // text past the end
    std::fill_n(block.begin() + static_cast<long>(recordAt(1, 20)), 60, 'F');  // no zero
    std::fill_n(block.begin() + 60, 62, 'H');
    put16(block, 122, 4);  // one record more than the block holds
    const DumpResult d = dumpOf(block);
    const std::string notes = notesOf(d);
    for (const std::string& expected : std::vector<std::string>{
             "header's title has no terminating zero; it is cut to its first 61 bytes",
             "only 3 of the 4 records lie within the block",
             "record 1 \"Outside\": its text cannot be read from the block",
             "record 2 \"" + std::string(60, 'F') + "\": the title has no terminating zero"})
        EXPECT_NE(notes.find(expected), std::string::npos) << expected << "\n" << notes;

    // Even from the damaged block the dump must still compile. The header title is cut to 61 bytes
    // and the unterminated title to 59. The unreadable text becomes a single line feed.
    const CompiledHelp help = compileSource(d.source, "dumped.rdm");
    ASSERT_TRUE(help.ok()) << messagesOf(help) << d.source;
    ASSERT_EQ(help.block.topics.size(), 3u);
    EXPECT_EQ(help.block.title, std::string(61, 'H'));
    EXPECT_EQ(help.block.topics[0].text, "\n");
    EXPECT_EQ(help.block.topics[1].title, std::string(59, 'F'));
    EXPECT_EQ(help.block.topics[2].text, "text\n");
}

}  // namespace
