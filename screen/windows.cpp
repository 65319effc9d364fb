// Frames, the window stack, opening and closing, and the save-under with its shadow.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/heap.h"
#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

namespace screen_internal {
namespace {

// Rounds the quotient toward negative infinity, unlike `/`, which rounds toward zero: floorDiv(-7,
// 2) gives -7 / 2 = -3, and since the remainder -1 is non-zero and the signs differ, the result is
// -4.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Narrows the rows [first, last] to those on which `width` cells from `column` can reach video
// memory, so that huge windows cost no time for rows that could never be shown. Every store is
// clipped on its own as well; this only skips work.
void clipRows(int64_t column, int64_t width, int64_t& first, int64_t& last) {
    // With no column count the rows cannot be mapped to cells, so the range is left as given; this
    // also keeps floorDiv from dividing by zero.
    if (screenColumns <= 0) return;
    const int64_t cells = int64_t(kVideoMemoryBytes / 2);
    const int64_t cols = screenColumns;
    // Row r reaches memory when its last cell r * cols + column + width - 1 is at least 0, so the
    // smallest such r is floor((-column - width) / cols) + 1. For example, column 0, width 10 and
    // 80 columns give floorDiv(-10, 80) + 1 = 0.
    first = std::max(first, floorDiv(-column - width, cols) + 1);
    // Row r reaches memory when its first cell r * cols + column is below cells, so the largest
    // such r is ceil((cells - column) / cols) - 1, with the ceiling written through floorDiv.
    last = std::min(last, -floorDiv(-(cells - column), cols) - 1);
}

}  // namespace

// A window with no width or height saves nothing. A shadow takes one extra column on the left and
// one extra row below, matching the block that winOpenFull fills at left - 1, top + 1.
Area savedArea(const Window* w) {
    Area a{w->left, w->top, 0, 0};
    if (w->width <= 0 || w->height <= 0) return a;
    a.width = w->width;
    a.height = w->height;
    if (w->hasShadow) {
        a.left -= 1;
        a.width += 1;
        a.height += 1;
    }
    return a;
}

// The buffer holds the area row by row, width cells per row, two bytes (character, attribute) per
// cell. The offset uses i - base, so a cell clipped off the screen keeps its place in the buffer
// and is simply not copied. A buffer smaller than the area is never touched.
void copyArea(const Area& area, uint8_t* buffer, int64_t capacityCells, bool toScreen) {
    if (buffer == nullptr || area.width <= 0 || area.height <= 0) return;
    if (area.cells() > capacityCells) return;
    std::span<uint8_t> memory = machine().videoMemory(videoSegment);
    const int64_t cells = int64_t(memory.size() / 2);
    int64_t first = area.top;
    int64_t last = int64_t(area.top) + area.height - 1;
    clipRows(area.left, area.width, first, last);
    for (int64_t row = first; row <= last; ++row) {
        const int64_t r = row - area.top;  // row of the buffer
        const int64_t base = row * screenColumns + area.left;
        const int64_t from = std::max<int64_t>(base, 0);
        const int64_t to = std::min<int64_t>(base + area.width, cells);
        for (int64_t i = from; i < to; ++i) {
            uint8_t* saved = buffer + 2 * (r * area.width + (i - base));
            uint8_t* cell = memory.data() + 2 * i;
            if (toScreen) {
                cell[0] = saved[0];
                cell[1] = saved[1];
            } else {
                saved[0] = cell[0];
                saved[1] = cell[1];
            }
        }
    }
}

// Puts back only the part of the block that lies inside the saved area. c1 is exclusive and r1
// inclusive. Buffer offsets stay relative to the whole saved area, because the buffer was laid out
// for that area.
void restoreBlock(const Window* w, int32_t column, int32_t row, int32_t cols, int32_t rows) {
    if (w->saveBuffer == nullptr) return;
    const Area area = savedArea(w);
    // The block, cut to the saved area; the cut part is a smaller area inside the buffer.
    const int64_t c0 = std::max<int64_t>(column, area.left);
    const int64_t c1 = std::min<int64_t>(int64_t(column) + cols, int64_t(area.left) + area.width);
    int64_t r0 = std::max<int64_t>(row, area.top);
    int64_t r1 = std::min<int64_t>(int64_t(row) + rows, int64_t(area.top) + area.height) - 1;
    if (c0 >= c1 || r0 > r1) return;
    clipRows(c0, c1 - c0, r0, r1);
    std::span<uint8_t> memory = machine().videoMemory(videoSegment);
    const int64_t cells = int64_t(memory.size() / 2);
    for (int64_t r = r0; r <= r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
            const int64_t i = r * screenColumns + c;
            if (i < 0 || i >= cells) continue;
            const uint8_t* saved =
                w->saveBuffer + 2 * ((r - area.top) * area.width + (c - area.left));
            memory[size_t(2 * i)] = saved[0];
            memory[size_t(2 * i + 1)] = saved[1];
        }
    }
}

// dx and dy are the offsets of the far corner, so the frame covers dx + 1 by dy + 1 cells. Style
// characters are read in this order: 0 top-left, 1 top, 2 top-right, 3 right side, 4 bottom-right,
// 5 bottom, 6 bottom-left, 7 left side. With dx or dy at most 1 the edge runs are empty.
void drawFrame(int32_t column, int32_t row, int32_t dx, int32_t dy, AttrWord word) {
    const uint8_t a = uint8_t(scrMapAttr(word));
    const uint8_t* ch = currentStyle().chars;
    storeRun(column, row, 1, ch[0], a);
    storeRun(column + dx, row, 1, ch[2], a);
    storeRun(column, row + dy, 1, ch[6], a);
    storeRun(column + dx, row + dy, 1, ch[4], a);
    storeRun(column + 1, row, dx - 1, ch[1], a);
    storeRun(column + 1, row + dy, dx - 1, ch[5], a);
    int64_t first = int64_t(row) + 1;
    int64_t last = int64_t(row) + dy - 1;
    // min and abs keep the column span right when dx is negative.
    clipRows(std::min(column, column + dx), std::abs(int64_t(dx)) + 1, first, last);
    for (int64_t r = first; r <= last; ++r) {
        storeRun(column, int32_t(r), 1, ch[7], a);
        storeRun(column + dx, int32_t(r), 1, ch[3], a);
    }
}

}  // namespace screen_internal

using namespace screen_internal;

void scrDrawFrame(int16_t column, int16_t row, int16_t dx, int16_t dy, AttrWord word) {
    drawFrame(column, row, dx, dy, word);
}

// Example of the shadow rule: with 25 rows, top 20 and height 4 give 24 < 24, so there is no
// shadow. If the allocation fails, saveBuffer stays null and copyArea saves nothing.
void winSaveUnder(Window* w) {
    w->hasShadow = 0;
    // No shadow for a frame in column 0 or one whose shadow row would be the last screen row.
    if ((w->flags & WIN_SHADOW) && w->left > 0 && int32_t(w->top) + w->height < screenRows - 1)
        w->hasShadow = 1;
    const Area area = savedArea(w);
    if (w->ownsBuffer) {
        heapFree(w->saveBuffer);
        w->saveBuffer = nullptr;
        if (area.cells() > 0)
            w->saveBuffer = static_cast<uint8_t*>(heapAlloc(size_t(area.cells()) * 2));
    }
    copyArea(area, w->saveBuffer, area.cells(), false);
}

void winRestoreUnder(Window* w) {
    const Area area = savedArea(w);
    copyArea(area, w->saveBuffer, area.cells(), true);
    if (w->ownsBuffer) {
        heapFree(w->saveBuffer);
        w->saveBuffer = nullptr;
    }
}

// column and row are 1-based; left and top are stored 0-based. The window joins the stack before
// its position is worked out, so below is the window that was current. Centring example:
// below->left is 1 and width 80, with a 50-wide window, giving col 16 and left 15, so the frame
// spans columns 15 to 64.
int winOpenFull(int16_t column, int16_t row, int16_t width, int16_t height, uint16_t flags,
                uint16_t attr, uint16_t fill) {
    if (currentWindow == nullptr) return 0;  // the screen layer is not set up
    void* block = heapAlloc(sizeof(Window));
    if (block == nullptr) return 0;
    Window* w = new (block) Window{};
    Window* below = currentWindow;
    below->above = w;
    w->below = below;
    currentWindow = w;

    int32_t col = column;
    int32_t top = row;
    if (flags & WIN_AT_CURSOR) {
        col = scrWhereX();
        top = scrWhereY();
    }
    if (flags & WIN_CENTRED) {
        col = int32_t(below->left) + (int32_t(below->width) - width) / 2;
        top = int32_t(below->top) + (int32_t(below->height) - height) / 2;
    }
    // Keep the window on the screen; one too large for it starts at column or row 1.
    if (col + width > screenColumns) col = int32_t(screenColumns) - width;
    if (top + height > screenRows) top = int32_t(screenRows) - height;
    if (col < 1) col = 1;
    if (top < 1) top = 1;

    // col + width - 1 is the window's last 1-based column.
    w->textLimit = uint16_t((flags & WIN_FREE_MARGIN) ? 80 : col + width - 1);
    w->left = int16_t(col - 1);
    w->top = int16_t(top - 1);
    w->width = width;
    w->height = height;
    w->savedCursorX = uint16_t(scrWhereX());
    w->savedCursorY = uint16_t(scrWhereY());
    w->flags = flags;
    w->attr = TextAttr(attr);
    w->fillChar = uint8_t(fill);
    w->ownsBuffer = 1;
    w->frameStyle = &currentStyle();

    // Without a save buffer the window still opens; closing it then puts nothing back.
    winSaveUnder(w);

    if (flags & WIN_ZOOM) {
        winZoom(int16_t(w->savedCursorX), int16_t(w->savedCursorY), 2, 2, w->left, w->top,
                int16_t(width - 1), int16_t(height - 1), flags & 0xFF);
    } else if (!(flags & WIN_NO_ANIMATION)) {
        winExplode(w);
    }

    // The shadow is filled with attribute 7 before the frame is drawn, so the frame covers its
    // overlap with the shadow. The window's own attribute is put back afterwards.
    if (w->hasShadow) {
        const TextAttr own = w->attr;
        w->attr = 7;
        scrFillBlock(int16_t(w->left - 1), int16_t(w->top + 1), width, height, ' ');
        w->attr = own;
    }
    // scrMapAttr reads the low byte of flags as the frame's attribute.
    drawFrame(w->left, w->top, int32_t(width) - 1, int32_t(height) - 1, flags);
    // From here on, left and top name the interior's corner; winClose steps them back before
    // restoring.
    ++w->left;
    ++w->top;
    winClear();
    scrGotoXY(int16_t(w->left + 1), int16_t(w->top + 1));
    return 1;
}

int winOpen(int16_t column, int16_t row, int16_t width, int16_t height, uint16_t flags) {
    return winOpenFull(column, row, width, height, flags, screenWindowAttr, screenFillChar);
}

// The spec's frame style holds only while the window opens. The previous style comes back whether
// or not the open succeeds.
int winOpenSpec(const WindowSpec* windowSpec) {
    const int previous = scrSetFrameStyle(windowSpec->frameStyle);
    const int opened = winOpenFull(windowSpec->column, windowSpec->row, windowSpec->width, windowSpec->height, windowSpec->flags,
                                   windowSpec->attr, windowSpec->fillChar);
    scrSetFrameStyle(previous);
    return opened;
}

// The root (below is null) is never closed. A zoomed window restores the save-under first and then
// plays the zoom back to the saved cursor; any other window implodes before its save-under
// returns.
void winClose() {
    Window* w = currentWindow;
    if (w == nullptr || w->below == nullptr) return;
    --w->left;
    --w->top;
    if (w->flags & WIN_ZOOM) {
        winRestoreUnder(w);
        winZoom(w->left, w->top, int16_t(w->width - 1), int16_t(w->height - 1),
                int16_t(w->savedCursorX), int16_t(w->savedCursorY), 2, 2, w->flags & 0xFF);
    } else {
        if (!(w->flags & WIN_NO_ANIMATION)) winImplode(w);
        winRestoreUnder(w);
    }
    scrGotoXY(int16_t(w->savedCursorX), int16_t(w->savedCursorY));
    currentWindow = w->below;
    currentWindow->above = nullptr;
    if (w->ownsBuffer) heapFree(w->saveBuffer);
    heapFree(w);
}

// Stops at the root, the only window with no window below it.
void winCloseAll() {
    while (currentWindow != nullptr && currentWindow->below != nullptr) winClose();
}

// Does nothing before set-up; otherwise it clears the root with attribute 7.
void scrShutdown() {
    winCloseAll();
    if (currentWindow == nullptr) return;
    currentWindow->attr = 7;
    scrClear();
}
