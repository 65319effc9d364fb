// The open and close animations: explode, implode and zoom.
//
// Every frame an animation shows is followed by one machine().animationPause call, also when the
// pause is 0 passes long: the number of shown frames is then visible to anyone counting pauses,
// and a machine that draws only while it waits (the terminal) gets to show each frame. A pause of
// 0 passes returns at once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/heap.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

using namespace screen_internal;

namespace {

// What explode and implode both work from: the window's size, its frame attribute without the
// option bits, its frame corner and its centre.
struct FrameGeometry {
    int32_t W, H;
    AttrWord A;
    int32_t left, top, cx, cy;
};

FrameGeometry geometryOf(const Window* w) {
    FrameGeometry g{w->width, w->height, static_cast<AttrWord>(w->flags & 0xFF), w->left, w->top,
                    0, 0};
    g.cx = g.left + g.W / 2;
    g.cy = g.top + g.H / 2;
    return g;
}

}  // namespace

void winExplode(Window* w) {
    const auto [W, H, A, left, top, cx, cy] = geometryOf(w);
    const uint16_t delay = scrAnimationDelay();
    const uint32_t pause = delay > 1 ? uint32_t(delay) - 1 : 0;

    // A flat frame, three rows high, grows sideways out of the centre.
    int32_t last = 0;
    for (int32_t i = 1; i < W / 4; ++i) {
        drawFrame(cx - 2 * i, cy - 1, 4 * i, 2, A);
        pauseFrame(pause);
        drawFrame(cx - 2 * i, cy - 1, 4 * i, 2, 0);
        last = i;
    }
    // Clear the middle row of the last flat frame (none was drawn for a window under 8 wide).
    if (last > 0) storeRun(cx - 2 * last - 1, cy, 4 * last + 1, ' ', 0);

    // Then the full-width frame grows up and down.
    for (int32_t i = 1; i < H / 2; ++i) {
        drawFrame(left, cy - i, W - 1, 2 * i, A);
        pauseFrame(pause);
        drawFrame(left, cy - i, W - 1, 2 * i, 0);
    }
    drawFrame(left, top, W - 1, H - 1, A);
}

void winImplode(Window* w) {
    const auto [W, H, A, left, top, cx, cy] = geometryOf(w);
    const uint32_t pause = scrAnimationDelay();

    // The frame shrinks in height; the rows above and below it get their old cells back.
    for (int32_t i = H / 2 - 1; i >= 1; --i) {
        drawFrame(left, cy - i, W - 1, 2 * i, A);
        restoreBlock(w, left, top, W, (cy - i) - top);
        restoreBlock(w, left, cy + i + 1, W, (top + H) - (cy + i + 1));
        pauseFrame(pause);
        drawFrame(left, cy - i, W - 1, 2 * i, 0);
    }
    // Then a flat frame shrinks in width; the 3 x 3 blocks just outside it come back.
    for (int32_t i = W / 4 - 1; i >= 2; --i) {
        const int32_t edge = cx - 2 * i;
        drawFrame(edge, cy - 1, 4 * i, 2, A);
        pauseFrame(pause);
        drawFrame(edge, cy - 1, 4 * i, 2, 0);
        const int32_t mirror = left + W - 1 - (edge - left);
        restoreBlock(w, edge - 2, cy - 1, 3, 3);
        restoreBlock(w, mirror, cy - 1, 3, 3);
    }
}

void winZoom(int16_t fromColumn, int16_t fromRow, int16_t fromWidth, int16_t fromHeight,
             int16_t toColumn, int16_t toRow, int16_t toWidth, int16_t toHeight, AttrWord word) {
    const int32_t dx = int32_t(toColumn) - fromColumn;
    const int32_t dy = int32_t(toRow) - fromRow;
    const int32_t dw = int32_t(toWidth) - fromWidth;
    const int32_t dh = int32_t(toHeight) - fromHeight;
    const int32_t steps = std::max({std::abs(dx), std::abs(dy), std::abs(dw), std::abs(dh)});
    if (steps <= 1) return;  // no frame would be shown

    // A record of its own, never pushed on the window stack, with a buffer for the larger of the
    // two rectangles: the frame never grows past either of them.
    Window t{};
    t.flags = WIN_NO_ANIMATION;
    t.left = fromColumn;
    t.top = fromRow;
    t.width = fromWidth;
    t.height = fromHeight;
    const int64_t maxWidth = std::max(fromWidth, toWidth);
    const int64_t maxHeight = std::max(fromHeight, toHeight);
    const int64_t capacity = maxWidth > 0 && maxHeight > 0 ? maxWidth * maxHeight : 0;
    if (capacity > 0) {
        t.saveBuffer = static_cast<uint8_t*>(heapAlloc(size_t(capacity) * 2));
        // Without a buffer the frames could not be taken away again: no animation then.
        if (t.saveBuffer == nullptr) return;
    }

    // 4 x delay - 1 passes, taken wide so that it never wraps, and no pause for a delay of 0.
    const uint16_t delay = scrAnimationDelay();
    const uint32_t pause = delay == 0 ? 0 : 4 * uint32_t(delay) - 1;

    int32_t ex = steps / 2;
    int32_t ey = steps / 2;
    int32_t ew = steps / 2;
    int32_t eh = steps / 2;
    int32_t skip = 0;
    for (int32_t n = 0; n < steps - 1; ++n) {
        if (skip == 0) {
            t.hasShadow = 0;
            const Area area = savedArea(&t);
            copyArea(area, t.saveBuffer, capacity, false);
            // A rectangle with no cells has no frame that could be taken away again.
            if (area.cells() > 0) drawFrame(t.left, t.top, t.width - 1, t.height - 1, word);
            pauseFrame(pause);
            copyArea(area, t.saveBuffer, capacity, true);
            skip = steps / 10;
        } else {
            --skip;
        }
        ex -= std::abs(dx);
        if (ex < 0) {
            ex += steps;
            t.left = int16_t(t.left + (dx >= 0 ? 1 : -1));
        }
        ey -= std::abs(dy);
        if (ey < 0) {
            ey += steps;
            t.top = int16_t(t.top + (dy >= 0 ? 1 : -1));
        }
        ew -= std::abs(dw);
        if (ew < 0) {
            ew += steps;
            if (dw < 0) {
                if (t.width > 2) --t.width;
            } else {
                ++t.width;
            }
        }
        eh -= std::abs(dh);
        if (eh < 0) {
            eh += steps;
            if (dh < 0) {
                if (t.height > 2) --t.height;
            } else {
                ++t.height;
            }
        }
    }
    heapFree(t.saveBuffer);
}
