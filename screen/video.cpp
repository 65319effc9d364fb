// Video set-up, the screen variables, colour attributes, frame styles and the delay calibration.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "keyboard/keyboard.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

const FrameStyle frameStyles[5] = {
    {{0xD5, 0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3}},  // FRAME_HDOUBLE
    {{0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA}},  // FRAME_DOUBLE
    {{0xDC, 0xDC, 0xDC, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD}},  // FRAME_BLOCK
    {{0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3}},  // FRAME_SINGLE
    {{0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA}},  // FRAME_DOTS
};

uint16_t videoSegment = kMonoSegment;
int16_t screenColumns = 80;
int16_t screenRows = 25;
uint16_t screenFillChar = 32;
uint16_t screenWindowAttr = 7;
uint16_t screenNormalAttr = 7;
uint16_t screenBrightAttr = 15;
uint16_t screenReverseAttr = 0x70;
uint16_t currentTextAttr = 7;
uint16_t animationDelay = 1000;
uint8_t monoMode = 0;
Window* currentWindow = nullptr;
uint16_t savedCursorShape = 0;

namespace {

int frameStyleNumber = FRAME_HDOUBLE;

// The root lives in static storage: it exists for the whole run and so can never fail to be had.
Window rootWindow{};

bool delayCalibrated = false;
// Real duration of one pass of the calibration loop; what a pause of N passes is scaled by.
uint32_t nanosPerPass = 0;

// A stuck tick count would keep the calibration loop running for ever. Once the counter reaches
// 40 * 65536 the delay is 0xFFFF whatever the clock does later, so stopping there never changes
// the result of a measurement that would have ended on its own.
constexpr uint32_t kSaturatingCount = 40u * 0x10000u;
// A count that keeps going back restarts the counter every time and so never saturates it; the
// passes are bounded as well. One reset at midnight fits: the counter saturates within
// kSaturatingCount passes of the last restart, which comes before kSaturatingCount passes.
constexpr uint32_t kMaxCalibrationPasses = 2 * kSaturatingCount;

}  // namespace

namespace screen_internal {

void storeRun(int32_t column, int32_t row, int32_t count, uint8_t ch, uint8_t attr) {
    if (count <= 0) return;
    std::span<uint8_t> memory = machine().videoMemory(videoSegment);
    const int64_t cells = int64_t(memory.size() / 2);
    const int64_t start = int64_t(row) * screenColumns + column;
    const int64_t from = std::max<int64_t>(start, 0);
    const int64_t to = std::min<int64_t>(start + count, cells);
    for (int64_t i = from; i < to; ++i) {
        memory[size_t(2 * i)] = ch;
        memory[size_t(2 * i + 1)] = attr;
    }
}

const FrameStyle& currentStyle() {
    if (frameStyleNumber < 0 || frameStyleNumber > FRAME_DOTS) return frameStyles[FRAME_HDOUBLE];
    return frameStyles[frameStyleNumber];
}

void pauseFrame(uint32_t passes) {
    machine().animationPause(passes, nanosPerPass);
}

void releaseWindows() {
    Window* w = currentWindow;
    while (w != nullptr && w != &rootWindow && w->below != nullptr) {
        Window* below = w->below;
        if (w->ownsBuffer) heapFree(w->saveBuffer);
        heapFree(w);
        w = below;
    }
    if (currentWindow != nullptr) {
        currentWindow = &rootWindow;
        rootWindow.above = nullptr;
    }
}

}  // namespace screen_internal

void scrReset() {
    screen_internal::releaseWindows();
    currentWindow = nullptr;
    rootWindow = Window{};
    videoSegment = kMonoSegment;
    screenColumns = 80;
    screenRows = 25;
    screenFillChar = 32;
    screenWindowAttr = 7;
    screenNormalAttr = 7;
    screenBrightAttr = 15;
    screenReverseAttr = 0x70;
    currentTextAttr = 7;
    animationDelay = 1000;
    monoMode = 0;
    savedCursorShape = 0;
    frameStyleNumber = FRAME_HDOUBLE;
    delayCalibrated = false;
    nanosPerPass = 0;
}

void scrInit() {
    // A second start-up in one process begins again from the root alone.
    screen_internal::releaseWindows();

    // The root is made before screenColumns is read, so it is 80 wide whatever the BIOS says.
    rootWindow = Window{};
    rootWindow.width = 80;
    rootWindow.height = 25;
    rootWindow.attr = 7;
    rootWindow.fillChar = 32;
    rootWindow.textLimit = 80;
    rootWindow.frameStyle = &screen_internal::currentStyle();
    currentWindow = &rootWindow;

    Machine& pc = machine();
    if ((pc.equipmentWord() & 0x30) == 0x30) {
        videoSegment = kMonoSegment;
        monoMode = 1;
    } else {
        videoSegment = kColourSegment;
        monoMode = pc.videoMode() == 2 ? 1 : 0;
    }

    screenColumns = int16_t(pc.biosColumns());

    if (std::optional<std::string> mode = pc.getEnv("MMMODE"); mode && !mode->empty()) {
        int16_t first = toUpperNational(int16_t(static_cast<signed char>((*mode)[0])));
        if (first == 'B' || first == 'M') monoMode = 1;
        if (first == 'M') videoSegment = kMonoSegment;
    }

    // The delay is calibrated when an animation first needs it (scrAnimationDelay): measuring
    // takes 3 to 4 timer ticks, which start-up should not wait for.
    savedCursorShape = pc.readCursor().shape;
}

uint16_t scrMapAttr(AttrWord a) {
    uint16_t b = a & 0xFF;
    if (b == 0) return currentTextAttr;
    if (monoMode) {
        if (b & 0x07) b |= 0x07;
        if (b & 0x70) b |= 0x70;
        return b;
    }
    if ((b & 0x70) == 0 && (a & ATTR_OWN_BACKGROUND) == 0 && currentWindow != nullptr)
        b |= currentWindow->attr & 0x70;
    return b;
}

int scrSetFrameStyle(int style) {
    int previous = frameStyleNumber;
    frameStyleNumber = style;
    return previous;
}

void scrCalibrateDelay() {
    Machine& pc = machine();
    const auto began = std::chrono::steady_clock::now();
    uint32_t start = pc.biosTicks();
    uint32_t counter = 0;
    uint32_t passes = 0;
    for (;;) {
        uint32_t now = pc.biosTicks();
        int32_t elapsed = int32_t(now - start);
        if (elapsed >= 4) break;
        if (elapsed < 0) {
            // The count went back (reset at midnight): measure again from here.
            start = now;
            counter = 0;
        } else if (++counter >= kSaturatingCount) {
            break;
        }
        if (++passes >= kMaxCalibrationPasses) break;
    }
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();

    // A count too large for 16 bits means a machine faster than the delay can express: the
    // longest delay, not an arbitrary one made of the low bits.
    uint32_t delay = counter / 40;
    animationDelay = delay > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(delay);

    int64_t perPass = int64_t(took) / (int64_t(passes) + 1);
    nanosPerPass = uint32_t(std::clamp<int64_t>(perPass, 0, UINT32_MAX));
    delayCalibrated = true;
}

uint16_t scrAnimationDelay() {
    if (!delayCalibrated) scrCalibrateDelay();
    return animationDelay;
}
