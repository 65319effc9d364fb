// The source format: topics and menus, text lines and their markup, colours, and every error
// with the line and column it is reported at.
#include <gtest/gtest.h>

#include "helpdata/help_data.h"
#include "compiler_test_util.h"

namespace {

// Compiles under the name "t.rdm", so every formatted diagnostic starts "t.rdm:". With replace
// set, a character that has no code page 437 form becomes '?' and gives a warning; without it,
// that character is an error.
CompiledHelp compile(const std::string& source, bool replace = false) {
    CompileOptions options;
    options.replaceUnmappable = replace;
    return compileSource(source, "t.rdm", options);
}

// Every menu and every topic is one record, kept in source order. A menu record carries its own
// number in subMenu and has no text. A topic carries in parentMenu the number of the menu it sits
// in, and 0 means the root.
TEST(Source, MenusNestAndRecordsFollowTheSourceOrder) {
    const CompiledHelp help = compile(
        "@title Demo\n"
        "@topic A\na\n"
        "@menu M1\n"
        "@# menus nest to any depth\n"
        "@topic B\nb\n"
        "@menu M2\n@topic C\nc\n@end\n"
        "@end\n"
        "@menu M3\n@id 1\n@topic D\nd\n@end\n"
        "@topic E\ne\n");
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(help.block.title, "Demo");
    // Menus without @id take the lowest numbers no @id names, in source order: M3 keeps 1.
    struct Expected {
        const char* title;
        uint16_t parent, sub;
    };
    // Tracing the numbers: M3 takes 1 through its @id, so M1, the first menu without one, gets 2,
    // and M2 gets 3. B is inside M1 and has parent 2, C has parent 3, D has parent 1, while A, M1,
    // M3 and E stand at the root with parent 0.
    const Expected expected[] = {{"A", 0, 0}, {"M1", 0, 2}, {"B", 2, 0}, {"M2", 2, 3},
                                 {"C", 3, 0}, {"M3", 0, 1}, {"D", 1, 0}, {"E", 0, 0}};
    ASSERT_EQ(help.block.topics.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const HelpTopicSource& t = help.block.topics[i];
        EXPECT_EQ(t.title, expected[i].title) << i;
        EXPECT_EQ(t.parentMenu, expected[i].parent) << t.title;
        EXPECT_EQ(t.subMenu, expected[i].sub) << t.title;
        // Menus have non-zero subMenu and empty text; every topic here has text, even if only a
        // line feed.
        EXPECT_EQ(t.text.empty(), t.subMenu != 0) << t.title;
    }
    // A topic's lines keep their line feeds: the body line "b" becomes "b\n".
    EXPECT_EQ(help.block.topics[2].text, "b\n");
}

// @items 5 adds topics to the menu numbered 5 without nesting them inside its @menu block. The
// topic after the group's @end is back at the root.
TEST(Source, ItemsGroupsPlaceTopicsInANumberedMenu) {
    const CompiledHelp help = compile(
        "@menu Shared\n@id 5\n@end\n"
        "@items 5\n@topic In five\nx\n@end\n"
        "@topic Root again\ny\n");
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    ASSERT_EQ(help.block.topics.size(), 3u);
    EXPECT_EQ(help.block.topics[0].subMenu, 5);
    EXPECT_EQ(help.block.topics[1].parentMenu, 5);
    EXPECT_EQ(help.block.topics[2].parentMenu, 0);
    // The menu Shared has no topics between @menu and @end. The @items group fills it, so the "has
    // no topics" warning does not come.
    EXPECT_TRUE(help.diagnostics.empty()) << messagesOf(help);
}

struct TextCase {
    const char* name;
    std::string body;      // the lines after "@topic T"
    std::string expected;  // the topic's text bytes
};

// Printed by name: the bytes themselves would make test names that change from run to run.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SourceText : public testing::TestWithParam<TextCase> {};

// Each body is compiled as the only topic "T", and its text must equal the expected bytes exactly.
TEST_P(SourceText, BecomesTheseBytes) {
    const CompiledHelp help = compile("@topic T\n" + GetParam().body);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    ASSERT_EQ(help.block.topics.size(), 1u);
    EXPECT_EQ(help.block.topics[0].text, GetParam().expected);
}

// ~b and ~r become bytes 0x01 and 0x02, ~~ and ~@ escape, and ~xHH writes one byte. A tilde at the
// end of a line, even with spaces after it, joins the next line without a line feed. On the last
// line it drops the final line feed. Leading and inner blank lines stay, trailing ones go, and ~.
// keeps an empty line. CR LF becomes LF. UTF-8 is mapped to code page 437, so → becomes 0x1A. Test
// names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceText,
    testing::Values(
        TextCase{"Verbatim", "  Two  spaces, trailing too  \n", "  Two  spaces, trailing too  \n"},
        TextCase{"TabsKept", "\tindented\ta\n", "\tindented\ta\n"},
        TextCase{"Bright", "x ~bbold~b y\n", "x \x01" "bold\x01 y\n"},
        TextCase{"ReverseAroundBright", "~ra ~bb~b~r\n", "\x02" "a \x01" "b\x01\x02\n"},
        TextCase{"EscapedTildeAndAt", "~~ and ~@\n", "~ and @\n"},
        TextCase{"LineStartingWithAt", "~@topic is text\n", "@topic is text\n"},
        TextCase{"ByteEscapes", "~x41~xff~x7E\n", "A\xff~\n"},
        TextCase{"TildeAtEndJoinsLines", "one ~\ntwo ~  \nthree\n", "one two three\n"},
        TextCase{"NoLineFeedAtTheEnd", "last~\n", "last"},
        TextCase{"EmptyWithoutLineFeed", "~\n", ""},
        TextCase{"LeadingBlankLinesKept", "\nfirst\n", "\nfirst\n"},
        TextCase{"TrailingBlankLinesDropped", "a\n\n  \n\n", "a\n"},
        TextCase{"BlankLinesWithinKept", "a\n\n \t\n@# note\nb\n", "a\n\n \t\nb\n"},
        TextCase{"BlankLinesAfterAJoinDropped", "a~\n\n\n", "a"},
        TextCase{"OnlyBlankLinesAreOneLineFeed", "\n  \n", "\n"},
        TextCase{"EmptyMarkKeepsABlankLine", "a\n~.\n", "a\n\n"},
        TextCase{"NoBodyIsOneLineFeed", "", "\n"},
        TextCase{"CrLfLineEnds", "one\r\ntwo\r\n", "one\ntwo\n"},
        TextCase{"CodePage437", "é ░▒▓ ─┼ → α\n", "\x82 \xb0\xb1\xb2 \xc4\xc5 \x1a \xe0\n"},
        TextCase{"DirectiveCommentsSkipped", "a\n@# note\nb\n", "a\nb\n"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Both the UTF-8 byte order mark at the very start and the @# comment before @title are skipped.
TEST(Source, ByteOrderMarkAndCommentsAreIgnored) {
    const CompiledHelp help = compile("\xEF\xBB\xBF@# header\n@title T\n@topic A\nx\n");
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(help.block.title, "T");
}

// The attributes a directive line should leave. Zero means the line does not set that one.
struct AttrCase {
    std::string line;
    uint16_t frame, colour, title;
};

// A colour is background in the high nibble and foreground in the low one: "white on blue" is
// 0x1F. Flags fill the high byte: in 0x281E, 0x1E is yellow on blue and 0x28 holds shadow and
// zoom. blink adds 0x80, so bright white on red is 0xCF. Numbers can be decimal or hex, so 79
// equals 0x4F. Names ignore case, spaces and hyphens, and accept British and American spellings.
TEST(Source, ColoursByNameOrNumber) {
    const AttrCase cases[] = {
        {"@frame white on blue", 0x001F, 0, 0},
        {"@frame yellow on blue, shadow, zoom", 0x281E, 0, 0},
        {"@frame 0x2170", 0x2170, 0, 0},
        {"@frame 30, centred, no-animation, free-margin, at-cursor", 0x171E, 0, 0},
        {"@frame light gray on black, Free Margin, centered", 0x1407, 0, 0},
        {"@colour bright white on red blink", 0, 0xCF, 0},
        {"@color Dark-Grey on cyan", 0, 0x38, 0},
        {"@colour 0x4F", 0, 0x4F, 0},
        {"@colour 79", 0, 0x4F, 0},
        {"@colour lightmagenta", 0, 0x0D, 0},
        {"@title-attr yellow on blue, centre", 0, 0, 0x041E},
        {"@title-colour black on light gray, right, own-background", 0, 0, 0x1270},
    };
    for (const AttrCase& c : cases) {
        // "@title" also matches @title-attr and @title-colour. These belong before the first
        // topic, while @frame and @colour must follow @topic directly.
        const bool header = c.line.rfind("@title", 0) == 0;
        const std::string source =
            header ? c.line + "\n@topic T\nx\n" : "@topic T\n" + c.line + "\nx\n";
        const CompiledHelp help = compile(source);
        ASSERT_TRUE(help.ok()) << c.line << "\n" << messagesOf(help);
        EXPECT_EQ(help.block.topics[0].frameAttrOverride, c.frame) << c.line;
        EXPECT_EQ(help.block.topics[0].textAttrOverride, c.colour) << c.line;
        EXPECT_EQ(help.block.titleAttr, c.title) << c.line;
    }
}

struct ErrorCase {
    std::string source;
    std::string position;  // "line:column"
    std::string message;   // a part of it
};

// Each case must fail and leave no topics. At least one error must start with "t.rdm:line:column:
// error: " and contain the message part. Columns point where the fault starts: "@topic\n" is
// reported at 1:7, just past the directive, and "ab ~q" at 2:4, the tilde.
TEST(Source, EveryErrorIsReportedAtItsLineAndColumn) {
    const std::string longLines = [] {
        // 325 lines of 200 bytes and their line feeds are 65,325 bytes; the 195th byte of the
        // next line makes 65,520.
        std::string s;
        for (int i = 0; i < 326; ++i) s += std::string(200, 'a') + "\n";
        return s;
    }();
    // An unclosed ~r is reported where it began (2:1), even though the tilde joins the next line.
    // ☺ maps to byte 0x01 and ♪ to 0x0D; both are refused because in a text those bytes are markup
    // and a carriage return. A topic title holds at most 59 bytes and the help title at most 61.
    const ErrorCase cases[] = {
        {"text before\n", "1:1", "text outside a topic"},
        {"@topic T\n@bogus x\n", "2:1", "unknown directive @bogus"},
        {"@ topic\n", "1:1", "unknown directive"},
        {"@topic\n", "1:7", "a topic needs a title"},
        {"@topic T\nab ~q\n", "2:4", "unknown markup ~q"},
        {"@topic T\nx ~xZ1\n", "2:3", "~x must be followed by two hex digits"},
        {"@topic T\nab ~bcd\n", "2:4", "bright text started with ~b is not ended"},
        {"@topic T\n~rab~\ncd\n", "2:1", "reverse text started with ~r is not ended"},
        {"@topic T\nsmile \u263A\n", "2:7", "'\u263A' (U+263A) is code page 437 byte 0x01"},
        {"@topic T\nnote \u266A\n", "2:6", "byte 0x0D, which in a help text is a carriage return"},
        {"@topic T\nab\u20AC\n", "2:3", "'\u20AC' (U+20AC) has no form in code page 437"},
        {"@topic T\na\x07" "b\n", "2:2", "U+0007 is a control character; write ~x07"},
        {"@topic T\nab\xC3(\n", "2:3", "not valid UTF-8 here (byte 0xC3)"},
        {"@title T\n@topic A\n@title U\n", "3:1", "@title belongs before the first topic"},
        {"@title T\n@title U\n", "2:1", "already given on line 1"},
        {"@title-attr red\n@title-attr blue\n", "2:1", "the title's colour is already given"},
        {"@menu M\n@topic A\nx\n", "1:1", "@menu is not closed by @end"},
        {"@items 4\n", "1:1", "@items is not closed by @end"},
        {"@end\n", "1:1", "@end without @menu or @items"},
        {"@menu M\n@end x\n", "2:6", "@end takes nothing after it"},
        {"@topic A\ntext\n@frame red\n", "3:1", "@frame must come right after @topic"},
        {"@frame red\n", "1:1", "@frame belongs to a topic or menu"},
        {"@topic A\n@frame purple on blue\n", "2:8", "unknown colour 'purple'"},
        {"@topic A\n@frame white on yellow\n", "2:17", "a background is one of the eight"},
        {"@topic A\n@frame shadow\n", "2:8", "give the frame's colour before its flags"},
        {"@topic A\n@frame red, wobble\n", "2:13", "unknown name 'wobble'"},
        {"@topic A\n@colour red, shadow\n", "2:14", "a text colour takes no flags"},
        {"@topic A\n@colour black on black\n", "2:9", "black on black is attribute 0"},
        {"@topic A\n@colour 0x10000\n", "2:9", "is outside 0 to 65535"},
        {"@topic A\n@colour 12z\n", "2:9", "expected a number"},
        {"@topic A\n@frame red \u2665\n", "2:12", "unexpected '\u2665' (U+2665)"},
        {"@topic A\n@frame red\n@frame blue\n", "3:1", "@frame is already given"},
        {"@topic A\n@frame\n", "2:7", "@frame needs a colour"},
        {"@topic A\n@id 3\n", "2:1", "@id gives a menu's number"},
        {"@menu M\n@id 0\n@end\n", "2:5", "is outside 1 to 65535"},
        {"@menu M\n@id 2\n@id 3\n@end\n", "3:1", "@id is already given"},
        {"@topic T\n@width 70000\n", "2:8", "is outside -32768 to 65535"},
        {"@menu M\ntext\n@end\n", "2:1", "a menu has no text of its own"},
        {"@menu M\n@topic A\n@items 3\n@end\n@end\n", "3:1", "@items stands at the top level"},
        {"@items x\n@end\n", "1:8", "expected a number"},
        {"@topic " + std::string(60, 'x') + "\n", "1:8", "the title is 60 bytes long; at most 59"},
        {"@title " + std::string(62, 'x') + "\n", "1:8", "the title is 62 bytes long; at most 61"},
        {"@topic T~\n", "1:9", "a title cannot continue"},
        {"@topic a\tb\n", "1:9", "a title cannot hold a tab"},
        {"@topic a~x00\n", "1:9", "a title cannot hold a zero byte"},
        {"@topic T\n" + longLines, "327:195", "reaches 65,520 bytes; a text must be shorter"},
    };
    for (const ErrorCase& c : cases) {
        const CompiledHelp help = compile(c.source);
        EXPECT_FALSE(help.ok()) << c.source;
        // On any error the block has no topics at all, not a partial one.
        EXPECT_TRUE(help.block.topics.empty()) << "no block on error: " << c.source;
        const std::string expected = "t.rdm:" + c.position + ": error: ";
        const std::string messages = messagesOf(help);
        bool found = false;
        for (const Diagnostic& d : help.diagnostics) {
            const std::string text = formatDiagnostic(d);
            // rfind(expected, 0) == 0 tests that the formatted text starts with the position
            // prefix. Any one matching diagnostic is enough.
            found = found || (text.rfind(expected, 0) == 0 && text.find(c.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << "expected " << expected << "..." << c.message << "\ngot:\n" << messages;
    }
}

// Each bound is accepted at its maximum: a 61-byte help title, a 59-byte topic title, and a text
// one byte short of the 65,520 that the error case reaches. 325 lines of 201 bytes are 65,325, and
// 193 bytes plus a line feed make 65,519.
TEST(Source, LimitsAreInclusive) {
    std::string text;
    for (int i = 0; i < 325; ++i) text += std::string(200, 'a') + "\n";
    text += std::string(193, 'a') + "\n";  // 65,519 bytes in all
    const CompiledHelp help = compile("@title " + std::string(61, 't') + "\n@topic " +
                                      std::string(59, 'x') + "\n" + text);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(help.block.topics[0].text.size(), 65519u);
    // A result at every limit still builds into a non-empty block.
    EXPECT_FALSE(buildBlock(help).empty());
}

TEST(Source, TooManyTopicsIsAnError) {
    std::string source;
    for (int i = 0; i < 32768; ++i) source += "@topic T\n";
    const CompiledHelp help = compile(source);
    ASSERT_FALSE(help.ok());
    EXPECT_EQ(formatDiagnostic(help.diagnostics[0]),
              "t.rdm:32768:1: error: more than 32,767 topics; the viewer takes no more");
}

// Menus nest as deep as the source says without a call for each level: building, checking the
// structure and tearing the tree down walk it level by level.
TEST(Source, DeepNestingIsWalkedWithoutRecursion) {
    // 32,000 menus and one topic are 32,001 records, under the 32,767 limit. None has an @id, so
    // the menus are numbered 1 to 32,000 from the outside in.
    constexpr int kDepth = 32000;
    std::string source;
    for (int i = 0; i < kDepth; ++i) source += "@menu M\n";
    source += "@topic Deepest\nhere\n";
    for (int i = 0; i < kDepth; ++i) source += "@end\n";
    const CompiledHelp help = compile(source);
    ASSERT_TRUE(help.ok()) << messagesOf(help).substr(0, 500);
    ASSERT_EQ(help.block.topics.size(), static_cast<std::size_t>(kDepth) + 1);
    // The innermost menu is the last one numbered, so the deepest topic's parent is kDepth.
    EXPECT_EQ(help.block.topics.back().parentMenu, kDepth);
    EXPECT_EQ(help.block.topics.back().text, "here\n");

    // Menus never closed, far past the topic limit: the source is read up to the limit.
    std::string endless;
    for (int i = 0; i < 400000; ++i) endless += "@menu M\n";
    const CompiledHelp stopped = compile(endless);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(formatDiagnostic(stopped.diagnostics.at(0)),
              "t.rdm:32768:1: error: more than 32,767 topics; the viewer takes no more");
}

// A message quotes a short piece of what it complains about, and a line longer than any text
// or directive can use is refused whole, without being decoded.
TEST(Source, HugeLinesGiveShortMessages) {
    // The quoted pieces are cut to their first 32 bytes followed by "...". The last two cases sit
    // on either side of kMaxSourceLineBytes. A line of exactly that many bytes is read and fails
    // only on the text limit at column 65520. One byte more is refused at column 1 with its
    // length.
    const struct {
        std::string source;
        std::string message;
    } cases[] = {
        {"@" + std::string(1000000, 'z') + "\n",
         "t.rdm:1:1: error: unknown directive @" + std::string(32, 'z') +
             "...; a text line that starts with @ is written ~@"},
        {"@topic T\n@frame " + std::string(100000, 'q') + "\n",
         "t.rdm:2:8: error: unknown colour '" + std::string(32, 'q') + "...'; the colours are"},
        {"@topic T\n@colour 1" + std::string(100000, 'q') + "\n",
         "t.rdm:2:9: error: expected a number (decimal, or hex as 0x1E), found '1" +
             std::string(31, 'q') + "...'"},
        {"@topic T\n" + std::string(kMaxSourceLineBytes, 'a') + "\n",
         "t.rdm:2:65520: error: the topic's text reaches 65,520 bytes"},
        {"@topic T\n" + std::string(kMaxSourceLineBytes + 1, 'a') + "\n",
         "t.rdm:2:1: error: the line is 1,048,577 bytes long; a source line holds at most "
         "1,048,576 bytes"},
    };
    for (const auto& c : cases) {
        const CompiledHelp help = compile(c.source);
        ASSERT_FALSE(help.ok());
        const std::string messages = messagesOf(help);
        // However large the input, all messages together stay under 400 bytes.
        EXPECT_LT(messages.size(), 400u) << messages.substr(0, 400);
        bool found = false;
        for (const Diagnostic& d : help.diagnostics)
            found = found || formatDiagnostic(d).rfind(c.message, 0) == 0;
        EXPECT_TRUE(found) << "expected " << c.message << "\ngot:\n" << messages.substr(0, 400);
    }
    // A quoted piece is never cut inside a character.
    EXPECT_EQ(excerpt(std::string(31, 'a') + "\u00e9" + std::string(20, 'b')),
              std::string(31, 'a') + "...");
    // A 40-byte piece comes back whole, so only longer pieces are shortened.
    EXPECT_EQ(excerpt(std::string(40, 'a')), std::string(40, 'a'));
}

// Each of the 150 € gives a replacement warning. 100 are kept, and one more says the rest are
// hidden. Its column 101 is the 101st €, so columns count characters, not bytes.
TEST(Source, WarningsPastAHundredAreCountedNotKept) {
    std::string euros;
    for (int i = 0; i < 150; ++i) euros += "\u20AC";
    const CompiledHelp help = compile("@topic T\n" + euros + "\n", true);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    ASSERT_EQ(help.diagnostics.size(), 101u);
    EXPECT_EQ(formatDiagnostic(help.diagnostics[100]),
              "t.rdm:2:101: warning: too many warnings; the rest are not shown");
    // Warnings not shown still replace their characters: the text holds all 150 question marks.
    EXPECT_EQ(help.block.topics[0].text, std::string(150, '?') + "\n");
}

// Empty @items groups keep their numbers from the menus numbered on their own, and cost
// nothing however many there are.
TEST(Source, EmptyItemsGroupsReserveTheirNumbers) {
    // Each empty group adds no record, yet reserves number 1. So the first menu without @id gets
    // 2, and only its two records exist.
    std::string source;
    for (int i = 0; i < 100000; ++i) source += "@items 1\n@end\n";
    source += "@menu M\n@topic A\nx\n@end\n";
    const CompiledHelp help = compile(source);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    ASSERT_EQ(help.block.topics.size(), 2u);
    EXPECT_EQ(help.block.topics[0].subMenu, 2);
}

// An error does not stop the compile: each of the two bad markups in two topics is reported.
TEST(Source, ErrorsAreCollectedNotJustTheFirst) {
    const CompiledHelp help = compile("@topic A\n~q\n@topic B\n~z\n");
    EXPECT_EQ(countOf(help.diagnostics, Diagnostic::Severity::Error), 2) << messagesOf(help);
}

// Replacing applies to both kinds of refusal: € has no form, and ☺ maps to a byte that is markup.
// Each becomes '?' with a warning.
TEST(Source, ReplaceOptionTurnsUnmappableCharactersIntoQuestionMarks) {
    const CompiledHelp help = compile("@topic T\na\u20AC\u263Ab\n", true);
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    EXPECT_EQ(help.block.topics[0].text, "a??b\n");
    ASSERT_EQ(help.diagnostics.size(), 2u);
    EXPECT_EQ(formatDiagnostic(help.diagnostics[0]),
              "t.rdm:2:2: warning: '\u20AC' (U+20AC) has no form in code page 437; replaced by '?'");
    // ☺ follows the three-byte € yet is at column 3, again counting characters.
    EXPECT_EQ(help.diagnostics[1].column, 3);
}

struct WarningCase {
    std::string source;
    std::string position;
    std::string message;
};

// Each case compiles successfully with a warning and still builds a block. A tab counts for more
// than one byte toward the 250-byte line, so 248 characters already pass it. Warnings about the
// whole source have no line or column.
TEST(Source, WarningsKeepTheBlock) {
    const WarningCase cases[] = {
        {"@topic T\n" + std::string(251, 'x') + "\n", "2:251",
         "longer than the 250 bytes the viewer holds"},
        {"@topic T\n\t" + std::string(247, 'x') + "\n", "2:248",
         "longer than the 250 bytes the viewer holds"},
        {"@topic T\nab~x00c\n", "2:3", "a zero byte ends the text"},
        {"@topic A\nx\n@menu Empty\n@end\n", "3:1", "menu 'Empty' has no topics"},
        {"@topic A\nx\n@items 9\n@topic Lost\ny\n@end\n", "3:1",
         "no topic opens menu 9: the topics of @items 9 cannot be reached"},
        {"@menu Loop\n@id 1\n@menu Again\n@id 1\n@end\n@end\n", "3:1",
         "menu 'Again' opens menu 1, which is already open above it"},
        {"@items 2\n@topic A\nx\n@end\n", "1:1", "cannot be reached"},
        {"@title Nothing\n", "", "the source has no topics"},
    };
    for (const WarningCase& c : cases) {
        const CompiledHelp help = compile(c.source);
        EXPECT_TRUE(help.ok()) << c.source << "\n" << messagesOf(help);
        EXPECT_FALSE(buildBlock(help).empty()) << c.source;
        // Without a position the prefix is just "t.rdm: warning: ".
        const std::string expected =
            "t.rdm" + (c.position.empty() ? "" : ":" + c.position) + ": warning: ";
        bool found = false;
        for (const Diagnostic& d : help.diagnostics) {
            const std::string text = formatDiagnostic(d);
            found = found || (text.rfind(expected, 0) == 0 && text.find(c.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << "expected " << expected << "..." << c.message << "\ngot:\n"
                           << messagesOf(help);
    }
}

// Bytes 12 and 14 of a record hold its text width and line count. T's directives replace the
// computed values with 40 and 7.
TEST(Source, WidthAndLinesOverridesReachTheRecord) {
    const CompiledHelp help = compile("@topic T\n@width 40\n@lines 7\nab\n@topic U\ncd\n");
    ASSERT_TRUE(help.ok()) << messagesOf(help);
    const std::vector<uint8_t> block = buildBlock(help);
    EXPECT_EQ(get16(block, recordAt(0, 12)), 40);
    EXPECT_EQ(get16(block, recordAt(0, 14)), 7);
    // Without them, the block keeps the computed values: the longest line + 1, the line feeds.
    EXPECT_EQ(get16(block, recordAt(1, 12)), 3);
    EXPECT_EQ(get16(block, recordAt(1, 14)), 1);
}

}  // namespace
