// Markdown and plain-text sources: for each small document, the topic tree it becomes and the
// exact bytes of one topic's text. Texts are written here in UTF-8 as the viewer shows them,
// with {b} and {r} for the bright and reverse markup bytes.
#include <gtest/gtest.h>

#include <map>

#include "compiler/block_file.h"
#include "compiler/import.h"
#include "compiler/markdown_stats.h"
#include "compiler/outline.h"
#include "compiler/transliterate.h"
#include "compiler_test_util.h"
#include "helpdata/help_data.h"
#include "platform/cp437.h"

namespace {

// UTF-8 with {b} and {r} as help-text bytes.
std::string helpBytes(const std::string& shown) {
    // Decodes UTF-8 by its lead byte and ignores the continuation bytes' own markers. Example for
    // '■', bytes E2 96 A0: extra is 2, the mask 0x0F leaves 2, then (2<<6)|0x16 gives 0x96, and
    // (0x96<<6)|0x20 gives U+25A0. The result of unicodeToCp437 is dereferenced without a check,
    // so expected texts may only use characters that have a code page 437 form. The input must
    // also be well-formed UTF-8.
    std::string out;
    std::size_t at = 0;
    while (at < shown.size()) {
        if (shown.compare(at, 3, "{b}") == 0) out += '\x01', at += 3;
        else if (shown.compare(at, 3, "{r}") == 0) out += '\x02', at += 3;
        else {
            const auto b0 = static_cast<uint8_t>(shown[at]);
            const int extra = b0 < 0x80 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
            char32_t ch = extra == 0 ? b0 : b0 & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) ch = (ch << 6) | (shown[at + k] & 0x3F);
            at += 1 + extra;
            out += ch == '\n' ? '\n' : static_cast<char>(*unicodeToCp437(ch));
        }
    }
    return out;
}

// Help-text bytes shown as helpBytes takes them.
std::string shown(const std::string& bytes) {
    // Turns help bytes back into the notation helpBytes reads, so a failed comparison prints text
    // a reader can follow.
    std::string out;
    for (char c : bytes) {
        if (c == '\x01') out += "{b}";
        else if (c == '\x02') out += "{r}";
        else if (c == '\n') out += '\n';
        else appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(c)));
    }
    return out;
}

// The records as a tree: one line each, indented by menu depth, a menu's title ending in '/'.
std::string treeOf(const HelpBlockSource& block) {
    // Maps each menu number to its depth, with the root menu 0 at depth 0. A record that opens a
    // menu gives that menu its own depth plus one. The records of a menu therefore indent
    // correctly only when they come after the record that opens it. A parent never opened is drawn
    // at depth 0.
    std::map<uint16_t, int> depth{{0, 0}};
    std::string out;
    for (const HelpTopicSource& t : block.topics) {
        const int d = depth.count(t.parentMenu) ? depth[t.parentMenu] : 0;
        out += std::string(static_cast<std::size_t>(d) * 2, ' ') + t.title +
               (t.subMenu ? "/" : "") + "\n";
        if (t.subMenu) depth[t.subMenu] = d + 1;
    }
    return out;
}

struct ImportCase {
    const char* name;
    SourceFormat format;
    const char* source;
    const char* tree;   // records as treeOf shows them
    std::size_t topic;  // the record whose text is checked
    const char* text;   // as helpBytes takes it
    // Defaults to ImportOptions' own defaults. The helpers below change one field each.
    ImportOptions options = {};
};

ImportOptions width(int columns) {
    ImportOptions o;
    o.width = columns;
    return o;
}
ImportOptions splitLevel(int level) {
    ImportOptions o;
    o.splitLevel = level;
    return o;
}

// Each case gives a format, a source, the expected tree, the index of the record to check and that
// record's text. In "HeadingsWithSubHeadingsBecomeMenus", record 2 is the first entry under menu A
// and holds A's own text. Where a menu heading has no text of its own, the menu has no such entry.
const ImportCase kCases[] = {
    {"SingleTopLevelHeadingIsTheTitle", SourceFormat::Markdown,
     "# Tool\n\nIntro *words* and **strong** and `code`.\n\n## Install\n\nRun it.\n\n"
     "## [Use](https://example.org/use)\n\nUse it.\n",
     "Tool\nInstall\nUse\n", 0, "Intro {b}words{b} and {b}strong{b} and {r}code{r}.\n"},
    {"ParagraphsWrapToTheWidth", SourceFormat::Markdown,
     "one two three four five six seven eight nine ten\neleven twelve\n", "t\n", 0,
     "one two three four\nfive six seven eight\nnine ten eleven\ntwelve\n", width(20)},
    {"BrightRunsCloseAtEachLineEnd", SourceFormat::Markdown,
     "aaa **bbb ccc ddd eee fff ggg** hhh\n", "t\n", 0,
     "aaa {b}bbb ccc ddd eee{b}\n{b}fff ggg{b} hhh\n", width(20)},
    {"AWordLongerThanALineIsCut", SourceFormat::Markdown, "abcdefghijklmnopqrstuvwxyz0123 x\n",
     "t\n", 0, "abcdefghijklmnopqrst\nuvwxyz0123 x\n", width(20)},
    {"HeadingsWithSubHeadingsBecomeMenus", SourceFormat::Markdown,
     "# Doc\n\nintro\n\n## A\n\na text\n\n### A1\n\na1\n\n### A2\n\na2\n\n## B\n\nb\n",
     "Doc\nA/\n  A\n  A1\n  A2\nB\n", 2, "a text\n"},
    {"AMenuWithoutOwnTextHasNoFirstEntry", SourceFormat::Markdown, "## A\n### A1\nx\n",
     "A/\n  A1\n", 1, "x\n"},
    {"SeveralTopLevelHeadingsSplitLikeLevelTwo", SourceFormat::Markdown,
     "# 1.1\n\n- fixed\n\n# 1.0\n\n## Added\n\nthings\n",
     "1.1\n1.0/\n  Added\n", 0, "■ fixed\n"},
    {"AnEmptyHeadingIsUntitled", SourceFormat::Markdown, "##\n\ntext\n", "Untitled\n", 0,
     "text\n"},
    {"DeeperHeadingsStayInTheirTopicBright", SourceFormat::Markdown,
     "## A\n\ntext\n\n#### Deep\n\nmore\n", "A\n", 0, "text\n\n{b}Deep{b}\n\nmore\n"},
    {"SplitLevelTwoKeepsLevelThreeInside", SourceFormat::Markdown,
     "## A\n\n### B\n\nb\n", "A\n", 0, "{b}B{b}\n\nb\n", splitLevel(2)},
    {"CodeBlocksStayVerbatimAndIndented", SourceFormat::Markdown,
     "text\n\n```\nif (a)\tb;\n  ~x @y  long line that is not wrapped at all\n```\n",
     "t\n", 0,
     "text\n\n    if (a)  b;\n      ~x @y  long line that is not wrapped at all\n", width(20)},
    {"ListsHangTheirTextAndNest", SourceFormat::Markdown,
     "- one two three four five\n- two\n  - inner item text\n\n1. first\n2) no\n",
     "t\n", 0,
     "■ one two three four\n  five\n■ two\n  - inner item text\n\n1. first\n\n2) no\n", width(22)},
    {"LooseListsKeepTheirBlankLines", SourceFormat::Markdown, "3. a\n\n4. b\n", "t\n", 0,
     "3. a\n\n4. b\n"},
    {"TaskListsShowTheirBoxes", SourceFormat::Markdown, "- [x] done\n- [ ] to do\n", "t\n", 0,
     "[x] done\n[ ] to do\n"},
    {"BlockQuotesHaveABar", SourceFormat::Markdown, "> quoted words here\n>\n> second\n", "t\n",
     0, "│ quoted words\n│ here\n│\n│ second\n", width(16)},
    {"TablesAreDrawnWithBoxCharacters", SourceFormat::Markdown,
     "| Name | Size |\n|:-----|-----:|\n| a | 1 |\n| `bb` | 22 |\n", "t\n", 0,
     "┌──────┬──────┐\n"
     "│ {b}Name{b} │ {b}Size{b} │\n"
     "├──────┼──────┤\n"
     "│ a    │    1 │\n"
     "│ {r}bb{r}   │   22 │\n"
     "└──────┴──────┘\n"},
    {"WideTablesWrapTheirWidestColumn", SourceFormat::Markdown,
     "| K | Meaning |\n|---|---|\n| x | one two three four five six |\n| y | z |\n", "t\n", 0,
     "┌───┬──────────────────┐\n"
     "│ {b}K{b} │ {b}Meaning{b}          │\n"
     "├───┼──────────────────┤\n"
     "│ x │ one two three    │\n"
     "│   │ four five six    │\n"
     "├───┼──────────────────┤\n"
     "│ y │ z                │\n"
     "└───┴──────────────────┘\n",
     width(24)},
    {"LinksShowTheirTargetAfterTheirText", SourceFormat::Markdown,
     "See [the site](https://example.org/x), https://auto.example, [here](#local) and "
     "<mail@example.org>.\n",
     "t\n", 0,
     "See the site <https://example.org/x>, https://auto.example, here and\nmail@example.org.\n"},
    {"ImagesAreTheirTextAndBadgeLinesAreDropped", SourceFormat::Markdown,
     "[![build](https://ci/b.svg)](https://ci) ![cov](c.svg)\n\nA ![diagram](d.png) here.\n",
     "t\n", 0, "A diagram here.\n"},
    {"RawHtmlIsReducedToItsText", SourceFormat::Markdown,
     "<p align=\"center\">\n  <img src=\"logo.png\">\n</p>\n\n<div>Some &amp; text</div>\n\n"
     "a<br>b <kbd>Ctrl</kbd>\n",
     "t\n", 0, "Some & text\n\na\nb Ctrl\n"},
    {"FrontMatterIsDropped", SourceFormat::Markdown, "---\ntitle: x\nlayout: y\n---\nBody.\n",
     "t\n", 0, "Body.\n"},
    {"ThematicBreaksAreRules", SourceFormat::Markdown, "a\n\n***\n\nb\n", "t\n", 0,
     "a\n\n────────────────────\n\nb\n", width(20)},
    {"TildesAndAtSignsNeedNoEscape", SourceFormat::Markdown, "@home ~user\n", "t\n", 0,
     "@home ~user\n"},
    {"StrikethroughKeepsItsText", SourceFormat::Markdown, "a ~~gone~~ b\n", "t\n", 0,
     "a gone b\n"},
    {"TypographyIsTransliterated", SourceFormat::Markdown,
     "“Quote” — ‘it’s’ – wait… → café Łódź\u00A0ok\n", "t\n", 0,
     "\"Quote\" -- 'it's' - wait... -> café Lódz ok\n"},
    {"PlainTextSplitsAtFormFeeds", SourceFormat::Text,
     "Intro\n\tindented\n\fSecond page\n\nSetup\n-----\nx\n", "Part 1\nSetup\n", 1,
     "Second page\n\nSetup\n-----\nx\n"},
    {"PlainTextSplitsAtUnderlinedHeadings", SourceFormat::Text,
     "Manual\n======\n\nabout\n\nFirst\n-----\n\none ~ @two\n\nSecond\n------\n\nthree\n",
     "Manual\nFirst\nSecond\n", 1, "First\n-----\n\none ~ @two\n"},
    {"PlainTextRulesUnderLongLinesAreNoHeadings", SourceFormat::Text,
     "This is a long line of running text\n---\n\nx\n", "t\n", 0,
     "This is a long line of running text\n---\n\nx\n"},
    {"PlainTextFormattedForATerminalKeepsItsHighlighting", SourceFormat::Text,
     "\x1b[1mBold\x1b[0m and \x1b[4munder\nline\x1b[24m, \x1b[7mrev\x1b[27m \x1b[31mred\x1b[0m\n"
     "B\bBo\bo _\bu_\bl\x1b]8;;http://x\x1b\\\n",
     "t\n", 0, "{b}Bold{b} and {b}under{b}\n{b}line{b}, {r}rev{r} red\n{b}Bo{b} {b}ul{b}\n"},
    {"PlainTextKeepsTabColumns", SourceFormat::Text, "a\tb\n\tc\n", "t\n", 0,
     "a       b\n        c\n"},
};

// Lets googletest print a case by its name instead of dumping its bytes.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class Import : public testing::TestWithParam<ImportCase> {};

TEST_P(Import, GivesTheTreeAndTheText) {
    const ImportCase& c = GetParam();
    // Markdown cases go through the Markdown importer and all others through the plain-text one.
    // Both are called with the same file stem.
    const CompiledHelp help = c.format == SourceFormat::Markdown
                                  ? importMarkdown(c.source, "t.md", c.options)
                                  : importPlainText(c.source, "t.txt", c.options);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(treeOf(help.block), c.tree);
    // Guards the index before the text is read, so a short tree fails here instead of reading past
    // the vector.
    ASSERT_LT(c.topic, help.block.topics.size());
    // The shown forms are compared first so a mismatch prints as readable text. The raw bytes are
    // then compared to catch any difference the shown forms could hide.
    EXPECT_EQ(shown(help.block.topics[c.topic].text), shown(helpBytes(c.text)));
    EXPECT_EQ(help.block.topics[c.topic].text, helpBytes(c.text));
    // Each imported case must also pass the block builder.
    EXPECT_FALSE(buildBlock(help).empty());
}

// Test names come from the case names, so each case name must be unique and usable as an
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, Import, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImportCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Every line of every text: markup in pairs, at most `width` columns where given.
void expectSoundTexts(const CompiledHelp& help, int width = 0) {
    for (const HelpTopicSource& t : help.block.topics) {
        EXPECT_LE(t.title.size(), kMaxTopicTitle);
        // Records that open a menu are skipped past the title check, since only their title is
        // checked.
        if (t.subMenu) continue;
        EXPECT_LT(t.text.size(), HELP_TEXT_LIMIT) << t.title;
        // The text must not be empty, both before back() is read and because every text must end
        // in a line feed.
        ASSERT_FALSE(t.text.empty());
        EXPECT_EQ(t.text.back(), '\n') << t.title;
        int bright = 0, reverse = 0, columns = 0, line = 1;
        for (char c : t.text) {
            if (c == '\n') {
                // Bright and reverse markup bytes come in pairs, and every pair must close on the
                // line where it opens.
                EXPECT_EQ(bright % 2 + reverse % 2, 0) << t.title << " line " << line;
                if (width) {
                    // Markup bytes take no column, so only the other bytes count against the
                    // width.
                    EXPECT_LE(columns, width) << t.title << " line " << line;
                }
                bright = reverse = columns = 0;
                ++line;
                continue;
            }
            if (c == '\x01') ++bright;
            else if (c == '\x02') ++reverse;
            else ++columns;
            EXPECT_TRUE(c != '\0' && c != '\r' && c != '\x03' && c != '\x04') << t.title;
        }
    }
}

TEST(ImportLimits, LongTopicsSplitIntoNumberedParts) {
    // 3,000 paragraphs of 50 bytes: about 153,000 bytes in one section.
    const std::string md = "## Big\n\n" + repeated("Some words that fill a line of text here.. ok.\n\n", 3000);
    const CompiledHelp help = importMarkdown(md, "t.md", {});
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(treeOf(help.block), "Big\nBig (2)\nBig (3)\n");
    expectSoundTexts(help, 72);
    // Parts end at a paragraph's end: no part starts or ends with a blank line.
    for (const HelpTopicSource& t : help.block.topics) {
        EXPECT_NE(t.text.substr(0, 1), "\n");
        // Reads the last two bytes. The text is known to be non-empty here, since expectSoundTexts
        // asserted that above.
        EXPECT_NE(t.text.substr(t.text.size() - 2), "\n\n");
    }
    EXPECT_FALSE(buildBlock(help).empty());
}

TEST(ImportLimits, LongTitlesAreShortenedAtAWord) {
    // The heading is both the single top-level heading, which becomes the block title, and a
    // level-two heading, which becomes the first topic. Both must be shortened the same way.
    const std::string heading(
        "A heading that goes on and on about the many things this section explains in detail");
    const CompiledHelp help = importMarkdown("# " + heading + "\n\n## " + heading + "\n\nx\n",
                                             "t.md", {});
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(help.block.title, "A heading that goes on and on about the many things this...");
    EXPECT_EQ(help.block.topics[0].title, "A heading that goes on and on about the many things this...");
    // The shortened title, 56 bytes cut at a word plus three dots, fills kMaxTopicTitle exactly.
    EXPECT_EQ(help.block.topics[0].title.size(), kMaxTopicTitle);
    // With no space to cut at, a limit of 10 keeps 7 bytes and adds the three dots.
    EXPECT_EQ(shortenTitle(std::string(100, 'x'), 10), "xxxxxxx...");
}

// The title option wins and is transliterated like the text. Next comes a single top-level
// heading, then the file name without its folder or extension. Standard input, named "<stdin>",
// gets "Help".
TEST(ImportLimits, TheTitleComesFromTheOptionTheHeadingOrTheFileName) {
    ImportOptions titled;
    titled.title = "Given — here";
    EXPECT_EQ(importMarkdown("# Heading\n", "dir/file.md", titled).block.title, "Given -- here");
    EXPECT_EQ(importMarkdown("# Heading\n", "dir/file.md", {}).block.title, "Heading");
    EXPECT_EQ(importMarkdown("text\n", "dir/file.md", {}).block.title, "file");
    EXPECT_EQ(importPlainText("text\n", "NEWS.txt", {}).block.title, "NEWS");
    EXPECT_EQ(importPlainText("text\n", "<stdin>", {}).block.title, "Help");
}

TEST(ImportLimits, NestingThousandsDeepIsFlattened) {
    // Three sources: 5,000 nested quote markers, 5,000 emphasis markers on each side of one
    // letter, and 3,000 list items each indented two spaces more. Each must import with every line
    // within 72 columns.
    for (const std::string& md :
         {repeated(">", 5000) + " deep\n", repeated("*", 5000) + "x" + repeated("*", 5000) + "\n",
          [] {
              std::string s;
              for (int i = 0; i < 3000; ++i) s += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- item\n";
              return s;
          }()}) {
        const CompiledHelp help = importMarkdown(md, "t.md", {});
        ASSERT_TRUE(help.ok()) << messagesOf(help);
        expectSoundTexts(help, 72);
    }
    // Quotes keep their bars up to eight deep; deeper ones add none.
    const CompiledHelp quotes = importMarkdown(repeated(">", 12) + " deep\n", "t.md", {});
    EXPECT_EQ(shown(quotes.block.topics[0].text), repeated("│ ", 8) + "deep\n");
}

// A table 2,000 columns wide cannot be drawn as a grid, so each cell is listed as a line: the
// header in bright markup with a colon, then the value.
TEST(ImportLimits, ATableOfThousandsOfColumnsListsItsCells) {
    std::string md = "|" + repeated(" h |", 2000) + "\n|" + repeated("---|", 2000) + "\n|" +
                     repeated(" v |", 2000) + "\n";
    const CompiledHelp help = importMarkdown(md, "t.md", {});
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    expectSoundTexts(help, 72);
    const std::string firstLines = helpBytes("{b}h:{b} v\n{b}h:{b} v\n");
    EXPECT_EQ(help.block.topics[0].text.substr(0, firstLines.size()), firstLines);
}

TEST(ImportErrors, InvalidUtf8AndCharactersWithoutReplacementNameTheirPlace) {
    struct Case {
        const char* source;
        bool markdown;
        const char* message;
    };
    const Case cases[] = {
        {"ok\nab\xC3(\n", true, "t:2:3: error: the source is not valid UTF-8 here (byte 0xC3)\n"},
        {"ok\n\xE2\x82\xAC and \xF0\x9F\x98\x80\n", true,
         "t:2:1: error: '\u20AC' (U+20AC) has no form in code page 437 and no replacement; "
         "--replace writes '?' for it\n"
         "t:2:7: error: '\U0001F600' (U+1F600) has no form in code page 437 and no replacement; "
         "--replace writes '?' for it\n"},
        {"a\x07\n", false,
         "t:1:2: error: U+0007 is a control character; --replace writes '?' for it\n"},
    };
    for (const Case& c : cases) {
        const CompiledHelp help = c.markdown ? importMarkdown(c.source, "t", {})
                                             : importPlainText(c.source, "t", {});
        EXPECT_FALSE(help.ok());
        EXPECT_EQ(messagesOf(help), c.message);
    }
    // With replacement on, the em dash takes its nearest ASCII, "--". The euro sign and the emoji,
    // written here as a numeric entity, become '?'. Each kind is counted in its own warning.
    ImportOptions replace;
    replace.replaceUnmappable = true;
    const CompiledHelp help = importMarkdown("\xE2\x82\xAC \xE2\x80\x94 &#x1F600;\n", "t", replace);
    ASSERT_TRUE(help.ok());
    EXPECT_EQ(help.block.topics[0].text, "? -- ?\n");
    EXPECT_EQ(messagesOf(help),
              "t: warning: 1 character without a code page 437 form written as their nearest "
              "ASCII (the first: '\u2014' (U+2014) as '--')\n"
              "t: warning: 2 characters without a code page 437 form or replacement written as '?'\n");
}

TEST(ImportErrors, ASourcePastTheSizeLimitIsRefused) {
    // One byte over kMaxSourceBytes. The expected message shows that size, 134217729.
    const std::string huge(kMaxSourceBytes + 1, 'a');
    const CompiledHelp help = compileAnySource(huge, "big.md", SourceFormat::Markdown, {});
    EXPECT_FALSE(help.ok());
    EXPECT_NE(messagesOf(help).find("big.md: error: the source is 134217729 bytes long"),
              std::string::npos)
        << messagesOf(help);
}

TEST(HelpSource, CharactersWithoutAFormAreTransliterated) {
    // Six characters lack a code page 437 form: in the title the em dash, 'Ł' and 'ź'; in the
    // topic title the two curly quotes; in the text the ellipsis. The accented letters and the
    // arrow keep their own forms.
    const CompiledHelp help = compileSource(
        "@title Caf\xC3\xA9 \xE2\x80\x94 \xC5\x81\xC3\xB3\x64\xC5\xBA\n@topic \xE2\x80\x9CT\xE2\x80\x9D\n"
        "\xE2\x80\xA6 \xE2\x86\x92 stays\n",
        "t.rdm", {});
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(help.block.title, "Caf\x82 -- L\xA2\x64z");
    EXPECT_EQ(help.block.topics[0].title, "\"T\"");
    // An arrow has a form in code page 437 (0x1A), and a help source keeps every byte it has.
    EXPECT_EQ(help.block.topics[0].text, "... \x1A stays\n");
    EXPECT_EQ(messagesOf(help),
              "t.rdm: warning: 6 characters without a code page 437 form written as their "
              "nearest ASCII (the first: '\u2014' (U+2014) as '--')\n");
}

TEST(WideLines, BuildAndCheckNameTheLinesTheViewerCuts) {
    ScratchDir dir;
    const std::string wide(80, 'w');
    writeFile(dir.path("w.rdm"), "@topic Wide\nshort\n" + wide + "\n@topic Narrow\n" +
                                     std::string(73, 'n') + "\n");
    RunResult r = runReadmec({"build", dir.path("w.rdm"), "-o", dir.path("w.hlp")});
    EXPECT_EQ(r.status, kExitOk);
    // Column 74 is the first column past the 73 the full-width window shows.
    EXPECT_EQ(r.err, dir.path("w.rdm") +
                         ":3:74: warning: the line is 80 columns wide, but its topic opens in the "
                         "full-width window, which shows 73 columns: the rest is cut\n");
    // Checking the built file finds the same line, named by record and by line of its text, since
    // the source lines are no longer known.
    r = runReadmec({"check", "-q", dir.path("w.hlp")});
    EXPECT_EQ(r.out, dir.path("w.hlp") +
                         ": warning: record 1 \"Wide\": line 2: the line is 80 columns wide, but "
                         "its topic opens in the full-width window, which shows 73 columns: the "
                         "rest is cut\n");
    // A Markdown code block that is too wide: the topic and the line of its text.
    writeFile(dir.path("w.md"), "## Code\n\ntext\n\n    " + wide + "\n");
    r = runReadmec({"build", dir.path("w.md"), "-o", dir.path("m.hlp")});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.err, dir.path("w.md") +
                         ": warning: topic 'Code', line 3 of its text: the line is 84 columns "
                         "wide, but its topic opens in the full-width window, which shows 73 "
                         "columns: the rest is cut\n");
}

TEST(ImportCommands, FormatsFollowTheNameOrFrom) {
    ScratchDir dir;
    writeFile(dir.path("guide.md"), "# Guide\n\n## One\n\n*x*\n\n## Two\n\ny\n");
    writeFile(dir.path("guide.txt"), "# Guide\n\n*x*\n");
    writeFile(dir.path("guide.src"), "## One\n\n*x*\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* tree;
        const char* err;
    };
    // The .txt file's "# Guide" is no heading in plain text, so its one topic takes the file name.
    // "--from markdown" reads a file whose name gives no format. "--split-level 1" keeps the
    // level-two headings inside one "Guide" topic.
    const Case cases[] = {
        {{"build", dir.path("guide.md")}, kExitOk, "One\nTwo\n", ""},
        {{"build", dir.path("guide.txt")}, kExitOk, "guide\n", ""},
        {{"build", dir.path("guide.src"), "--from", "markdown"}, kExitOk, "One\n", ""},
        {{"build", dir.path("guide.md"), "--split-level", "1"}, kExitOk, "Guide\n", ""},
        {{"build", dir.path("guide.md"), "--width", "19"}, kExitUsage, "",
         "readmec build: --width: number 19 is outside 20 to 200\n"},
        {{"build", dir.path("guide.md"), "--from", "html"}, kExitUsage, "",
         "readmec build: --from takes rdm, markdown or text, not 'html'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", dir.path("out.hlp")});
        const RunResult r = runReadmec(args);
        EXPECT_EQ(r.status, c.status) << args[1] << r.err;
        if (c.status != kExitOk) {
            // Only the first line of the error output is compared against the expected message.
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
            continue;
        }
        const BlockRead read = readBlockFile(dir.path("out.hlp"));
        ASSERT_EQ(read.status, BlockRead::Status::Ok);
        HelpBlockSource block;
        for (const BlockTopic& t : read.image.topics)
            block.topics.push_back({t.title, t.text, t.parentMenu, t.subMenu, 0, 0});
        EXPECT_EQ(treeOf(block), c.tree) << args[1];
    }
}

}  // namespace

namespace {

TEST(ImportLimits, LinesOverTheViewersLimitBreakWithTheirMarkupClosed) {
    // Markup that opens at the 250th byte moves to the next line whole, with its closing byte.
    EXPECT_EQ(breakLongLines(std::string(249, 'a') + "\x01" "bb\x01\n"),
              std::string(249, 'a') + "\n\x01" "bb\x01\n");
    // A bright run across the limit is closed at the break and opened again after it.
    EXPECT_EQ(breakLongLines("\x01" + std::string(300, 'b') + "\x01\n"),
              "\x01" + std::string(248, 'b') + "\x01\n\x01" + std::string(52, 'b') + "\x01\n");
}

}  // namespace
