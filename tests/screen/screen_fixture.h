// Shared set-up for the screen tests: a fresh virtual PC and a fresh screen layer per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "screen/screen.h"

class ScreenTest : public testing::Test {
  protected:
    ScreenTest() {
        scrReset();
        heapFailAfter(-1);
    }
    ~ScreenTest() override {
        scrReset();
        heapFailAfter(-1);
    }

    // scrInit, and an animation delay of `delay` without a long calibration: a tick clock that
    // advances on every read calibrates at once, and the delay is then set by hand.
    void initWithDelay(uint16_t delay) {
        scrInit();
        vm.setTickRate(1, 1);
        scrCalibrateDelay();
        vm.setTickRate(0, 1);
        animationDelay = delay;
    }

    // Every visible cell different from its neighbours, so that a misplaced restore shows.
    void paintPattern() {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < screenColumns; ++c)
                scrPutCell(int16_t(c), int16_t(r), uint16_t(1 + (r * 7 + c) % 254),
                           uint16_t('!' + (r * 3 + c) % 90));
    }

    std::vector<uint8_t> memory() const { return vm.segmentBytes(videoSegment); }

    // Characters of a screen row as code page 437 bytes.
    std::string chars(int column, int row, int count) const {
        std::string out;
        for (int c = column; c < column + count; ++c) out += char(vm.charAt(c, row));
        return out;
    }

    // One row of a pause snapshot (VirtualMachine::Pause::screen) as code page 437 bytes.
    static std::string snapshotRow(const std::string& screen, int row) {
        size_t start = 0;
        for (int r = 0; r < row; ++r) start = screen.find('\n', start) + 1;
        const std::string line = screen.substr(start, screen.find('\n', start) - start);
        std::string out;
        for (size_t i = 0; i < line.size();) {
            auto b = static_cast<unsigned char>(line[i]);
            int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (line[i + k] & 0x3F);
            i += size_t(extra) + 1;
            out += char(unicodeToCp437(cp).value_or('?'));
        }
        return out;
    }

    ScopedVirtualMachine pc;
    VirtualMachine& vm = pc.vm;
};
