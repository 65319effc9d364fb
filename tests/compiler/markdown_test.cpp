// Markdown and plain-text sources: for each small document, the topic tree it becomes and the
// exact bytes of one topic's text. Texts are written here in UTF-8 as the viewer shows them,
// with {b} and {r} for the bright and reverse markup bytes.
#include <gtest/gtest.h>

#include <map>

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

const ImportCase kCases[] = {
    {"SingleTopLevelHeadingIsTheTitle", SourceFormat::Markdown,
     "# Tool\n\nIntro *words* and **strong** and `code`.\n\n## Install\n\nRun it.\n\n## Use\n\nUse it.\n",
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
    {"PlainTextKeepsTabColumns", SourceFormat::Text, "a\tb\n\tc\n", "t\n", 0,
     "a       b\n        c\n"},
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

class Import : public testing::TestWithParam<ImportCase> {};

TEST_P(Import, GivesTheTreeAndTheText) {
    const ImportCase& c = GetParam();
    const CompiledHelp help = c.format == SourceFormat::Markdown
                                  ? importMarkdown(c.source, "t.md", c.options)
                                  : importPlainText(c.source, "t.txt", c.options);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(treeOf(help.block), c.tree);
    ASSERT_LT(c.topic, help.block.topics.size());
    EXPECT_EQ(shown(help.block.topics[c.topic].text), shown(helpBytes(c.text)));
    EXPECT_EQ(help.block.topics[c.topic].text, helpBytes(c.text));
    EXPECT_FALSE(buildBlock(help).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Import, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImportCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
