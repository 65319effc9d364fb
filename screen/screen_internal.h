// Helpers shared by the files of the screen layer; not part of its interface.
#pragma once

#include <cstdint>

#include "screen/screen.h"

namespace screen_internal {

// Cell stores into the video memory of videoSegment. Positions are 0-based screen positions and
// a cell's place is row * screenColumns + column, computed wide so that nothing wraps; every cell
// that falls outside the video memory span (negative positions included) is dropped.
void storeRun(int32_t column, int32_t row, int32_t count, uint8_t ch, uint8_t attr);

// The frame style in force: the current style number, or style 0 when that number is not one of
// the five (scrSetFrameStyle takes any number; the table must never be read past its end).
const FrameStyle& currentStyle();

// The save-under area of a window whose left/top stand at the frame's corner.
struct Area {
    int32_t left;
    int32_t top;
    int32_t width;  // 0 when the window's size is not positive
    int32_t height;
    int64_t cells() const { return int64_t(width) * height; }
};
Area savedArea(const Window* w);

// Puts back from a window's save buffer the cells of the block cols x rows at the 0-based
// screen position (column, row), each from the place where that cell was saved. Cells outside the
// saved area or outside video memory are left alone; without a buffer nothing is put back.
void restoreBlock(const Window* w, int32_t column, int32_t row, int32_t cols, int32_t rows);

// Copies a whole area between video memory and a buffer of capacityCells cells; nothing is
// copied when the area does not fit the buffer.
void copyArea(const Area& area, uint8_t* buffer, int64_t capacityCells, bool toScreen);

// scrDrawFrame in wide arithmetic, for the animations whose positions may pass 16 bits.
void drawFrame(int32_t column, int32_t row, int32_t dx, int32_t dy, AttrWord word);

// One shown animation frame: a pause of `passes` passes of the calibration loop.
void pauseFrame(uint32_t passes);

// Frees every window record above the root and empties the stack (the root stays).
void releaseWindows();

}  // namespace screen_internal
