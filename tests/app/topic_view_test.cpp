#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/app/viewer_scenario.h"

namespace {

using namespace scenario;

// A help file whose root menu holds one topic, "Sample", with the given text.
HelpBlockSource oneTopic(const std::string& text, uint16_t frameAttr = 0, uint16_t textAttr = 0) {
    HelpBlockSource s;
    s.title = "Viewer";
    s.topics = {{"Sample", text, 0, 0, frameAttr, textAttr}};
    return s;
}

struct WindowCase {
    const char* name;
    std::string text;
    bool patchWidth;
    int16_t textWidth;
    int column, row, width, height;  // the frame, 0-based
    int counterColumn;
    const char* counter;
    int lastRow;  // a row of the text area and the text it shows
    const char* lastText;
};

class ViewerWindow : public ViewerScenario, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ViewerWindow, IsSizedAndCentredFromTheText) {
    const WindowCase& c = GetParam();
    Bytes block = build(oneTopic(c.text));
    if (c.patchWidth) put16(block, recordAt(0) + kTextWidthField, static_cast<uint16_t>(c.textWidth));
    writeBlock(block);
    keys({KEY_ENTER, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& shown = wait(1);
    SCOPED_TRACE(shown.screenText());
    ASSERT_TRUE(frameAt(shown, c.column, c.row, c.width, c.height));
    const int bottom = c.row + c.height - 1;
    EXPECT_EQ(cells(shown, c.column + (c.width - 8) / 2, c.row, 8), " Sample ");
    EXPECT_EQ(cells(shown, c.column + 2, bottom, 2), "\x18\x19");
    EXPECT_EQ(cells(shown, c.counterColumn, bottom, static_cast<int>(std::strlen(c.counter))),
              c.counter);
    EXPECT_EQ(cells(shown, c.column + 2, c.row + 1, 7), "Line 01");
    EXPECT_EQ(cells(shown, c.column + 2, c.lastRow, 7), c.lastText);
    // The cursor stands at the start of the text.
    EXPECT_EQ(shown.cursorColumn(), c.column + 2);
    EXPECT_EQ(shown.cursorRow(), c.row + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ViewerWindow,
    ::testing::Values(
        // 13 lines at width 45: 49 x 15 at column 16, row 6; the counter from window column 31.
        WindowCase{"TwelveLineFeeds", numberedText(12, 45), false, 0, 15, 5, 49, 15, 46,
                   " Line 1 of 13 ", 17, "Line 12"},
        // 21 lines: the full height, 20 of them shown.
        WindowCase{"TwentyLineFeeds", numberedText(20, 45), false, 0, 15, 1, 49, 22, 46,
                   " Line 1 of 21 ", 21, "Line 20"},
        // Width 75: the full 77 columns at column 1; its 74-character line fills the area.
        WindowCase{"FullWidth", numberedText(1, 75), false, 0, 0, 10, 77, 4, 59,
                   " Line 1 of 2 ", 11, "Line 01"},
        // Width 10: widened to 25 at column 34, the column worked out for 14.
        WindowCase{"Narrow", numberedText(1, 10), false, 0, 33, 10, 25, 4, 40, " Line 1 of 2 ", 11,
                   "Line 01"},
        // A negative width is taken like a wide one.
        WindowCase{"NegativeWidth", numberedText(1, 10), true, -3, 0, 10, 77, 4, 59,
                   " Line 1 of 2 ", 11, "Line 01"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerScenario, TheFullWidthAreaShowsSeventyFourColumns) {
    write(oneTopic(numberedText(1, 80)));
    keys({KEY_ENTER, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& shown = wait(1);
    EXPECT_EQ(shown.charAt(75, 11), '.');
    EXPECT_EQ(shown.charAt(76, 11), kVertical) << shown.screenText();
}

// The counter of a topic of 1,000 lines or more starts two columns further left, so that its
// longest text still ends inside the frame.
TEST_F(ViewerScenario, ALongCounterIsNeverCut) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += "x\n";
    write(oneTopic(text));
    keys({KEY_ENTER, KEY_CTRL_PGDN, KEY_ESC, KEY_ESC});
    run();

    // A 25-column window at column 38; the counter at window column 5 instead of 7.
    EXPECT_EQ(cells(wait(1), 42, 22, 16), " Line 1 of 1201 ");
    EXPECT_EQ(cells(wait(2), 42, 22, 19), " Line 1201 of 1201 ") << wait(2).screenText();
    EXPECT_EQ(wait(2).charAt(61, 22), kBottomRight);
}

struct ScrollMoment {
    std::size_t wait;
    const char* topRow;
    const char* counter;
};

// Ctrl-Z lifts the text until its last text line is on the top row; Ctrl-W lowers it again until
// the first line is on top. A window of 5 lines (L1 to L4 and the empty last line), 25 x 7 at
// column 37, row 10.
TEST_F(ViewerScenario, CtrlZAndCtrlWScrollTheTextByOneLine) {
    write(oneTopic("L1\nL2\nL3\nL4\n"));
    keys({KEY_ENTER, KEY_CTRL_W});
    repeat(KEY_CTRL_Z, 4);
    repeat(KEY_CTRL_W, 5);
    keys({KEY_ESC, KEY_ESC});
    run();

    ASSERT_TRUE(frameAt(wait(1), 36, 9, 25, 7));
    for (const ScrollMoment& m :
         {ScrollMoment{1, "L1", " Line 1 of 5 "}, ScrollMoment{2, "L1", " Line 1 of 5 "},
          ScrollMoment{3, "L2", " Line 2 of 5 "}, ScrollMoment{4, "L3", " Line 3 of 5 "},
          ScrollMoment{5, "L4", " Line 4 of 5 "}, ScrollMoment{6, "L4", " Line 4 of 5 "},
          ScrollMoment{7, "L3", " Line 4 of 5 "}, ScrollMoment{8, "L2", " Line 4 of 5 "},
          ScrollMoment{9, "L1", " Line 4 of 5 "}, ScrollMoment{11, "L1", " Line 4 of 5 "}}) {
        SCOPED_TRACE("before key " + std::to_string(m.wait) + "\n" + wait(m.wait).screenText());
        EXPECT_EQ(cells(wait(m.wait), 38, 10, 2), m.topRow);
        EXPECT_EQ(cells(wait(m.wait), 43, 15, 13), m.counter);
    }
    // Ctrl-W with the first line on top, and Ctrl-Z with the last text line on top, change
    // nothing on the screen.
    EXPECT_EQ(wait(2).screenCells(), wait(1).screenCells());
    EXPECT_EQ(wait(6).screenCells(), wait(5).screenCells());
    EXPECT_EQ(wait(11).screenCells(), wait(10).screenCells());
    // Lifted to the top, the last text line has the empty line and blank rows beneath it.
    EXPECT_EQ(cells(wait(5), 38, 11, 2), "  ");
    // The cursor stays on its line: L4, on the fourth row once L1 is back on top.
    EXPECT_EQ(wait(9).cursorRow(), 13);
}

// Ctrl-W with the cursor on the bottom row makes the line above current: the text moves down
// one row, the bottom row shows that line from the line buffer, and the cursor column is cut to
// its length. End and Home move the cursor along the line.
TEST_F(ViewerScenario, CtrlWOnTheBottomRowMovesTheCursorToTheLineAbove) {
    // 41 lines; line 26 is the longest (32 characters): a 37-column window at column 22 showing
    // 20 lines, text from screen column 24, rows 3 to 22.
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += "Line " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        text += i == 26 ? " is the longest line here\n" : "\n";
    }
    write(oneTopic(text));
    keys({KEY_ENTER});
    repeat(KEY_DOWN, 25);
    keys({KEY_END, KEY_CTRL_W, KEY_HOME, KEY_ESC, KEY_ESC});
    run();

    constexpr int kText = 23, kTop = 2, kBottom = 21, kCounter = 40;
    const VirtualMachine& before = wait(26);
    SCOPED_TRACE(before.screenText());
    ASSERT_TRUE(frameAt(before, 21, 1, 37, 22));
    EXPECT_EQ(cells(before, kText, kTop, 7), "Line 07");
    EXPECT_EQ(cells(before, kText, kBottom, 10), "Line 26 is");
    EXPECT_EQ(cells(before, kCounter, 22, 15), " Line 26 of 41 ");
    EXPECT_EQ(wait(27).cursorColumn(), kText + 32) << "End: after the last character";

    const VirtualMachine& after = wait(28);
    SCOPED_TRACE(after.screenText());
    EXPECT_EQ(cells(after, kText, kTop, 7), "Line 06");
    EXPECT_EQ(cells(after, kText, kBottom - 1, 7), "Line 24");
    EXPECT_EQ(cells(after, kText, kBottom, 32), "Line 25" + std::string(25, ' '));
    EXPECT_EQ(cells(after, kCounter, 22, 15), " Line 25 of 41 ");
    EXPECT_EQ(after.cursorColumn(), kText + 7);
    EXPECT_EQ(after.cursorRow(), kBottom);

    EXPECT_EQ(wait(29).cursorColumn(), kText) << "Home";
    EXPECT_EQ(wait(29).cursorRow(), kBottom);
}

TEST_F(ViewerScenario, PagingRunsToTheEndAndBack) {
    // 51 lines in a 25-column window of the full height: text rows 2 to 21 from column 36.
    write(oneTopic(numberedText(50, 8)));
    keys({KEY_ENTER, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_CTRL_PGUP, KEY_CTRL_PGDN, KEY_PGUP, KEY_UP,
          KEY_ESC, KEY_ESC});
    run();

    for (const ScrollMoment& m :
         {ScrollMoment{1, "Line 01", " Line 1 of 51 "}, ScrollMoment{2, "Line 01", " Line 20 of 51 "},
          ScrollMoment{3, "Line 20", " Line 39 of 51 "}, ScrollMoment{4, "Line 32", " Line 51 of 51 "},
          ScrollMoment{5, "Line 01", " Line 1 of 51 "}, ScrollMoment{6, "Line 32", " Line 51 of 51 "},
          ScrollMoment{7, "Line 32", " Line 32 of 51 "},
          ScrollMoment{8, "Line 31", " Line 31 of 51 "}}) {
        SCOPED_TRACE("before key " + std::to_string(m.wait) + "\n" + wait(m.wait).screenText());
        EXPECT_EQ(cells(wait(m.wait), 36, 2, 7), m.topRow);
        EXPECT_EQ(cells(wait(m.wait), 41, 22, static_cast<int>(std::strlen(m.counter))), m.counter);
    }
}

struct OverrideCase {
    const char* name;
    uint16_t frameOverride, textOverride;
    uint8_t frameAttr, textAttr, reminderAttr, reminderBright;
};

class ViewerColours : public ViewerScenario, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(ViewerColours, FollowTheRecordsOverrides) {
    const OverrideCase& c = GetParam();
    write(oneTopic(numberedText(12, 45), c.frameOverride, c.textOverride));
    keys({KEY_ENTER, KEY_ESC, KEY_ESC});
    run();

    // Find the window by its title: it is not at its usual place when the override asks for
    // the cursor position.
    const VirtualMachine& shown = wait(1);
    SCOPED_TRACE(shown.screenText());
    int row = -1, title = -1;
    for (int r = 0; r < 25 && row < 0; ++r) {
        for (int col = 0; col + 10 <= 80; ++col) {
            if (cells(shown, col, r, 10) == "\xC4 Sample \xC4") row = r, title = col + 1;
        }
    }
    ASSERT_GE(row, 0);
    int left = title, right = title;
    while (left > 0 && shown.charAt(left, row) != kTopLeft) --left;
    while (right < 79 && shown.charAt(right, row) != kTopRight) ++right;
    ASSERT_TRUE(frameAt(shown, left, row, 49, 15));
    EXPECT_EQ(title, left + (49 - 8) / 2) << "the title stands centred";

    EXPECT_EQ(shown.attrAt(left, row), c.frameAttr);
    EXPECT_EQ(shown.attrAt(title + 1, row), c.frameAttr);
    EXPECT_EQ(shown.attrAt(left + 1, row + 1), c.textAttr) << "interior";
    EXPECT_EQ(shown.attrAt(left + 2, row + 1), c.textAttr) << "text";
    // The key reminder: its P bright.
    const int bottom = row + 14;
    EXPECT_EQ(cells(shown, left + 2, bottom, 13), "\x18\x19 PgUp/Dn: P");
    EXPECT_EQ(shown.attrAt(left + 13, bottom), c.reminderAttr);
    EXPECT_EQ(shown.attrAt(left + 14, bottom), c.reminderBright);
}

INSTANTIATE_TEST_SUITE_P(
    Overrides, ViewerColours,
    ::testing::Values(OverrideCase{"Default", 0, 0, 0x1E, 0x17, 0x17, 0x1F},
                      OverrideCase{"Text4F", 0, 0x4F, 0x1E, 0x4F, 0x47, 0x4F},
                      OverrideCase{"Frame70", 0x0070, 0, 0x70, 0x17, 0x17, 0x1F},
                      // Only the low byte is an attribute: 0 there changes nothing.
                      OverrideCase{"TextLowByteZero", 0, 0x0100, 0x1E, 0x17, 0x17, 0x1F},
                      // The window opens at the cursor, the title stays centred.
                      OverrideCase{"FrameAtCursor", 0x0270, 0, 0x70, 0x17, 0x17, 0x1F}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerScenario, EnterCtrlEnterAndEscReturnToTheSameItem) {
    HelpBlockSource s;
    s.title = "Leave";
    s.topics = {{"Topic 1", "One\n"}, {"Topic 2", "Two\nlines\n"}, {"Topic 3", "Three\n"}};
    write(s);
    keys({KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER, KEY_ENTER, KEY_ESC});
    run();

    EXPECT_EQ(wait(1).attrAt(10, 6), 0x1E) << "the second item highlighted";
    EXPECT_NE(wait(2).rowText(10).find(" Topic 2 "), std::string::npos) << wait(2).screenText();
    for (std::size_t menu : {3u, 5u, 7u}) {
        EXPECT_EQ(wait(menu).screenCells(), wait(1).screenCells()) << "before key " << menu;
    }
    // Each opening starts again on the first line.
    EXPECT_EQ(wait(4).screenCells(), wait(2).screenCells());
    EXPECT_EQ(wait(6).screenCells(), wait(2).screenCells());
}

TEST_F(ViewerScenario, PPrintsTheTopicAndTheViewerCarriesOn) {
    write(oneTopic(numberedText(5, 20)));
    // p with Esc at the prompt prints nothing; P with any key prints.
    keys({KEY_ENTER, KEY_DOWN, KEY_LOWER_P, KEY_ESC, KEY_UPPER_P, KEY_ENTER, KEY_DOWN, KEY_ESC,
          KEY_ESC});
    run();

    EXPECT_NE(wait(3).screenText().find("Ready printer and press a key (ESC to cancel)"),
              std::string::npos)
        << wait(3).screenText();
    EXPECT_EQ(wait(4).screenCells(), wait(2).screenCells());
    EXPECT_EQ(wait(6).screenCells(), wait(2).screenCells()) << wait(6).screenText();
    EXPECT_EQ(wait(6).cursorRow(), wait(2).cursorRow());
    EXPECT_EQ(cells(wait(7), 35, 15, 13), " Line 3 of 6 ") << wait(7).screenText();

    const std::string printed = vm.printedText(0);
    for (const char* line : {"Line 01...", "Line 02", "Line 05"}) {
        const auto at = printed.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(printed.find(line, at + 1), std::string::npos) << "printed once: " << line;
    }
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), '\f');
}

// Without memory for the lines of its text (the line buffer, or the first line) a topic does
// not open: no window, no key read.
TEST_F(ViewerScenario, WithoutMemoryForItsLinesATopicDoesNotOpen) {
    scrInit();
    const std::vector<uint8_t> before = vm.screenCells();
    TopicRecord record{};
    record.textWidth = 10;
    std::strcpy(record.title, "T");
    for (long allocations : {0L, 1L}) {
        TextView view = textViewTemplate;
        view.source = "abc\n";
        heapFailAfter(allocations);
        EXPECT_EQ(topicView(&view, &record), 0);
        heapFailAfter(-1);
        EXPECT_EQ(currentWindow->below, nullptr) << "a window stayed open";
        EXPECT_EQ(vm.keyWaits(), 0);
        EXPECT_EQ(vm.screenCells(), before);
    }
}

}  // namespace

// Ctrl-Home, Ctrl-End, Ctrl-Up and Ctrl-Down stand in for Ctrl-PgUp, Ctrl-PgDn, Ctrl-W and
// Ctrl-Z (a browser keeps those for its tabs): the same keys with the stand-ins show the same
// screens at every wait.
TEST_F(ViewerScenario, StandInKeysDoWhatTheKeysTheyStandForDo) {
    write(oneTopic(numberedText(40, 45)));
    const auto screens = [this](std::initializer_list<KeyCode> moves) {
        vm.waits.clear();
        keys({KEY_ENTER});
        keys(moves);
        keys({KEY_ESC, KEY_ESC});
        run();
        std::vector<std::vector<uint8_t>> shown;
        for (const VirtualMachine& w : vm.waits) shown.push_back(w.screenCells());
        return shown;
    };
    const auto specified = screens({KEY_CTRL_PGDN, KEY_CTRL_W, KEY_CTRL_W, KEY_CTRL_PGUP,
                                    KEY_CTRL_Z, KEY_CTRL_Z, KEY_CTRL_W});
    const auto standIns = screens({KEY_CTRL_END, KEY_CTRL_UP, KEY_CTRL_UP, KEY_CTRL_HOME,
                                   KEY_CTRL_DOWN, KEY_CTRL_DOWN, KEY_CTRL_UP});
    ASSERT_EQ(specified.size(), 10u);
    ASSERT_EQ(standIns.size(), specified.size());
    for (std::size_t i = 0; i < specified.size(); ++i) {
        EXPECT_EQ(standIns[i], specified[i]) << "before key " << i;
    }
    // The moves did move: the last line's screen differs from the first line's.
    EXPECT_NE(specified[2], specified[1]);
}
