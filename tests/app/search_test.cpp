// Finding text in a topic and across every topic, on the virtual PC: where the cursor goes, what
// the screen shows in reverse, and the messages in the bottom frame line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/reader.h"
#include "tests/app/viewer_scenario.h"

namespace {

using namespace scenario;
using Keys = std::vector<KeyCode>;

// `/`, the text typed into the Find window, and Enter.
Keys find(const std::string& text, KeyCode open = KEY_SLASH) {
    Keys k{open};
    for (char c : text) k.push_back(static_cast<uint8_t>(c));
    k.push_back(KEY_ENTER);
    return k;
}
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 60 lines and the empty last one, in the full-width window (its longest line is wider than
// the screen): text from screen column 2, rows 2 to 21, the counter from column 59 of row 22.
// Line 10 holds a national letter, line 30 a word split by markup bytes, line 45 that word
// again, line 50 a word beyond the right edge and line 60 the last words.
std::string searchTopicText() {
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "Line %02d", i);
        std::string line = number;
        if (i == 1) line = "Alpha is the first line";
        if (i == 10) line += " gr\x81n";
        if (i == 30) line += " has a n\x01" "ee\x01" "dle inside";
        if (i == 45) line += " needle again";
        if (i == 50) line += std::string(80, ' ') + "FARAWAY";
        if (i == 60) line += " last words";
        text += line + "\n";
    }
    return text;
}

HelpBlockSource searchTopic() {
    HelpBlockSource s;
    s.title = "Search";
    s.topics = {{"Sample", searchTopicText()}};
    return s;
}

constexpr int kCounterColumn = 59, kBottomRow = 22, kTextColumn = 2, kTopRow = 2;
constexpr uint8_t kText = 0x17;      // the viewer's text in colour
constexpr uint8_t kReverse = 0x71;   // that text reversed

struct FindCase {
    const char* name;
    Keys keys;            // after Enter has opened the topic
    const char* counter;  // the counter, or the message in its place
    int row, column;      // the match on the screen, 0-based (row -1: none shown)
    const char* shown;    // the match's characters
    const char* topRow;   // the text area's first row (null: not checked)
};

class FindInTopic : public ViewerScenario, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindInTopic, MovesToTheMatchAndShowsItInReverse) {
    const FindCase& c = GetParam();
    write(searchTopic());
    keys({KEY_ENTER});
    for (KeyCode k : c.keys) vm.pressKeyCode(k);
    keys({KEY_ESC, KEY_ESC});
    run();

    // The screen before the Esc that closes the topic.
    const VirtualMachine& s = wait(1 + c.keys.size());
    SCOPED_TRACE(s.screenText());
    const std::string counter = c.counter;
    EXPECT_EQ(cells(s, kCounterColumn, kBottomRow, static_cast<int>(counter.size())), counter);
    // Right of the counter or message the frame line is whole, up to the corner.
    for (int col = kCounterColumn + static_cast<int>(counter.size()); col < 76; ++col) {
        EXPECT_EQ(s.charAt(col, kBottomRow), kHorizontal) << "column " << col;
    }
    EXPECT_EQ(s.charAt(76, kBottomRow), kBottomRight);
    if (c.topRow != nullptr) {
        EXPECT_EQ(cells(s, kTextColumn, kTopRow, 7), c.topRow);
    }

    int reversedCells = 0;
    for (int r = kTopRow; r < kTopRow + 20; ++r) {
        for (int col = 1; col < 76; ++col) reversedCells += (s.attrAt(col, r) & 0x70) == 0x70;
    }
    if (c.row < 0) {
        EXPECT_EQ(reversedCells, 0) << "no match is shown";
        return;
    }
    const std::string shown = c.shown;
    const int length = static_cast<int>(shown.size());
    EXPECT_EQ(cells(s, c.column, c.row, length), shown);
    EXPECT_EQ(reversedCells, length) << "only the match is in reverse";
    for (int i = 0; i < length; ++i) {
        EXPECT_EQ(s.attrAt(c.column + i, c.row) & 0x77, kReverse) << "cell " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Searches, FindInTopic,
    ::testing::Values(
        // The first line: the cursor's own place counts for a new search; case is ignored.
        FindCase{"FirstLine", find("ALPHA"), " Line 1 of 61 ", 2, 2, "Alpha", "Alpha i"},
        // The last line: the page moves as PgDn moves it, and stops at the last page.
        FindCase{"LastLine", find("last words"), " Line 60 of 61 ", 20, 10, "last words",
                 "Line 42"},
        // Beyond the right edge: the text scrolls sideways until the whole word shows.
        FindCase{"BeyondTheRightEdge", find("faraway"), " Line 50 of 61 ", 13, 69, "FARAWAY",
                 nullptr},
        // A markup byte inside the word does not split it; one page down (19 lines).
        FindCase{"AcrossMarkupBytes", find("needle"), " Line 30 of 61 ", 12, 16, "needle",
                 "Line 20"},
        // A letter above 127 matches its national upper-case.
        FindCase{"NationalUpperCase", find("GR\x9AN", KEY_CTRL_F), " Line 10 of 61 ", 11, 10,
                 "gr\x81n", "Alpha i"},
        FindCase{"Next", find("needle") + Keys{KEY_LOWER_N}, " Line 45 of 61 ", 8, 10, "needle",
                 "Line 39"},
        FindCase{"NextWithF3", find("needle") + Keys{KEY_F3}, " Line 45 of 61 ", 8, 10, "needle",
                 "Line 39"},
        // Past the last match the search goes on from the top, and says so.
        FindCase{"NextWraps", find("needle") + Keys{KEY_LOWER_N, KEY_LOWER_N}, " Search wrapped ",
                 12, 16, "needle", "Line 20"},
        FindCase{"Previous", find("needle") + Keys{KEY_LOWER_N, KEY_UPPER_N}, " Line 30 of 61 ",
                 12, 16, "needle", "Line 20"},
        FindCase{"PreviousWraps", find("needle") + Keys{KEY_SHIFT_F3}, " Search wrapped ", 8, 10,
                 "needle", "Line 39"},
        // No match: the cursor stays, the message stands where the counter was.
        FindCase{"NotFound", find("zebra"), " Not found ", -1, 0, "", "Alpha i"},
        // The Find window edits with Backspace; Esc there searches nothing.
        FindCase{"Backspace", find(std::string("neex\x08") + "dle"), " Line 30 of 61 ", 12, 16,
                 "needle", "Line 20"},
        FindCase{"EscCancels", Keys{KEY_SLASH, 'n', 'e', KEY_ESC}, " Line 1 of 61 ", -1, 0, "",
                 "Alpha i"},
        // n before any search does nothing.
        FindCase{"NextWithoutASearch", Keys{KEY_LOWER_N, KEY_UPPER_N}, " Line 1 of 61 ", -1, 0, "",
                 "Alpha i"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse match and a message last until the next key, which then does what it does.
TEST_F(ViewerScenario, TheMatchAndTheMessageGoAtTheNextKey) {
    write(searchTopic());
    keys({KEY_ENTER});
    const Keys script = find("needle") + Keys{KEY_DOWN} + find("zebra") + Keys{KEY_UP};
    for (KeyCode k : script) vm.pressKeyCode(k);
    keys({KEY_ESC, KEY_ESC});
    run();

    const std::size_t afterFind = 1 + find("needle").size();
    const VirtualMachine& found = wait(afterFind);
    EXPECT_EQ(found.attrAt(16, 12) & 0x77, kReverse) << found.screenText();
    const VirtualMachine& down = wait(afterFind + 1);
    SCOPED_TRACE(down.screenText());
    EXPECT_EQ(cells(down, 16, 12, 6), "needle");
    EXPECT_EQ(down.attrAt(16, 12), kText);
    EXPECT_EQ(down.attrAt(17, 12), kText | 0x08) << "the bright run is bright again";
    EXPECT_EQ(cells(down, kCounterColumn, kBottomRow, 15), " Line 31 of 61 ");

    const std::size_t afterMiss = afterFind + 1 + find("zebra").size();
    EXPECT_EQ(cells(wait(afterMiss), kCounterColumn, kBottomRow, 11), " Not found ");
    const VirtualMachine& up = wait(afterMiss + 1);
    EXPECT_EQ(cells(up, kCounterColumn, kBottomRow, 17), " Line 30 of 61 \xC4\xC4") << up.screenText();
}

// The Find window: framed, titled, over the topic, with the text typed so far and the cursor
// behind it; closing it leaves the topic as it was.
TEST_F(ViewerScenario, TheFindWindowShowsTheTextTypedSoFar) {
    write(searchTopic());
    keys({KEY_ENTER, KEY_CTRL_F, 'n', 'e', 'e', KEY_ESC, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& typing = wait(5);
    SCOPED_TRACE(typing.screenText());
    int row = -1;
    for (int r = 0; r < 25; ++r) {
        if (typing.rowText(r).find(" Find ") != std::string::npos) row = r;
    }
    ASSERT_GE(row, 0);
    EXPECT_NE(typing.rowText(row + 1).find("nee"), std::string::npos);
    EXPECT_EQ(typing.cursorRow(), row + 1);
    EXPECT_EQ(typing.charAt(typing.cursorColumn() - 1, row + 1), 'e');
    EXPECT_EQ(wait(6).screenCells(), wait(1).screenCells());
}

// Space and b page as PgDn and PgUp do; q closes the topic as Esc does.
TEST_F(ViewerScenario, SpaceBAndQInATopic) {
    write(searchTopic());
    keys({KEY_ENTER, KEY_SPACE, KEY_SPACE, KEY_LOWER_B, KEY_LOWER_B, KEY_LOWER_Q, KEY_ESC});
    run();

    const char* counters[] = {" Line 1 of 61 ", " Line 20 of 61 ", " Line 39 of 61 ",
                              " Line 20 of 61 ", " Line 1 of 61 "};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string counter = counters[i];
        EXPECT_EQ(cells(wait(1 + i), kCounterColumn, kBottomRow, static_cast<int>(counter.size())),
                  counter)
            << wait(1 + i).screenText();
    }
    EXPECT_EQ(cells(wait(3), kTextColumn, kTopRow, 7), "Line 20");
    // q: back in the menu, whose Esc then ends the program.
    EXPECT_EQ(wait(6).screenCells(), wait(0).screenCells());
    EXPECT_EQ(vm.waits.size(), 7u);
}

// F1 lists the keys of the place it is pressed in; the key that closes the list does nothing
// else.
TEST_F(ViewerScenario, F1ListsTheKeysOfTheMenuAndOfTheTopic) {
    write(searchTopic());
    keys({KEY_F1, KEY_DOWN, KEY_ENTER, KEY_F1, KEY_ESC, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& menuKeys = wait(1);
    SCOPED_TRACE(menuKeys.screenText());
    EXPECT_NE(menuKeys.screenText().find(" Keys "), std::string::npos);
    EXPECT_NE(menuKeys.screenText().find("next title with that letter"), std::string::npos);
    EXPECT_EQ(wait(2).screenCells(), wait(0).screenCells()) << "Down closed the list only";

    const VirtualMachine& topicKeys = wait(4);
    EXPECT_NE(topicKeys.screenText().find("find text"), std::string::npos) << topicKeys.screenText();
    EXPECT_NE(topicKeys.screenText().find("previous match"), std::string::npos);
    EXPECT_EQ(wait(5).screenCells(), wait(3).screenCells()) << "Esc closed the list only";
}

// --- Across every topic --------------------------------------------------------------------

// Root menu: Apple, Banana, More (menu 1: Cherry, Deep (menu 2: Needle work)). Lost is in a menu
// that nothing leads to.
HelpBlockSource orchard() {
    HelpBlockSource s;
    s.title = "Orchard";
    s.topics = {{"Apple", "red fruit\n"},
                {"Banana", "yellow fruit\nwith a \x01needle\x01 in it\n"},
                {"More", "", 0, 1},
                {"Cherry", "small\tneedle tree\n", 1},
                {"Deep", "", 1, 2},
                {"Needle work", "sewing\n", 2},
                {"Lost", "needle lost\n", 7}};
    return s;
}

// The root menu: 3 items, frame at column 7, rows 4 to 8. The results list: 76 columns from
// column 3, row 3, its items from column 6.
constexpr int kResultsTop = 3, kItemColumn = 6;

TEST_F(ViewerScenario, FindingInEveryTopicListsTheTopicsOfEveryMenu) {
    write(orchard());
    keys({KEY_DOWN});
    const Keys script = find("NEEDLE") + Keys{KEY_DOWN, KEY_ENTER, KEY_LOWER_N, KEY_ESC, KEY_ESC};
    for (KeyCode k : script) vm.pressKeyCode(k);
    keys({KEY_ESC});
    run();

    const std::size_t results = 1 + find("NEEDLE").size();
    const VirtualMachine& list = wait(results);
    SCOPED_TRACE(list.screenText());
    ASSERT_TRUE(frameAt(list, 3, kResultsTop, 76, 5));
    EXPECT_NE(list.rowText(kResultsTop).find(" Found in 3 topics "), std::string::npos);
    const char* expected[][2] = {{"Banana", "with a needle in it"},
                                 {"Cherry", "small needle tree"},
                                 {"Needle work", nullptr}};
    for (int i = 0; i < 3; ++i) {
        const std::string row = cells(list, 0, kResultsTop + 1 + i, 80);
        EXPECT_EQ(row.substr(kItemColumn, std::string(expected[i][0]).size()), expected[i][0]);
        if (expected[i][1] != nullptr) {
            EXPECT_NE(row.find(expected[i][1]), std::string::npos) << row;
        }
    }
    EXPECT_EQ(list.rowText(kResultsTop).find("Lost"), std::string::npos);
    EXPECT_EQ(list.screenText().find("Lost"), std::string::npos) << "a topic no menu leads to";
    EXPECT_EQ(list.attrAt(kItemColumn, kResultsTop + 1), 0x1E) << "the first result highlighted";

    // Enter on Cherry: its topic with the cursor on the match (after the tab, shown as blanks).
    const VirtualMachine& topic = wait(results + 2);
    SCOPED_TRACE(topic.screenText());
    const std::string row = cells(topic, 0, 11, 80);
    const auto at = row.find("needle");
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(topic.attrAt(static_cast<int>(at), 11) & 0x77, kReverse);
    EXPECT_EQ(topic.cursorColumn(), static_cast<int>(at)) << "the cursor on the match";
    // n goes on inside the topic: its only match, after passing the end.
    EXPECT_NE(cells(wait(results + 3), 0, 13, 80).find(" Search wrapped "), std::string::npos)
        << wait(results + 3).screenText();
    // Esc: the results again, as they were; Esc again: the menu it came from.
    EXPECT_EQ(wait(results + 4).screenCells(), wait(results + 1).screenCells());
    EXPECT_EQ(wait(results + 5).screenCells(), wait(1).screenCells());
}

TEST_F(ViewerScenario, FindingNothingSaysSoInTheMenusFrame) {
    write(orchard());
    const Keys script = find("zebra") + Keys{KEY_DOWN};
    for (KeyCode k : script) vm.pressKeyCode(k);
    keys({KEY_ESC});
    run();

    const std::size_t after = find("zebra").size();
    const VirtualMachine& message = wait(after);
    SCOPED_TRACE(message.screenText());
    EXPECT_EQ(cells(message, 9, 8, 11), " Not found ");
    // The next key takes the message away and then moves the bar.
    const VirtualMachine& down = wait(after + 1);
    EXPECT_EQ(cells(down, 9, 8, 11), std::string(11, static_cast<char>(kHorizontal)));
    EXPECT_EQ(down.attrAt(10, 6), 0x1E) << down.screenText();
}

// Enter on a result that is a menu opens that menu.
TEST_F(ViewerScenario, AResultThatIsAMenuOpensIt) {
    write(orchard());
    const Keys script = find("deep") + Keys{KEY_ENTER};
    for (KeyCode k : script) vm.pressKeyCode(k);
    keys({KEY_ESC, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& s = wait(find("deep").size() + 1);
    EXPECT_NE(s.screenText().find("Deep"), std::string::npos);
    EXPECT_NE(s.screenText().find("Needle work"), std::string::npos) << s.screenText();
}

// --- Menu keys -------------------------------------------------------------------------------

// A letter moves the bar to the next title that starts with it, round to the top, ignoring
// case (national letters too); Q does the same, q leaves the menu.
TEST_F(ViewerScenario, ALetterMovesTheBarToTheNextTitleWithIt) {
    HelpBlockSource s;
    s.title = "Letters";
    s.topics = {{"Alpha", "a\n"}, {"beta", "b\n"}, {"Bravo", "c\n"}, {"Quince", "d\n"},
                {"\x84pfel", "e\n"}};
    write(s);
    keys({'b', 'B', 'b', 'Q', 0x8E, 'z', KEY_LOWER_Q});
    run();

    // Items on rows 5 to 9 from column 10; the bar is the highlighted row.
    auto bar = [](const VirtualMachine& m) {
        for (int r = 5; r <= 9; ++r) {
            if (m.attrAt(10, r) == 0x1E) return r - 5;
        }
        return -1;
    };
    const int expected[] = {0, 1, 2, 1, 3, 4, 4};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(bar(wait(i)), expected[i]) << "before key " << i;
    EXPECT_EQ(vm.waits.size(), 7u) << "q ended the program";
}

// --- The counter ---------------------------------------------------------------------------

// A shorter counter leaves no characters of a longer one behind: the frame line comes back.
TEST_F(ViewerScenario, AShorterCounterLeavesTheFrameLineWhole) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += "x\n";
    HelpBlockSource s;
    s.title = "Counter";
    s.topics = {{"Sample", numberedText(21, 45)}, {"Long", text}};
    write(s);
    keys({KEY_ENTER});
    repeat(KEY_DOWN, 9);
    keys({KEY_UP, KEY_ESC, KEY_DOWN, KEY_ENTER, KEY_CTRL_PGDN, KEY_CTRL_PGUP, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& nine = wait(11);
    EXPECT_EQ(cells(nine, 46, 22, 18), " Line 9 of 22 \xC4\xC4\xC4\xD9") << nine.screenText();
    const VirtualMachine& one = wait(16);
    EXPECT_EQ(cells(one, 42, 22, 20), " Line 1 of 1201 \xC4\xC4\xC4\xD9") << one.screenText();
}

// In a window too narrow for the key reminder and the counter, the reminder is cut before the
// counter, which stays whole.
TEST_F(ViewerScenario, ANarrowWindowCutsTheReminderBeforeTheCounter) {
    HelpBlockSource narrow;
    narrow.title = "Narrow";
    narrow.topics = {{"Sample", numberedText(1, 10)}};
    write(narrow);
    keys({KEY_ENTER, KEY_ESC, KEY_ESC});
    run();

    // 25 columns at column 33, rows 10 to 13; the counter from window column 7.
    const VirtualMachine& s = wait(1);
    SCOPED_TRACE(s.screenText());
    EXPECT_EQ(cells(s, 33, 13, 25),
              "\xC0\xC4\x18\x19 Pg Line 1 of 2 \xC4\xC4\xC4\xC4\xD9");
}

}  // namespace
