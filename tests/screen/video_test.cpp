#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/virtual_machine.h"
#include "screen/screen.h"
#include "screen_fixture.h"

namespace {

TEST_F(ScreenTest, InitPicksVideoMemoryAndMonoModeFromAdapterModeAndMmmode) {
    struct Case {
        uint16_t equipment;
        uint8_t mode;
        std::optional<std::string> mmmode;
        uint8_t mono;
        uint16_t segment;
    } cases[] = {
        {0x0030, 7, std::nullopt, 1, kMonoSegment},  // monochrome adapter
        {0x0030, 7, "c", 1, kMonoSegment},           // ...whatever MMMODE says
        {0x0020, 3, std::nullopt, 0, kColourSegment},
        {0x0010, 3, std::nullopt, 0, kColourSegment},  // 40-column colour: treated as colour
        {0x0020, 2, std::nullopt, 1, kColourSegment},  // black-and-white mode keeps B800h
        {0x0020, 3, "b", 1, kColourSegment},
        {0x0020, 3, "BW", 1, kColourSegment},
        {0x0020, 3, "m", 1, kMonoSegment},
        {0x0020, 3, "Mono", 1, kMonoSegment},
        {0x0020, 3, "colour", 0, kColourSegment},
        {0x0020, 3, "", 0, kColourSegment},
        {0x0020, 2, "colour", 1, kColourSegment},  // no value switches mono mode off
    };
    for (const auto& c : cases) {
        scrReset();
        vm.setEquipmentWord(c.equipment);
        vm.setVideoMode(c.mode);
        if (c.mmmode)
            vm.setEnv("MMMODE", *c.mmmode);
        else
            vm.unsetEnv("MMMODE");
        scrInit();
        SCOPED_TRACE(testing::Message() << std::hex << "equipment " << c.equipment << " mode "
                                        << int(c.mode) << " MMMODE " << c.mmmode.value_or("-"));
        EXPECT_EQ(monoMode, c.mono);
        EXPECT_EQ(videoSegment, c.segment);
        scrPutCell(0, 0, 7, 'X');
        EXPECT_EQ(vm.activeSegment(), c.segment);
    }
}

TEST_F(ScreenTest, RootIsEightyColumnsWhateverTheBiosSaysButTheStrideFollowsIt) {
    vm.setColumns(132);
    vm.setCursorShape(0x0D0E);
    scrInit();
    EXPECT_EQ(screenColumns, 132);
    EXPECT_EQ(screenRows, 25);
    const Window* root = currentWindow;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->below, nullptr);
    EXPECT_EQ(root->above, nullptr);
    EXPECT_EQ(root->width, 80);
    EXPECT_EQ(root->height, 25);
    EXPECT_EQ(root->left, 0);
    EXPECT_EQ(root->top, 0);
    EXPECT_EQ(root->attr, 7);
    EXPECT_EQ(root->fillChar, 32);
    EXPECT_EQ(root->textLimit, 80);
    EXPECT_EQ(savedCursorShape, 0x0D0E);

    scrPutCell(131, 0, 0x1E, 'R');
    scrPutCell(0, 1, 0x1E, 'N');
    EXPECT_EQ(vm.charAt(131, 0), 'R');
    EXPECT_EQ(vm.charAt(0, 1), 'N');
}

TEST_F(ScreenTest, MonoMappingMakesEveryColourWhiteOrBlack) {
    vm.setVideoMode(2);
    scrInit();
    ASSERT_EQ(monoMode, 1);
    currentWindow->attr = 0x1F;  // mono mode never merges the window's background
    struct {
        AttrWord in;
        uint16_t out;
    } cases[] = {{0x1E, 0x7F},
                 {0x0F, 0x0F},
                 {0x70, 0x70},
                 {0x08, 0x08},
                 {0x81, 0x87},
                 {0x0E, 0x0F},
                 {0x0E | ATTR_OWN_BACKGROUND, 0x0F}};
    for (const auto& c : cases) EXPECT_EQ(scrMapAttr(c.in), c.out) << std::hex << c.in;
}

TEST_F(ScreenTest, ColourMappingTakesTheWindowBackgroundUnlessTheAttributeHasItsOwn) {
    scrInit();
    ASSERT_EQ(monoMode, 0);
    struct {
        TextAttr window;
        AttrWord in;
        uint16_t out;
    } cases[] = {
        {0x1F, 0x0E, 0x1E},
        {0x1F, 0x4E, 0x4E},
        {0x1F, 0x0E | ATTR_OWN_BACKGROUND, 0x0E},
        {0x07, 0x0E, 0x0E},
        {0x1F, 0x0E | ATTR_CENTRE, 0x1E},  // alignment bits are not part of the result
    };
    for (const auto& c : cases) {
        currentWindow->attr = c.window;
        EXPECT_EQ(scrMapAttr(c.in), c.out) << std::hex << c.in << " in window " << int(c.window);
    }
}

TEST_F(ScreenTest, AttributeZeroMeansTheLastTextWriteInBothModes) {
    for (uint8_t mode : {3, 2}) {
        scrReset();
        vm.setVideoMode(mode);
        scrInit();
        currentWindow->attr = 0x1F;
        currentTextAttr = 0x5A;
        EXPECT_EQ(scrMapAttr(0), 0x5A);
        EXPECT_EQ(scrMapAttr(ATTR_OWN_BACKGROUND | ATTR_RIGHT), 0x5A);
    }
}

TEST_F(ScreenTest, SetFrameStyleReturnsThePreviousStyle) {
    scrInit();
    EXPECT_EQ(scrSetFrameStyle(FRAME_SINGLE), FRAME_HDOUBLE);
    EXPECT_EQ(scrSetFrameStyle(FRAME_DOTS), FRAME_SINGLE);
    EXPECT_EQ(scrSetFrameStyle(FRAME_HDOUBLE), FRAME_DOTS);
}

TEST_F(ScreenTest, OutOfRangeFrameStyleDrawsInStyleZeroInsteadOfReadingPastTheTable) {
    scrInit();
    scrSetFrameStyle(9);
    scrDrawFrame(0, 0, 3, 2, 7);
    EXPECT_EQ(chars(0, 0, 4), "\xD5\xCD\xCD\xB8");
    EXPECT_EQ(scrSetFrameStyle(0), 9);
}

// The delay is a fortieth of the passes of the measuring loop within 4 ticks. A clock that
// advances by one every N reads gives 4N - 1 passes after the start read.
TEST_F(ScreenTest, CalibrationCountsPassesUntilFourTicksHavePassed) {
    struct {
        uint32_t readsPerTick;
        uint16_t delay;
    } cases[] = {{1, 0}, {10, 0}, {11, 1}, {251, 25}, {1000, 99}};
    scrInit();
    for (const auto& c : cases) {
        vm.setTicks(0x1000);
        vm.setTickRate(1, c.readsPerTick);
        scrCalibrateDelay();
        EXPECT_EQ(animationDelay, c.delay) << c.readsPerTick << " reads a tick";
        EXPECT_EQ(vm.tickReads(), 4 * c.readsPerTick + 1);
    }
}

TEST_F(ScreenTest, CalibrationGivesTheLongestDelayWhenTheClockStandsStill) {
    scrInit();
    vm.setTickRate(0, 1);
    scrCalibrateDelay();
    // The count would not fit 16 bits: the delay saturates instead of wrapping, and the loop
    // ends after a bounded number of passes.
    EXPECT_EQ(animationDelay, 0xFFFF);
    EXPECT_EQ(vm.tickReads(), 40u * 0x10000u + 1);
}

TEST_F(ScreenTest, CalibrationEndsWhenTheClockKeepsRunningBackwards) {
    scrInit();
    vm.setTicks(1000);
    vm.setTickRate(0xFFFFFFFF, 1);  // one tick less on every read
    scrCalibrateDelay();
    EXPECT_EQ(animationDelay, 0);
    // Restarted on every read, the counter never saturates: the bound on all passes ends it.
    EXPECT_LE(vm.tickReads(), 2 * 40u * 0x10000u + 1);
}

// A PC whose tick count is reset at midnight while the delay is measured: the first reads see
// the count just before midnight, then it starts again from 0 and advances one tick every
// readsPerTick reads.
class MidnightMachine : public VirtualMachine {
  public:
    MidnightMachine(uint32_t before, uint32_t perTick) : readsBefore_(before), perTick_(perTick) {}
    uint32_t biosTicks() override {
        const uint32_t n = reads_++;
        if (n < readsBefore_) return 0x1800AE;
        return (n - readsBefore_) / perTick_;
    }
    uint32_t reads_ = 0;

  private:
    uint32_t readsBefore_;
    uint32_t perTick_;
};

TEST_F(ScreenTest, CalibrationStartsAgainWhenTheTickCountGoesBackAtMidnight) {
    struct {
        uint32_t readsBefore;
        uint32_t readsPerTick;
        uint16_t delay;
        uint32_t reads;
    } cases[] = {
        // Measured afresh from the first read after midnight: 399 passes until 4 ticks later.
        {5, 100, 399 / 40, 406},
        // A machine so fast that the passes after midnight do not fit 16 bits once divided by
        // 40: the longest delay, however many passes went before midnight.
        {400000, 3000000, 0xFFFF, 400000 + 40u * 0x10000u + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readsBefore << " reads before midnight");
        MidnightMachine pcAtMidnight(c.readsBefore, c.readsPerTick);
        setMachine(&pcAtMidnight);
        scrReset();
        scrInit();
        scrCalibrateDelay();
        EXPECT_EQ(animationDelay, c.delay);
        EXPECT_EQ(pcAtMidnight.reads_, c.reads);
        setMachine(&vm);
    }
}

TEST_F(ScreenTest, DelayIsCalibratedOnFirstUseOnlyNotAtStart) {
    vm.setTickRate(1, 1001);
    scrInit();
    EXPECT_EQ(vm.tickReads(), 0u);
    EXPECT_EQ(animationDelay, 1000);
    vm.setTickRate(1, 1001);
    EXPECT_EQ(scrAnimationDelay(), 100);
    const uint32_t reads = vm.tickReads();
    EXPECT_EQ(scrAnimationDelay(), 100);
    EXPECT_EQ(vm.tickReads(), reads);
}

}  // namespace
