#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_machine.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace {

class AnimationTest : public ScreenTest {
  protected:
    AnimationTest() { initWithDelay(3); }

    // Column of the first and last cell with `ch` on a snapshot row, or -1.
    static int firstOf(const std::string& row, char ch) {
        auto at = row.find(ch);
        return at == std::string::npos ? -1 : int(at);
    }
    static int lastOf(const std::string& row, char ch) {
        auto at = row.rfind(ch);
        return at == std::string::npos ? -1 : int(at);
    }
    const std::string& shot(size_t i) const { return vm.pauses().at(i).screen; }
};

constexpr char kTL = char(0xD5), kTR = char(0xB8), kBL = char(0xD4);

TEST_F(AnimationTest, ExplodeOfFortyByNineShowsNineFlatAndThreeTallFrames) {
    paintPattern();
    ASSERT_EQ(winOpenFull(21, 9, 40, 9, 0x0F, 0x17, ' '), 1);  // frame corner (20, 8)
    const int cx = 40, cy = 12;
    ASSERT_EQ(vm.pauses().size(), 12u);
    for (int i = 1; i <= 9; ++i) {
        SCOPED_TRACE(testing::Message() << "flat frame " << i);
        const std::string top = snapshotRow(shot(size_t(i - 1)), cy - 1);
        EXPECT_EQ(firstOf(top, kTL), cx - 2 * i);  // 4i + 1 columns wide: 5, 9, ... 37
        EXPECT_EQ(lastOf(top, kTR), cx + 2 * i);
        EXPECT_EQ(lastOf(snapshotRow(shot(size_t(i - 1)), cy + 1), char(0xBE)), cx + 2 * i);
        EXPECT_EQ(vm.pauses()[size_t(i - 1)].passes, 2u);  // delay - 1
    }
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(testing::Message() << "tall frame " << i);
        const std::string& s = shot(size_t(8 + i));
        EXPECT_EQ(snapshotRow(s, cy - i)[20], kTL);  // 2i + 1 rows high: 3, 5, 7
        EXPECT_EQ(snapshotRow(s, cy - i)[59], kTR);
        EXPECT_EQ(snapshotRow(s, cy + i)[20], kBL);
        EXPECT_NE(snapshotRow(s, cy - i - 1)[20], kTL);
    }
}

TEST_F(AnimationTest, ImplodeOfFortyByNineShowsThreeTallAndEightFlatFrames) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    ASSERT_EQ(winOpenFull(21, 9, 40, 9, 0x0F, 0x17, ' '), 1);
    vm.clearPauses();
    winClose();
    const int cx = 40, cy = 12;
    ASSERT_EQ(vm.pauses().size(), 11u);
    for (int n = 0; n < 3; ++n) {
        const int i = 3 - n;
        SCOPED_TRACE(testing::Message() << "tall frame " << i);
        const std::string& s = shot(size_t(n));
        EXPECT_EQ(snapshotRow(s, cy - i)[20], kTL);
        EXPECT_EQ(snapshotRow(s, cy + i)[20], kBL);
        // The rows above and below the frame already show what was under the window.
        const std::string above = snapshotRow(s, cy - i - 1).substr(20, 40);
        EXPECT_EQ(above, chars(20, cy - i - 1, 40));
        EXPECT_EQ(vm.pauses()[size_t(n)].passes, 3u);  // delay
    }
    for (int n = 0; n < 8; ++n) {
        const int i = 9 - n;
        SCOPED_TRACE(testing::Message() << "flat frame " << i);
        // Finished frames stay outside it until their cells are put back.
        const std::string top = snapshotRow(shot(size_t(3 + n)), cy - 1);
        EXPECT_EQ(top[size_t(cx - 2 * i)], kTL);
        EXPECT_EQ(top[size_t(cx + 2 * i)], kTR);
        EXPECT_EQ(top.substr(size_t(cx - 2 * i + 1), size_t(4 * i - 1)),
                  std::string(size_t(4 * i - 1), char(0xCD)));
        if (n == 0) continue;
        // Behind the previous, wider frame two blocks of 3 x 3 cells were put back: left of its
        // left edge, and at the mirror place on the right.
        const int previousEdge = cx - 2 * (i + 1);
        const int mirror = 20 + 40 - 1 - (previousEdge - 20);
        for (int r = cy - 1; r <= cy + 1; ++r) {
            const std::string row = snapshotRow(shot(size_t(3 + n)), r);
            for (int col :
                 {previousEdge - 2, previousEdge - 1, previousEdge, mirror, mirror + 1, mirror + 2})
                EXPECT_EQ(uint8_t(row[size_t(col)]), before[size_t(2 * (r * 80 + col))])
                    << "row " << r << " column " << col;
        }
    }
    EXPECT_EQ(memory(), before);
}

TEST_F(AnimationTest, FrameCountsFollowTheWindowSize) {
    struct {
        int16_t width, height;
        size_t explode, implode;
    } cases[] = {
        {40, 9, 12, 11}, {50, 3, 11, 10},  // 50 x 3: flat frames only
        {8, 3, 1, 0},    {11, 5, 2, 1},    // 8 to 11 wide: one flat frame opening, none closing
        {7, 5, 1, 1},                      // under 8 wide: no flat frame at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        paintPattern();
        const std::vector<uint8_t> before = memory();
        vm.clearPauses();
        ASSERT_EQ(winOpenFull(16, 12, c.width, c.height, 0x0F, 0x17, ' '), 1);
        EXPECT_EQ(vm.pauses().size(), c.explode);
        vm.clearPauses();
        winClose();
        EXPECT_EQ(vm.pauses().size(), c.implode);
        EXPECT_EQ(memory(), before);
    }
}

TEST_F(AnimationTest, FiftyByThreeFlatFramesGrowAndShrinkByFourColumns) {
    ASSERT_EQ(winOpenFull(16, 12, 50, 3, 0x0F, 0x17, ' '), 1);  // corner (15, 11): cx 40, cy 12
    ASSERT_EQ(vm.pauses().size(), 11u);
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(firstOf(snapshotRow(shot(size_t(i - 1)), 11), kTL), 40 - 2 * i) << i;
    vm.clearPauses();
    winClose();
    ASSERT_EQ(vm.pauses().size(), 10u);
    for (int i = 11; i >= 2; --i)
        EXPECT_EQ(snapshotRow(shot(size_t(11 - i)), 11)[size_t(40 + 2 * i)], kTR) << i;
}

TEST_F(AnimationTest, ZoomShowsTenFramesAndNeverTheTarget) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    winZoom(10, 10, 2, 2, 0, 0, 40, 20, 0x0E);
    ASSERT_EQ(vm.pauses().size(), 10u);
    for (const auto& p : vm.pauses()) EXPECT_EQ(p.passes, 11u);  // 4 x delay - 1

    // The first frame is the starting rectangle, 2 x 2 at (10, 10).
    EXPECT_EQ(snapshotRow(shot(0), 10).substr(10, 2), (std::string{kTL, kTR}));
    EXPECT_EQ(snapshotRow(shot(0), 11)[10], kBL);
    // The last one is 38 columns wide, two short of the target.
    const std::string& last = shot(9);
    int widest = 0;
    for (int r = 0; r < 25; ++r) {
        const std::string row = snapshotRow(last, r);
        if (firstOf(row, kTL) >= 0) widest = lastOf(row, kTR) - firstOf(row, kTL) + 1;
    }
    EXPECT_EQ(widest, 38);
    // Each frame is taken away again before the next, and nothing is left at the end.
    EXPECT_EQ(firstOf(snapshotRow(shot(1), 10), kTL), -1);
    EXPECT_EQ(memory(), before);
}

TEST_F(AnimationTest, ZoomBetweenNearlyEqualRectanglesDrawsNothing) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    winZoom(10, 10, 20, 5, 10, 10, 20, 5, 0x0E);
    winZoom(10, 10, 20, 5, 11, 9, 21, 4, 0x0E);  // one step only
    EXPECT_TRUE(vm.pauses().empty());
    EXPECT_EQ(memory(), before);
}

TEST_F(AnimationTest, PauseLengthsFollowTheDelayWithoutWrapping) {
    struct {
        uint16_t delay;
        uint32_t explode, implode, zoom;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 0, 1, 3},
        {2, 1, 2, 7},
        {0x4000, 0x3FFF, 0x4000, 0xFFFF},
        {0xFFFF, 0xFFFE, 0xFFFF, 4u * 0xFFFF - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay);
        animationDelay = c.delay;
        vm.clearPauses();
        ASSERT_EQ(winOpenFull(21, 9, 40, 9, 0x0F, 0x17, ' '), 1);
        ASSERT_EQ(vm.pauses().size(), 12u);  // frames are counted even without a pause
        for (const auto& p : vm.pauses()) EXPECT_EQ(p.passes, c.explode);
        vm.clearPauses();
        winClose();
        ASSERT_EQ(vm.pauses().size(), 11u);
        for (const auto& p : vm.pauses()) EXPECT_EQ(p.passes, c.implode);
        vm.clearPauses();
        winZoom(10, 10, 2, 2, 0, 0, 40, 20, 0x0E);
        ASSERT_EQ(vm.pauses().size(), 10u);
        for (const auto& p : vm.pauses()) EXPECT_EQ(p.passes, c.zoom);
    }
}

TEST_F(AnimationTest, AnimatedOpeningEndsOnTheSameScreenAsAPlainOne) {
    struct {
        const char* name;
        uint16_t flags;
    } cases[] = {{"explode", WIN_SHADOW | 0x0E}, {"zoom", WIN_ZOOM | WIN_SHADOW | 0x0E}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paintPattern();
        scrGotoXY(70, 3);
        ASSERT_EQ(winOpenFull(12, 6, 40, 12, WIN_NO_ANIMATION | c.flags, 0x17, 0xB0), 1);
        const std::vector<uint8_t> plain = memory();
        winClose();
        vm.clearPauses();
        ASSERT_EQ(winOpenFull(12, 6, 40, 12, c.flags, 0x17, 0xB0), 1);
        EXPECT_FALSE(vm.pauses().empty());
        EXPECT_TRUE(memory() == plain) << vm.screenText();
        winClose();
    }
}

TEST_F(AnimationTest, FramesAreDrawnInTheStyleCurrentWhenTheyAreShown) {
    const WindowSpec windowSpec{21, 9, 40, 9, 0x0F, 0x17, ' ', FRAME_SINGLE};
    ASSERT_EQ(winOpenSpec(&windowSpec), 1);
    EXPECT_EQ(firstOf(snapshotRow(shot(0), 11), char(0xDA)), 38);
    vm.clearPauses();
    winClose();  // style 0 is current again when the window closes
    ASSERT_FALSE(vm.pauses().empty());
    EXPECT_EQ(snapshotRow(shot(0), 9)[20], kTL);
}

// A PC that also keeps the screen's cells, attributes included, at every animation pause.
class CellRecorder : public VirtualMachine {
  public:
    void animationPause(uint32_t passes, uint32_t nanosPerPass) override {
        VirtualMachine::animationPause(passes, nanosPerPass);
        shots.push_back(screenCells());
    }
    uint8_t charIn(size_t shot, int column, int row) const {
        return shots.at(shot).at(size_t(2 * (row * 80 + column)));
    }
    uint8_t attrIn(size_t shot, int column, int row) const {
        return shots.at(shot).at(size_t(2 * (row * 80 + column) + 1));
    }
    std::vector<std::vector<uint8_t>> shots;
};

// Animation frames are drawn in the frame attribute without the option bits, so the free margin
// bit does not keep their own background; a finished frame is redrawn in attribute word 0, the
// attribute of the last text write, and the explode clears its middle row in black on black.
TEST_F(ScreenTest, AnimationFramesUseTheFrameAttributeWithoutItsOptionBits) {
    CellRecorder rec;
    setMachine(&rec);
    scrInit();
    rec.setTickRate(1, 1);
    scrCalibrateDelay();
    animationDelay = 3;
    currentTextAttr = 0x4C;

    // Frame corner (20, 8), 40 x 9: cx 40, cy 12.
    ASSERT_EQ(winOpenFull(21, 9, 40, 9, WIN_FREE_MARGIN | 0x0E, 0x17, ' '), 1);
    ASSERT_EQ(rec.shots.size(), 12u);
    EXPECT_EQ(rec.charIn(0, 38, 11), 0xD5);  // first flat frame
    EXPECT_EQ(rec.attrIn(0, 38, 11), 0x1E);
    EXPECT_EQ(rec.charIn(1, 38, 12), 0xB3);  // its left edge, outside the second one
    EXPECT_EQ(rec.attrIn(1, 38, 12), 0x4C);
    // The middle row of the last flat frame (columns 22 to 58) is cleared from column 21 to 57,
    // as seen inside the first tall frame.
    for (int col : {21, 40, 57}) {
        EXPECT_EQ(rec.charIn(9, col, 12), ' ') << col;
        EXPECT_EQ(rec.attrIn(9, col, 12), 0x00) << col;
    }
    EXPECT_EQ(rec.charIn(9, 58, 12), 0xB3);
    EXPECT_EQ(rec.attrIn(9, 58, 12), 0x4C);
    EXPECT_EQ(rec.attrIn(11, 20, 9), 0x1E);   // third tall frame
    EXPECT_EQ(rec.charIn(11, 40, 10), 0xCD);  // top edge of the second, left behind
    EXPECT_EQ(rec.attrIn(11, 40, 10), 0x4C);
    EXPECT_EQ(rec.videoMemory(videoSegment)[2 * (8 * 80 + 20) + 1], 0x0E);  // the window's frame

    rec.shots.clear();
    winClose();
    ASSERT_EQ(rec.shots.size(), 11u);
    EXPECT_EQ(rec.charIn(0, 20, 9), 0xD5);  // tallest frame of the implode
    EXPECT_EQ(rec.attrIn(0, 20, 9), 0x1E);
    EXPECT_EQ(rec.attrIn(3, 22, 11), 0x1E);  // widest flat frame

    rec.shots.clear();
    scrGotoXY(70, 3);
    ASSERT_EQ(winOpenFull(12, 6, 40, 12, WIN_ZOOM | WIN_FREE_MARGIN | 0x0E, 0x17, ' '), 1);
    ASSERT_FALSE(rec.shots.empty());
    EXPECT_EQ(rec.attrIn(0, 70, 3), 0x1E);
    winClose();
    setMachine(&vm);
}

// The zoom of opening starts 2 x 2 at the cell diagonally below and right of the cursor (the
// saved 1-based position taken as 0-based) and heads for the frame one cell short of its size;
// closing starts there and heads back.
TEST_F(AnimationTest, ZoomRunsBetweenTheCursorAndTheWindowFrame) {
    paintPattern();
    const std::vector<uint8_t> before = memory();
    scrGotoXY(70, 3);  // 0-based (69, 2)
    ASSERT_EQ(winOpenFull(12, 6, 40, 12, WIN_ZOOM | 0x0E, 0x17, ' '), 1);  // corner (11, 5)
    ASSERT_FALSE(vm.pauses().empty());
    EXPECT_EQ(snapshotRow(shot(0), 3).substr(70, 2), (std::string{kTL, kTR}));
    EXPECT_EQ(snapshotRow(shot(0), 4)[70], kBL);

    vm.clearPauses();
    winClose();
    ASSERT_FALSE(vm.pauses().empty());
    // 39 x 11 from the frame corner: corners on columns 11 and 49, rows 5 and 15.
    EXPECT_EQ(firstOf(snapshotRow(shot(0), 5), kTL), 11);
    EXPECT_EQ(lastOf(snapshotRow(shot(0), 5), kTR), 49);
    EXPECT_EQ(snapshotRow(shot(0), 15)[11], kBL);
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(scrWhereX(), 70);
    EXPECT_EQ(scrWhereY(), 3);
}

TEST_F(ScreenTest, TheFirstAnimationCalibratesTheDelay) {
    scrInit();
    vm.setTickRate(1, 81);  // a delay of 8
    ASSERT_EQ(winOpenFull(5, 5, 20, 6, WIN_NO_ANIMATION | 7, 7, ' '), 1);
    winClose();
    EXPECT_EQ(vm.tickReads(), 0u);
    ASSERT_EQ(winOpenFull(5, 5, 20, 6, 7, 7, ' '), 1);
    EXPECT_EQ(vm.tickReads(), 4u * 81 + 1);
    EXPECT_EQ(animationDelay, 8);
    ASSERT_FALSE(vm.pauses().empty());
    EXPECT_EQ(vm.pauses()[0].passes, 7u);
    winClose();
    EXPECT_EQ(vm.tickReads(), 4u * 81 + 1);  // measured once only
}

}  // namespace
