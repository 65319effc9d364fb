#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_machine.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace {

class TextOutputTest : public ScreenTest {
  protected:
    TextOutputTest() { scrInit(); }
};

TEST_F(TextOutputTest, MarkupBytesChangeTheAttributeAndTakeNoCell) {
    struct Case {
        const char* name;
        std::string text;
        uint8_t start;
        std::string shown;
        std::vector<uint8_t> attrs;
    } cases[] = {
        {"intensity toggles",
         "\x01"
         "A\x01"
         "B",
         0x07,
         "AB",
         {0x0F, 0x07}},
        {"swap keeps blink and intensity",
         "\x02"
         "A\x02"
         "B",
         0x9E,
         "AB",
         {0xE9, 0x9E}},
        {"colour escape 0x41",
         "\x03\x41"
         "A",
         0x7F,
         "A",
         {0x71}},
        {"colour escape 0x5A",
         "\x03\x5A"
         "A",
         0x7F,
         "A",
         {0x7A}},
        {"colour escape below 0x40 does nothing",
         "\x03\x35"
         "A",
         0x7F,
         "A",
         {0x7F}},
        {"0x40 undoes every change",
         "\x01\x02"
         "A\x03\x40"
         "B",
         0x1E,
         "AB",
         {0x61, 0x1E}},
        {"escape with 0 ends the string",
         std::string("A\x03\x00"
                     "B",
                     4),
         0x07,
         "A",
         {0x07}},
        {"byte 4 is a visible character",
         "\x04"
         "A",
         0x07,
         "\x04"
         "A",
         {0x07, 0x07}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrFillRun('.', 0x07, 0, 4, 80);
        currentTextAttr = c.start;
        scrWriteMarkup(1, 5, c.text.c_str(), 0);
        EXPECT_EQ(chars(0, 4, int(c.shown.size()) + 1), c.shown + ".");
        for (size_t i = 0; i < c.attrs.size(); ++i)
            EXPECT_EQ(vm.attrAt(int(i), 4), c.attrs[i]) << "cell " << i;
        EXPECT_EQ(vm.cursorColumn(), int(c.shown.size()));
        EXPECT_EQ(currentTextAttr, c.start);  // the writer never changes the last-write attribute
    }
}

TEST_F(TextOutputTest, WriterLeavesTheCursorAfterTheLastCellAndStopsAtItsLimit) {
    struct {
        int16_t column;
        int16_t row;
        const char* text;
        int16_t limit;
        int written;
    } cases[] = {
        {10, 5, "abc", 80, 3},
        {10, 5, "", 80, 0},
        {10, 5, "\x01\x02\x03\x41", 80, 0},  // only markup: nothing written, cursor stays
        {10, 5, "abcdefgh", 15, 5},
        {10, 5, "ab\x01\x01", 12, 2},  // markup behind the last allowed cell is not read
        {10, 5, "abcdefgh", 10, 8},    // a limit at or before the start does not limit
        {10, 5, "abcdefgh", 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        scrFillRun('.', 0x07, 0, 4, 80);
        scrWriteMarkup(c.column, c.row, c.text, c.limit);
        EXPECT_EQ(scrWhereX(), c.column + c.written);
        EXPECT_EQ(scrWhereY(), c.row);
        EXPECT_EQ(vm.charAt(c.column - 1 + c.written, 4), '.');
        if (c.written > 0) {
            EXPECT_NE(vm.charAt(c.column - 2 + c.written, 4), '.');
        }
    }
}

TEST_F(TextOutputTest, MarkupLengthCountsVisibleBytes) {
    struct {
        std::string text;
        int length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\x01"
         "a\x02"
         "b",
         2},
        {"\x03\x41"
         "xy",
         2},
        {"\x04\x41"
         "xy",
         2},            // byte 4 takes its next byte like byte 3
        {"ab\x03", 2},  // a markup byte at the end takes nothing past the terminator
        {"\x05\xFF", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(scrMarkupLength(c.text.c_str()), c.length) << c.text;
}

TEST_F(TextOutputTest, PutsMapsTheWordAndZeroKeepsThePreviousAttribute) {
    currentWindow->attr = 0x17;
    winPuts(1, 1, 0x0E, "ab");
    EXPECT_EQ(currentTextAttr, 0x1E);
    EXPECT_EQ(vm.attrAt(0, 0), 0x1E);
    winPuts(1, 2, 0, "cd");
    EXPECT_EQ(vm.attrAt(0, 1), 0x1E);
    EXPECT_EQ(chars(0, 1, 2), "cd");
}

TEST_F(TextOutputTest, AlignmentCentresOnTheWindowAndRightAlignsOnItsLastInteriorColumn) {
    // At root level the right-aligned text ends on column 78; 79 and 80 stay as they were.
    scrFillRun('.', 0x07, 0, 2, 80);
    winPuts(50, 3, ATTR_RIGHT, "0123456789");
    EXPECT_EQ(chars(67, 2, 13), ".0123456789..");

    // Window 50 wide whose interior starts at screen column 16 (0-based).
    ASSERT_EQ(winOpenFull(16, 5, 50, 8, WIN_NO_ANIMATION | 7, 7, ' '), 1);
    ASSERT_EQ(currentWindow->left, 16);
    winPuts(7, 2, ATTR_CENTRE,
            "\x01"
            "abcde\x01"
            "fghij");
    EXPECT_EQ(chars(35, 6, 10), "abcdefghij");  // 1-based column 36
    EXPECT_EQ(vm.charAt(34, 6), ' ');
    winPuts(7, 3, ATTR_RIGHT, "xyz");
    EXPECT_EQ(chars(61, 7, 4), "xyz\xB3");            // ends on the last interior column
    winPuts(3, 4, ATTR_RIGHT | ATTR_CENTRE, "both");  // both bits: placed at x
    EXPECT_EQ(chars(18, 8, 4), "both");
}

TEST_F(TextOutputTest, WindowTextStopsBeforeTheRightFrameEdge) {
    ASSERT_EQ(winOpenFull(1, 1, 40, 10, WIN_NO_ANIMATION | 7, 7, ' '), 1);
    winPuts(1, 1, 7, std::string(50, 'x').c_str());
    EXPECT_EQ(chars(1, 1, 38), std::string(38, 'x'));
    EXPECT_EQ(vm.charAt(39, 1), 0xB3);
    EXPECT_EQ(vm.cursorColumn(), 39);

    winPutsWidth(1, 2, 7, "abcdefghijklmnopqrst", 5);
    EXPECT_EQ(chars(1, 2, 6), "abcde ");
    EXPECT_EQ(vm.cursorColumn(), 6);
    winPutsWidth(1, 3, 7, std::string(45, 'w').c_str(),
                 0);  // no width: not even the frame stops it
    EXPECT_EQ(chars(1, 3, 45), std::string(45, 'w'));
}

TEST_F(TextOutputTest, FreeMarginLetsTextRunToColumnSeventyNine) {
    ASSERT_EQ(winOpenFull(1, 1, 40, 10, WIN_NO_ANIMATION | WIN_FREE_MARGIN | 7, 7, ' '), 1);
    EXPECT_EQ(currentWindow->textLimit, 80);
    winPuts(1, 1, 7, std::string(100, 'x').c_str());
    EXPECT_EQ(chars(1, 1, 79), std::string(78, 'x') + " ");
}

TEST_F(TextOutputTest, PrintfFormatsAndCutsAtItsBuffer) {
    winPrintf(1, 1, 7, " Line %d of %d ", 3, 120);
    EXPECT_EQ(chars(0, 0, 18), " Line 3 of 120    ");
    winPrintf(1, 2, 7, "%s", std::string(200, 'y').c_str());
    EXPECT_EQ(chars(0, 1, 80), std::string(79, 'y') + " ");
}

TEST_F(TextOutputTest, BlankIsClippedToTheInteriorOrTheScreen) {
    paintPattern();
    // Root level: a run from column 71 ends at column 80.
    std::string nextRow = chars(0, 1, 80);
    winBlank(71, 1, 20);
    EXPECT_EQ(chars(70, 0, 10), std::string(10, ' '));
    EXPECT_NE(vm.charAt(69, 0), ' ');
    EXPECT_EQ(chars(0, 1, 80), nextRow);

    ASSERT_EQ(winOpenFull(1, 5, 40, 8, WIN_NO_ANIMATION | 7, 0x17, 0xB1), 1);
    struct {
        int16_t x;
        int16_t count;
        int first;  // 0-based screen columns blanked, or none when first > last
        int last;
    } cases[] = {{1, 200, 1, 38}, {39, 5, 1, 0}, {5, 3, 5, 7}, {1, 0, 1, 0}, {3, -4, 1, 0}};
    for (const auto& c : cases) {
        winFillRows(0, 1, 38, 1, 0x07, '.');
        winBlank(c.x, 2, c.count);
        for (int col = 0; col < 40; ++col) {
            bool blank = col >= c.first && col <= c.last;
            EXPECT_EQ(vm.charAt(col, 6), blank ? 0xB1 : (col == 0 || col == 39 ? 0xB3 : '.'))
                << "x " << c.x << " count " << c.count << " column " << col;
            if (blank) {
                EXPECT_EQ(vm.attrAt(col, 6), 0x17);
            }
        }
    }
}

TEST_F(TextOutputTest, FillsUseTheirOwnPositionsAndAttributeRules) {
    ASSERT_EQ(winOpenFull(11, 6, 20, 8, WIN_NO_ANIMATION | 7, 0x10, ' '), 1);
    // winFill: 1-based window position; own background has no effect after the double mapping.
    winFill(1, 1, 3, 'f', 0x0E | ATTR_OWN_BACKGROUND);
    EXPECT_EQ(chars(11, 6, 4), "fff ");
    EXPECT_EQ(vm.attrAt(11, 6), 0x1E);
    // winFillRows: 0-based window position, unmapped.
    winFillRows(1, 1, 2, 2, 0x0E, 'r');
    EXPECT_EQ(chars(12, 7, 3), "rr ");
    EXPECT_EQ(chars(12, 8, 3), "rr ");
    EXPECT_EQ(vm.attrAt(12, 8), 0x0E);
    // scrFill: 0-based screen position, mapped once.
    scrFill(0, 0, 2, 's', 0x0E | ATTR_OWN_BACKGROUND);
    EXPECT_EQ(vm.attrAt(1, 0), 0x0E);
    // Interior attribute 0 is read as 7.
    currentWindow->attr = 0;
    winBlankRun(0, 1, 2);
    EXPECT_EQ(vm.attrAt(1, 1), 0x07);
}

TEST_F(TextOutputTest, TitleReplacesTheEarlierOneAndALongTitleIsCutAtTheFrame) {
    ASSERT_EQ(winOpenFull(11, 3, 20, 6, WIN_NO_ANIMATION | 0x0E, 0x10, ' '), 1);
    winTitle(" Long first title ");
    winTitle(" Two ");
    const std::string top = chars(10, 2, 20);
    EXPECT_EQ(top, "\xD5\xCD\xCD\xCD\xCD\xCD\xCD Two \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8");
    EXPECT_EQ(vm.attrAt(18, 2), 0x1F);  // bright, on the window's background
    EXPECT_EQ(vm.attrAt(12, 2), 0x1E);  // the frame in its own mapped attribute

    winTitle("0123456789012345678901234567890");  // 31 cells in a window 20 wide
    // Centred on the outer width it starts 6 columns left of the interior (column 5, 0-based)
    // and stops before the right frame edge.
    EXPECT_EQ(chars(5, 2, 25), "012345678901234567890123\xB8");
    EXPECT_EQ(vm.charAt(4, 2), ' ');
}

TEST_F(TextOutputTest, TitleAtRootLevelFillsTheTopLineInReverse) {
    winTitle("Help");
    EXPECT_EQ(chars(0, 0, 80), std::string(37, ' ') + "Help" + std::string(39, ' '));
    EXPECT_EQ(vm.attrAt(0, 0), 0x70);
    EXPECT_EQ(vm.attrAt(79, 0), 0x70);
    EXPECT_EQ(vm.attrAt(37, 0), 0x70);
}

TEST_F(TextOutputTest, ClearAndCursorOperations) {
    paintPattern();
    currentWindow->attr = 0x1E;
    scrGotoXY(10, 12);
    EXPECT_EQ(vm.cursorColumn(), 9);
    EXPECT_EQ(vm.cursorRow(), 11);
    EXPECT_EQ(scrWhereX(), 10);
    EXPECT_EQ(scrWhereY(), 12);
    scrClear();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(chars(0, r, 80), std::string(80, ' ')) << r;
    EXPECT_EQ(vm.attrAt(79, 24), 0x1E);
    EXPECT_EQ(scrWhereX(), 1);
    EXPECT_EQ(scrWhereY(), 1);

    ASSERT_EQ(winOpenFull(5, 5, 10, 5, WIN_NO_ANIMATION, 7, ' '), 1);
    winGotoXY(1, 1);
    EXPECT_EQ(vm.cursorColumn(), 5);
    EXPECT_EQ(vm.cursorRow(), 5);

    const uint16_t shape = vm.cursorShape();
    scrShowCursor(0);
    EXPECT_EQ(vm.cursorShape(), kCursorHidden);
    scrShowCursor(1);
    EXPECT_EQ(vm.cursorShape(), shape);
}

// Cells that fall outside the video memory are dropped; everything inside is written.
TEST_F(TextOutputTest, WritesOutsideVideoMemoryAreDropped) {
    const int cells = int(kVideoMemoryBytes / 2);
    struct Case {
        const char* name;
        void (*write)();
        int firstCell;  // cells expected written, as video-memory cell numbers
        int lastCell;
    } cases[] = {
        {"run before the start", [] { scrFillRun('z', 0x4F, -5, 0, 10); }, 0, 4},
        {"cell on a negative row", [] { scrPutCell(3, -1, 0x4F, 'z'); }, 0, -1},
        {"run past the end", [] { scrFillRun('z', 0x4F, 60, 204, 30); }, 204 * 80 + 60, cells - 1},
        {"run far past the end", [] { scrFillRun('z', 0x4F, 0, 30000, 32767); }, 0, -1},
        {"block larger than memory", [] { scrFillBlock(-3, 200, 32767, 32767, 'z'); }, 200 * 80 - 3,
         cells - 1},
        {"unlimited string past the end", [] { scrWriteMarkup(61, 205, "zzzzzzzz", 0); },
         204 * 80 + 60, cells - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrReset();
        scrInit();
        const std::vector<uint8_t> before = memory();
        c.write();
        const std::vector<uint8_t> after = memory();
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < cells; ++i) {
            bool inRun = i >= c.firstCell && i <= c.lastCell;
            if (inRun) {
                ASSERT_EQ(after[2 * i], 'z') << "cell " << i;
            } else {
                ASSERT_EQ(after[2 * i], before[2 * i]) << "cell " << i;
            }
        }
    }

    // A frame larger than the whole memory: its top edge (row -1) runs on into row 0, and the
    // left edge of row 1 (cell 79) is drawn after the edges.
    scrDrawFrame(-1, -1, 300, 300, 0x4F);
    EXPECT_EQ(vm.charAt(0, 0), 0xCD);
    EXPECT_EQ(vm.charAt(79, 0), 0xB3);
}

}  // namespace
