// Text output: cells, runs and blocks, the markup string writer, alignment and the cursor.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/machine.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

using screen_internal::storeRun;

namespace {

// Attribute of the current window for fills: 0 is read as 7.
uint8_t windowFillAttr() {
    // With no current window the fill attribute is 7 as well, so the root-less case and a window
    // whose attribute is 0 both fill light grey on black.
    uint8_t a = currentWindow != nullptr ? currentWindow->attr : 7;
    return a == 0 ? 7 : a;
}

// Callers pass 1-based positions and the machine takes 0-based ones, so (1, 1) becomes (0, 0).
void setCursor1Based(int32_t column, int32_t row) {
    // The BIOS takes 8-bit positions; a position beyond them wraps as it would on the PC.
    machine().setCursor(uint8_t(column - 1), uint8_t(row - 1));
}

// The string writer: at most maxCells visible cells from the 1-based screen position
// (column, row), no limit when maxCells is 0 or less; leaves the cursor after the last cell.
void writeMarkup(int32_t column, int32_t row, const char* text, int32_t maxCells) {
    // Kept so that the markup pair 0x03 0x40 can return to the attribute the write started with,
    // whatever codes came before.
    const uint8_t startAttr = uint8_t(currentTextAttr);
    uint8_t attr = startAttr;
    int32_t written = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (p != nullptr) {
        for (;;) {
            unsigned char c = *p++;
            if (c == 0x00) break;
            if (c == 0x01) {
                attr ^= 0x08;
            } else if (c == 0x02) {
                // Swaps the foreground and background colours but keeps the intensity and blink
                // bits: 0x1E gives 0x08 | 0x01 | 0x60 = 0x69.
                attr = uint8_t((attr & 0x88) | ((attr & 0x70) >> 4) | ((attr & 0x07) << 4));
            } else if (c == 0x03) {
                // A NUL right after 0x03 ends the string without being consumed, so the writer
                // never reads past the terminator.
                unsigned char arg = *p;
                if (arg == 0) break;
                ++p;
                // Replaces only the low nibble and keeps the background: 'A' (0x41) gives
                // foreground 1. Arguments below 0x40 are consumed and ignored.
                if (arg >= 0x41) {
                    attr = uint8_t((attr & 0xF0) | uint8_t(arg - 0x40));
                } else if (arg == 0x40) {
                    attr = startAttr;
                }
            } else {
                // storeRun takes 0-based positions, hence the minus one; every byte other than
                // codes 1 to 3 becomes a visible cell.
                storeRun(column - 1 + written, row - 1, 1, c, attr);
                ++written;
                if (maxCells > 0 && written >= maxCells) break;
            }
        }
    }
    setCursor1Based(column + written, row);
}

// Start column (1-based screen) of a string aligned by the word's alignment bits.
int32_t alignedStart(int16_t x, AttrWord word, const char* text) {
    const Window* w = currentWindow;
    const uint16_t align = word & (ATTR_RIGHT | ATTR_CENTRE);
    // Right alignment ends the text on the window's last column: left 10, width 20 and 5 visible
    // cells start at 24. Centring gives 10 + 15 / 2 = 17. Both count visible cells only.
    if (align == ATTR_RIGHT) return int32_t(w->left) + w->width - 1 - scrMarkupLength(text);
    if (align == ATTR_CENTRE)
        return int32_t(w->left) + (int32_t(w->width) - scrMarkupLength(text)) / 2;
    return int32_t(w->left) + x;
}

}  // namespace

void scrPutCell(int16_t column, int16_t row, uint16_t attr, uint16_t ch) {
    storeRun(column, row, 1, uint8_t(ch), uint8_t(attr));
}

void scrFillRun(uint16_t ch, uint16_t attr, int16_t column, int16_t row, int16_t count) {
    storeRun(column, row, count, uint8_t(ch), uint8_t(attr));
}

void scrFill(int16_t column, int16_t row, int16_t count, uint16_t ch, AttrWord word) {
    storeRun(column, row, count, uint8_t(ch), uint8_t(scrMapAttr(word)));
}

void scrFillBlock(int16_t column, int16_t row, int16_t width, int16_t height, uint16_t ch) {
    const uint8_t attr = windowFillAttr();
    for (int32_t r = 0; r < height; ++r) storeRun(column, row + r, width, uint8_t(ch), attr);
}

void winBlankRun(int16_t column, int16_t row, int16_t count) {
    storeRun(column, row, count, currentWindow->fillChar, windowFillAttr());
}

void winBlank(int16_t x, int16_t y, int16_t count) {
    const Window* w = currentWindow;
    int32_t n = count;
    // The root window works in screen positions and clips at the screen's right edge: x 75 with
    // count 10 on 80 columns writes 6 cells.
    if (w->below == nullptr) {
        if (int32_t(x) + n - 1 > screenColumns) n = int32_t(screenColumns) - x + 1;
        if (n <= 0) return;
        storeRun(int32_t(x) - 1, int32_t(y) - 1, n, w->fillChar, windowFillAttr());
    } else {
        // Inside a window the run stops at the last interior column: width 20, x 15 and count 10
        // give 4 cells, columns 15 to 18.
        if (int32_t(x) + n >= w->width) n = int32_t(w->width) - x - 1;
        if (n <= 0) return;
        storeRun(int32_t(w->left) + x - 1, int32_t(w->top) + y - 1, n, w->fillChar,
                 windowFillAttr());
    }
}

void winClear() {
    const Window* w = currentWindow;
    const uint8_t attr = windowFillAttr();
    // left and top are the first interior cell, so height - 2 rows of width - 2 cells cover
    // exactly the space inside the frame.
    for (int32_t r = 0; r < int32_t(w->height) - 2; ++r)
        storeRun(w->left, int32_t(w->top) + r, int32_t(w->width) - 2, w->fillChar, attr);
}

void winFill(int16_t x, int16_t y, int16_t count, uint16_t ch, AttrWord word) {
    // Mapped here and once more by scrFill, so the option bits are gone by the second mapping.
    const uint16_t mapped = scrMapAttr(word);
    storeRun(int32_t(currentWindow->left) + x - 1, int32_t(currentWindow->top) + y - 1, count,
             uint8_t(ch), uint8_t(scrMapAttr(mapped)));
}

void winFillRows(int16_t x, int16_t y, int16_t count, int16_t rows, uint16_t attr, uint16_t ch) {
    // Unlike winFill, x and y are added without the minus one, and the attribute is stored as
    // given, not mapped.
    for (int32_t r = 0; r < rows; ++r)
        storeRun(int32_t(currentWindow->left) + x, int32_t(currentWindow->top) + y + r, count,
                 uint8_t(ch), uint8_t(attr));
}

void scrWriteMarkup(int16_t column, int16_t row, const char* text, int16_t limit) {
    // The cell count is the distance to the limit column: column 10 with limit 30 allows 20 cells.
    writeMarkup(column, row, text, int32_t(limit) - column);
}

int16_t scrMarkupLength(const char* text) {
    if (text == nullptr) return 0;
    int32_t length = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        unsigned char c = *p++;
        if (c == 0) break;
        // Codes 3 and 4 take an argument byte that shows no cell; codes 1 to 4 add nothing to the
        // length.
        if (c == 0x03 || c == 0x04) {
            if (*p == 0) break;
            ++p;
        } else if (c > 4) {
            ++length;
        }
    }
    return length > INT16_MAX ? int16_t(INT16_MAX) : int16_t(length);
}

void winPuts(int16_t x, int16_t y, AttrWord word, const char* text) {
    // Set before writing, because writeMarkup starts from currentTextAttr and its reset code
    // returns to it.
    currentTextAttr = scrMapAttr(word);
    const int32_t start = alignedStart(x, word, text);
    writeMarkup(start, int32_t(currentWindow->top) + y, text,
                int32_t(currentWindow->textLimit) - start);
}

void winPutsWidth(int16_t x, int16_t y, AttrWord word, const char* text, int16_t width) {
    currentTextAttr = scrMapAttr(word);
    const int32_t start = alignedStart(x, word, text);
    writeMarkup(start, int32_t(currentWindow->top) + y, text, width);
}

void winPrintf(int16_t x, int16_t y, AttrWord word, const char* format, ...) {
    // At most 79 characters plus the NUL reach the window.
    char buffer[80];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a text that would not fit instead of writing past the buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    winPuts(x, y, word, buffer);
}

void winTitle(const char* text) {
    const Window* w = currentWindow;
    if (w->below == nullptr) {
        // The root window has no frame: the title becomes a reverse-video bar across the top 80
        // cells of the screen.
        storeRun(0, 0, 80, ' ', uint8_t(screenReverseAttr));
        winPuts(1, 1, uint16_t(screenReverseAttr | ATTR_CENTRE), text);
        return;
    }
    const FrameStyle& style = w->frameStyle != nullptr ? *w->frameStyle : frameStyles[0];
    // Redraws the top edge of the frame with the style's top character, wiping any old title
    // first; the 1-based row top is the 0-based frame row, so the new title lands on the edge.
    storeRun(w->left, int32_t(w->top) - 1, int32_t(w->width) - 2, style.chars[1],
             uint8_t(scrMapAttr(w->flags)));
    winPuts(0, 0, uint16_t(screenBrightAttr | ATTR_CENTRE), text);
}

void scrClear() {
    storeRun(0, 0, int32_t(screenRows) * screenColumns, ' ', windowFillAttr());
    scrGotoXY(1, 1);
}

void scrGotoXY(int16_t column, int16_t row) {
    setCursor1Based(column, row);
}

void winGotoXY(int16_t x, int16_t y) {
    setCursor1Based(int32_t(currentWindow->left) + x, int32_t(currentWindow->top) + y);
}

int16_t scrWhereX() {
    // The machine reports 0-based positions; one is added to match scrGotoXY.
    return int16_t(machine().readCursor().column + 1);
}

int16_t scrWhereY() {
    return int16_t(machine().readCursor().row + 1);
}

void scrShowCursor(int flag) {
    // Showing the cursor restores savedCursorShape; any 0 flag hides it.
    machine().setCursorShape(flag != 0 ? savedCursorShape : kCursorHidden);
}
