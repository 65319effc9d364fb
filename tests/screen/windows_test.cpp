/*
 * Tests the window stack: where a window is placed, how its frame, shadow and title are drawn, and
 * whether closing puts video memory and the cursor back. Each test opens windows with winOpenFull
 * or winOpenSpec, reads cells through the virtual machine, closes with winClose or winCloseAll,
 * and compares memory with a snapshot taken before. heapFailAfter sets which allocation fails: the
 * window record is the first, the save buffer the second, and zoom buffers come after. The fixture
 * sets a short animation delay, so animated opens run without a long calibration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace {

// The low byte is the frame attribute: in FrameStylesAndTheFrameAttribute a low byte of 0x0E gives
// frame cells of 0x1E.
constexpr uint16_t kPlain = WIN_NO_ANIMATION | 0x07;

class WindowTest : public ScreenTest {
  protected:
    // Delay 3 instead of the value scrInit leaves, so zooming and exploding opens in these tests
    // pause only briefly.
    WindowTest() { initWithDelay(3); }

    // 1-based screen column and row of the open top window's frame corner.
    static int frameColumn() { return currentWindow->left; }
    static int frameRow() { return currentWindow->top; }
};

// Traced cases: a 40-wide window asked at column 45 lands at column 40, so its text limit is 40 +
// 40 - 1 = 79. A 6-high window asked at row 22 lands at row 19. Centring 45x6 on the root gives
// column 17 and row 9. Centring 20x5 gives column 30 and row 10.
TEST_F(WindowTest, PlacementCentresClampsAndFollowsTheCursor) {
    struct Case {
        const char* name;
        int16_t column, row, width, height;
        uint16_t flags;
        int frameColumn, frameRow;  // 1-based, after opening
    } cases[] = {
        {"pushed left off the right edge", 45, 5, 40, 6, kPlain, 40, 5},
        {"pushed up off the bottom", 1, 22, 10, 6, kPlain, 1, 19},
        {"centred on the root", 70, 20, 45, 6, kPlain | WIN_CENTRED, 17, 9},
        {"larger than the screen", 5, 5, 100, 30, kPlain, 1, 1},
        {"before the screen", -7, 0, 10, 5, kPlain, 1, 1},
        {"at the cursor", 1, 1, 10, 5, kPlain | WIN_AT_CURSOR, 31, 5},
        {"centred wins over the cursor", 1, 1, 20, 5, kPlain | WIN_AT_CURSOR | WIN_CENTRED, 30, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same cursor, so the WIN_AT_CURSOR cases expect their frame at
        // column 31, row 5.
        scrGotoXY(31, 5);
        ASSERT_EQ(winOpenFull(c.column, c.row, c.width, c.height, c.flags, 7, ' '), 1);
        EXPECT_EQ(frameColumn(), c.frameColumn);
        EXPECT_EQ(frameRow(), c.frameRow);
        EXPECT_EQ(vm.charAt(c.frameColumn - 1, c.frameRow - 1), 0xD5);
        // The text limit is the frame's last column, 1-based.
        EXPECT_EQ(currentWindow->textLimit, c.frameColumn + c.width - 1);
        // Closing after each case means every case opens on the root, not on the window before it.
        winClose();
    }
}

// The lower frame spans columns 11 to 70 and rows 3 to 17. A 50x5 window centred on it starts at
// 11 + (60 - 50) / 2 = 16 and 3 + (15 - 5) / 2 = 8.
TEST_F(WindowTest, CentredOnTheWindowBelow) {
    ASSERT_EQ(winOpenFull(11, 3, 60, 15, kPlain, 7, ' '), 1);
    ASSERT_EQ(winOpenFull(1, 1, 50, 5, kPlain | WIN_CENTRED, 7, ' '), 1);
    EXPECT_EQ(frameColumn(), 16);  // frame on columns 16 to 65
    // Column 64 is 0-based, column 65 1-based: the top-right corner of a 50-wide frame from 16.
    EXPECT_EQ(vm.charAt(64, frameRow() - 1), 0xB8);
    EXPECT_EQ(frameRow(), 8);  // rows 8 to 12 inside a frame on rows 3 to 17
}

// The cursor from before the open is kept in the window record for winClose. The hardware cursor
// moves to 0-based (5, 4), the first interior cell of a frame at 1-based (5, 4).
TEST_F(WindowTest, CursorStandsOnTheFirstInteriorCellAfterOpening) {
    scrGotoXY(70, 20);
    ASSERT_EQ(winOpenFull(5, 4, 20, 6, kPlain, 7, ' '), 1);
    EXPECT_EQ(vm.cursorColumn(), 5);
    EXPECT_EQ(vm.cursorRow(), 4);
    EXPECT_EQ(currentWindow->savedCursorX, 70);
    EXPECT_EQ(currentWindow->savedCursorY, 20);
    winPuts(1, 1, 7, "here");
    EXPECT_EQ(chars(5, 4, 4), "here");
}

TEST_F(WindowTest, ShadowOnlyWhereItFitsOnTheScreen) {
    struct {
        int16_t column, row, height;
        bool shadow;
    } cases[] = {
        {2, 2, 6, true},
        {1, 2, 6, false},    // frame in screen column 0
        {10, 19, 6, false},  // bottom edge on row 24: the shadow row would be the last
        {10, 18, 6, true},   // bottom edge on row 23: shadow on row 24
    };
    for (const auto& c : cases) {
        paintPattern();
        const std::vector<uint8_t> before = memory();
        ASSERT_EQ(winOpenFull(c.column, c.row, 12, c.height, kPlain | WIN_SHADOW, 0x17, ' '), 1);
        EXPECT_EQ(currentWindow->hasShadow, c.shadow) << c.column << "," << c.row;
        // With row 2 and height 6, bottom is 1 + 5 = 6, so the shadow row is 0-based row 7.
        const int left = c.column - 1;  // 0-based frame corner
        const int bottom = c.row - 1 + c.height - 1;
        if (c.shadow) {
            // Left of the frame from its second row to the row below it; below the frame from
            // one column left of it to its second-last column.
            for (int r = c.row; r <= bottom + 1; ++r) {
                // paintPattern never writes a space, so a space here shows the shadow overwrote
                // the cell.
                EXPECT_EQ(vm.charAt(left - 1, r), ' ');
                EXPECT_EQ(vm.attrAt(left - 1, r), 0x07);
            }
            for (int col = left - 1; col <= left + 10; ++col)
                EXPECT_EQ(vm.attrAt(col, bottom + 1), 0x07);
            // Column left + 11 is the 12-wide frame's last column. The shadow row stops one short
            // of it, so this cell keeps its painted byte.
            EXPECT_EQ(vm.charAt(left + 11, bottom + 1),
                      before[2 * ((bottom + 1) * 80 + left + 11)]);
            // This is the frame's top row: the shadow column starts one row lower, so this cell
            // keeps its painted byte.
            EXPECT_EQ(vm.charAt(left - 1, c.row - 1), before[2 * ((c.row - 1) * 80 + left - 1)]);
        }
        winClose();
        // The whole of memory is compared, so the cells under the shadow must come back too.
        EXPECT_EQ(memory(), before);
    }
}

TEST_F(WindowTest, FrameStylesAndTheFrameAttribute) {
    // Each string lists the top-left corner, top edge, top-right corner, right edge, bottom-right
    // corner, bottom edge, bottom-left corner and left edge. They follow the order of the eight
    // reads below.
    const char* expected[] = {
        "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3", "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA",
        "\xDC\xDC\xDC\xDE\xDF\xDF\xDF\xDD", "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3",
        "\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA"};
    for (int style = 0; style < 5; ++style) {
        scrSetFrameStyle(style);
        ASSERT_EQ(winOpenFull(3, 3, 5, 4, WIN_NO_ANIMATION | 0x0E, 0x17, ' '), 1);
        // 0-based frame from (2, 2) to (6, 5).
        std::string seen{char(vm.charAt(2, 2)), char(vm.charAt(3, 2)), char(vm.charAt(6, 2)),
                         char(vm.charAt(6, 3)), char(vm.charAt(6, 5)), char(vm.charAt(5, 5)),
                         char(vm.charAt(2, 5)), char(vm.charAt(2, 4))};
        EXPECT_EQ(seen, expected[style]) << "style " << style;
        const std::string topEdge = std::string(1, expected[style][0]) +
                                    std::string(3, expected[style][1]) + expected[style][2];
        EXPECT_EQ(chars(2, 2, 5), topEdge);
        EXPECT_EQ(chars(3, 3, 3), "   ");
        // The frame's 0x0E takes the background of the interior attribute 0x17, giving 0x1E.
        EXPECT_EQ(vm.attrAt(2, 2), 0x1E);  // takes the window's background
        EXPECT_EQ(vm.attrAt(3, 3), 0x17);
        winClose();
    }
    scrSetFrameStyle(FRAME_HDOUBLE);
    ASSERT_EQ(winOpenFull(3, 3, 5, 4, WIN_NO_ANIMATION | WIN_FREE_MARGIN | 0x0E, 0x17, ' '), 1);
    EXPECT_EQ(vm.attrAt(2, 2), 0x0E);  // the free margin bit keeps the frame's own background
}

TEST_F(WindowTest, OpenSpecDrawsInItsStyleAndPutsTheCurrentStyleBack) {
    scrSetFrameStyle(FRAME_DOUBLE);
    // The frame style in the spec is used for this window only.
    const WindowSpec windowSpec{8, 5, 35, 12, 0x2107, 0x17, 0xB0, FRAME_SINGLE};
    ASSERT_EQ(winOpenSpec(&windowSpec), 1);
    EXPECT_EQ(vm.charAt(7, 4), 0xDA);
    EXPECT_EQ(vm.charAt(8, 5), 0xB0);
    EXPECT_EQ(vm.attrAt(8, 5), 0x17);
    EXPECT_EQ(currentWindow->frameStyle, &frameStyles[FRAME_SINGLE]);
    // After the open, the global style is still FRAME_DOUBLE: the spec's style was not left in
    // place.
    EXPECT_EQ(scrSetFrameStyle(FRAME_DOUBLE), FRAME_DOUBLE);
    // The title keeps to the window's own style.
    winTitle(" T ");
    // The title redraws the top edge with the window's own single-line style, even though the
    // global style is double.
    EXPECT_EQ(vm.charAt(8, 4), 0xC4);
}

// Whatever is opened, closing in reverse puts back every byte of video memory and the cursor.
TEST_F(WindowTest, OpenThenCloseLeavesEveryCellAndTheCursorAsBefore) {
    struct Open {
        int16_t column, row, width, height;
        uint16_t flags;
    };
    struct Case {
        const char* name;
        std::vector<Open> windows;
    } cases[] = {
        {"one plain", {{10, 5, 30, 10, kPlain}}},
        {"shadows nested",
         {{8, 5, 35, 12, 0x2107}, {12, 8, 40, 10, 0x2107}, {2, 2, 20, 5, 0x2107}}},
        {"exploding, with shadows",
         {{21, 9, 40, 9, WIN_SHADOW | 0x0F},
          {30, 10, 50, 3, 0x0F},
          {5, 5, 11, 5, WIN_SHADOW | 0x4F}}},
        {"zooming", {{5, 5, 40, 12, WIN_ZOOM | 0x0E}, {1, 1, 20, 6, WIN_ZOOM | WIN_SHADOW | 0x0E}}},
        {"at the screen's edges",
         {{1, 1, 80, 25, kPlain | WIN_SHADOW},
          {78, 23, 10, 10, WIN_SHADOW | 0x07},
          {1, 19, 30, 6, WIN_SHADOW | 0x07},
          {2, 18, 30, 6, WIN_SHADOW | 0x07}}},
        {"larger than the screen",
         {{1, 1, 200, 60, WIN_SHADOW | 0x07}, {3, 3, 255, 255, WIN_SHADOW | WIN_CENTRED | 0x07}}},
        {"at the cursor and centred",
         {{1, 1, 20, 8, WIN_AT_CURSOR | 0x07}, {1, 1, 10, 4, WIN_CENTRED | 0x07}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paintPattern();
        // The cursor is set before the windows open, so each close has to bring it back.
        scrGotoXY(33, 17);
        const std::vector<uint8_t> before = memory();
        for (const Open& o : c.windows)
            ASSERT_EQ(winOpenFull(o.column, o.row, o.width, o.height, o.flags, 0x17, 0xB1), 1);
        // The top window is written to after it opens, so the closes must undo changes made while
        // the window was open, not just the drawing.
        winPuts(1, 1, 0x0E, "written into the top window");
        for (size_t i = 0; i < c.windows.size(); ++i) winClose();
        EXPECT_EQ(currentWindow->below, nullptr);
        EXPECT_EQ(currentWindow->above, nullptr);
        EXPECT_EQ(scrWhereX(), 33);
        EXPECT_EQ(scrWhereY(), 17);
        // On failure the screen text is printed, which is easier to read than a byte diff.
        EXPECT_TRUE(memory() == before) << vm.screenText();
    }
}

// Save-under areas that run past either end of video memory: what lies inside is saved and put
// back exactly, and nothing else is touched.
TEST_F(WindowTest, SaveUnderKeepsToVideoMemory) {
    struct {
        int16_t left, top, width, height;
    } cases[] = {{-3, 200, 90, 10}, {-1000, 10, 1200, 3}, {5, -4, 20, 8}, {0, 0, 255, 255}};
    const int cells = int(kVideoMemoryBytes / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << " " << c.width << "x" << c.height);
        // Fills all of video memory, including rows below 25, with 80-cell rows, so every saved
        // cell has a known value.
        for (int i = 0; i < cells; ++i)
            scrPutCell(int16_t(i % 80), int16_t(i / 80), 0x1F, uint16_t('a' + i % 26));
        const std::vector<uint8_t> before = memory();
        // A hand-built record, with only geometry and ownsBuffer set, tests save and restore
        // without opening a window.
        Window w{};
        w.left = c.left;
        w.top = c.top;
        w.width = c.width;
        w.height = c.height;
        w.ownsBuffer = 1;
        winSaveUnder(&w);
        ASSERT_NE(w.saveBuffer, nullptr);
        // Overwrites every cell, so anything not restored shows as '#'.
        scrFillRun('#', 0x4F, 0, 0, int16_t(cells));
        winRestoreUnder(&w);
        // Restoring frees the buffer and clears the pointer.
        EXPECT_EQ(w.saveBuffer, nullptr);
        const std::vector<uint8_t> after = memory();
        std::vector<bool> inArea(size_t(cells), false);
        for (int r = 0; r < c.height; ++r)
            for (int col = 0; col < c.width; ++col) {
                // The area is counted as row * 80 + column with no clipping of columns. For left
                // -3 and top 200 the first cell is 200 * 80 - 3 = 15997, which is row 199, column
                // 77. Only cells in [0, cells) count.
                const long i = long(c.top + r) * 80 + c.left + col;
                if (i >= 0 && i < cells) inArea[size_t(i)] = true;
            }
        for (int i = 0; i < cells; ++i) {
            if (inArea[size_t(i)]) {
                ASSERT_EQ(after[size_t(2 * i)], before[size_t(2 * i)]) << "cell " << i;
                ASSERT_EQ(after[size_t(2 * i + 1)], before[size_t(2 * i + 1)]) << "cell " << i;
            } else {
                ASSERT_EQ(after[size_t(2 * i)], '#') << "cell " << i;
            }
        }
    }
}

TEST_F(WindowTest, ClosingAtRootLevelChangesNothing) {
    paintPattern();
    scrGotoXY(4, 4);
    const std::vector<uint8_t> before = memory();
    // At root level, winClose and winCloseAll leave both memory and the cursor alone.
    winClose();
    winCloseAll();
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(scrWhereX(), 4);
    EXPECT_EQ(currentWindow->below, nullptr);
}

TEST_F(WindowTest, CloseAllAndShutdown) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(winOpenFull(int16_t(3 + 5 * i), 3, 20, 8, 0x2107, 0x17, ' '), 1);
    Window* top = currentWindow;
    // Each new window is linked above the one below it, both ways.
    ASSERT_EQ(top->below->above, top);
    winCloseAll();
    EXPECT_EQ(currentWindow->below, nullptr);
    EXPECT_EQ(memory(), before);

    ASSERT_EQ(winOpenFull(3, 3, 20, 8, 0x2107, 0x17, ' '), 1);
    // Setting the root attribute to 0x1E checks that shutdown puts it back to 7 and clears with
    // 0x07, not with the changed value.
    currentWindow->below->attr = 0x1E;
    scrShutdown();
    EXPECT_EQ(currentWindow->below, nullptr);
    EXPECT_EQ(currentWindow->attr, 7);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(chars(0, r, 80), std::string(80, ' '));
    EXPECT_EQ(vm.attrAt(40, 12), 0x07);
    EXPECT_EQ(scrWhereX(), 1);
    EXPECT_EQ(scrWhereY(), 1);
}

TEST_F(WindowTest, AWindowRecordThatCannotBeHadIsNotPushed) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    Window* root = currentWindow;
    // The first allocation, the window record, fails, so both open calls return 0 with nothing
    // drawn.
    heapFailAfter(0);
    EXPECT_EQ(winOpenFull(5, 5, 20, 8, 0x2107, 0x17, ' '), 0);
    const WindowSpec windowSpec{5, 5, 20, 8, 0x2107, 0x17, ' ', FRAME_SINGLE};
    EXPECT_EQ(winOpenSpec(&windowSpec), 0);
    // A failed winOpenSpec still leaves the global frame style as it was.
    EXPECT_EQ(scrSetFrameStyle(FRAME_HDOUBLE), FRAME_HDOUBLE);
    EXPECT_EQ(currentWindow, root);
    EXPECT_EQ(root->above, nullptr);
    EXPECT_EQ(memory(), before);
}

// With only the record allocated, the window is still drawn and linked, but closing has nothing to
// copy back.
TEST_F(WindowTest, AWindowWithoutSaveBufferOpensAndClosesButPutsNothingBack) {
    paintPattern();
    scrGotoXY(9, 9);
    heapFailAfter(1);  // the record, not the save buffer
    ASSERT_EQ(winOpenFull(5, 5, 20, 8, WIN_SHADOW | 0x07, 0x17, ' '), 1);
    EXPECT_EQ(currentWindow->saveBuffer, nullptr);
    EXPECT_EQ(vm.charAt(4, 4), 0xD5);
    winClose();
    EXPECT_EQ(currentWindow->below, nullptr);
    EXPECT_EQ(vm.charAt(4, 4), 0xD5);  // the window's cells stay
    EXPECT_EQ(scrWhereX(), 9);         // the cursor still goes back
}

TEST_F(WindowTest, ZoomWithoutItsBufferSkipsTheAnimationOnly) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    scrGotoXY(2, 2);
    heapFailAfter(2);  // the record and the save buffer; every zoom buffer fails
    ASSERT_EQ(winOpenFull(20, 8, 30, 10, WIN_ZOOM | 0x07, 0x17, ' '), 1);
    // No pause was recorded, so neither the zoom in nor the zoom out ran.
    EXPECT_TRUE(vm.pauses().empty());
    EXPECT_EQ(vm.charAt(19, 7), 0xD5);
    winClose();
    EXPECT_TRUE(vm.pauses().empty());
    // The save buffer was allocated, so closing still restores memory exactly.
    EXPECT_EQ(memory(), before);
}

TEST_F(WindowTest, ResetFreesTheWindowsAndStartsAfresh) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(winOpenFull(3, 3, 20, 8, 0x2107, 0x17, ' '), 1);
    scrSetFrameStyle(FRAME_DOTS);
    currentTextAttr = 0x4E;
    scrReset();  // the leak checker of the sanitizer build sees any record left behind
    EXPECT_EQ(currentWindow, nullptr);
    EXPECT_EQ(currentTextAttr, 7);
    // Reset puts back 1000, undoing the delay of 3 set by the fixture.
    EXPECT_EQ(animationDelay, 1000);
    // Until scrInit runs again, the segment stays at kMonoSegment.
    EXPECT_EQ(videoSegment, kMonoSegment);
    EXPECT_EQ(scrSetFrameStyle(FRAME_HDOUBLE), FRAME_HDOUBLE);
    scrInit();
    // After a reset, scrInit builds a new root with nothing below it.
    EXPECT_EQ(currentWindow->below, nullptr);
}

}  // namespace
