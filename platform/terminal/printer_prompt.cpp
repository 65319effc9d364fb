/*
 * Draws the printer-error window into a screen buffer of 80-column rows, each cell a character
 * byte then an attribute byte, and restores what it covered. show() saves the cells beneath only
 * while no window is up, so it can be called again to redraw a new status without losing them.
 * hide() copies them back and does nothing unless show() drew first.
 */
#include "platform/terminal/printer_prompt.h"

#include <cstdio>
#include <cstring>

#include "platform/machine.h"

namespace {

constexpr int kColumns = 80;
constexpr uint8_t kBright = 0x0F;  // the frame, the title and the condition
constexpr uint8_t kNormal = 0x07;  // the interior and the other lines

// The first frame style: double lines across, single lines down.
constexpr uint8_t kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE;
constexpr uint8_t kAcross = 0xCD, kDown = 0xB3;

const char* condition(uint8_t status) {
    // As the program's dialog reads the status: off line wins over out of paper.
    if (status & kPrinterOffLine) return "off line";
    if (status & kPrinterOutOfPaper) return "out of paper";
    return "confused";
}

void put(std::span<uint8_t> cells, int column, int row, uint8_t ch, uint8_t attr) {
    // Each cell takes two bytes, so the corner at column 19, row 6 starts at 2 * (6 * 80 + 19) =
    // 998.
    std::size_t at = 2 * (static_cast<std::size_t>(row) * kColumns + static_cast<std::size_t>(column));
    // Writes only when both the character and its attribute fit in the buffer.
    if (at + 1 >= cells.size()) return;
    cells[at] = ch;
    cells[at + 1] = attr;
}

// Centred in the window's interior, on window row `row` (0 is the top frame line).
void centred(std::span<uint8_t> cells, int row, const char* text, uint8_t attr) {
    const int inner = PrinterPrompt::kWidth - 2;
    const int length = static_cast<int>(std::strlen(text));
    // Any odd leftover space goes to the right: " Printer error " has 15 characters, so with 38
    // inner columns it starts at 19 + 1 + 23 / 2 = 31.
    const int column = PrinterPrompt::kLeft + 1 + (inner - length) / 2;
    for (int i = 0; i < length; ++i) {
        put(cells, column + i, PrinterPrompt::kTop + row, static_cast<uint8_t>(text[i]), attr);
    }
}

}  // namespace

void PrinterPrompt::show(std::span<uint8_t> cells, int port, uint8_t status) {
    // The buffer must reach the window's last row: 2 * 80 * 15 = 2400 bytes; a smaller one leaves
    // the screen and shown_ untouched.
    if (cells.size() < 2 * static_cast<std::size_t>(kColumns) * (kTop + kHeight)) return;
    // On a redraw the window itself is on screen, so saving again would lose what it covers.
    if (!shown_) {
        for (int r = 0; r < kHeight; ++r) {
            std::memcpy(&beneath_[2 * r * kWidth], &cells[2 * ((kTop + r) * kColumns + kLeft)], 2 * kWidth);
        }
    }
    shown_ = true;
    const int right = kLeft + kWidth - 1, bottom = kTop + kHeight - 1;
    for (int r = kTop; r <= bottom; ++r) {
        for (int c = kLeft; c <= right; ++c) {
            uint8_t ch = ' ', attr = kNormal;
            if (r == kTop || r == bottom || c == kLeft || c == right) {
                attr = kBright;
                if (r == kTop) ch = c == kLeft ? kTopLeft : c == right ? kTopRight : kAcross;
                else if (r == bottom) ch = c == kLeft ? kBottomLeft : c == right ? kBottomRight : kAcross;
                else ch = kDown;
            }
            put(cells, c, r, ch, attr);
        }
    }
    char portLine[48];
    // Ports are 0-based, so port 0 reads LPT1.
    std::snprintf(portLine, sizeof portLine, "The printer on LPT%d: is", port + 1);
    centred(cells, 0, " Printer error ", kBright);
    centred(cells, 2, portLine, kNormal);
    centred(cells, 3, condition(status), kBright);
    centred(cells, 5, "Correct then press a key", kNormal);
    centred(cells, 6, "or hit <ESC> to cancel print", kNormal);
}

void PrinterPrompt::hide(std::span<uint8_t> cells) {
    if (!shown_) return;
    shown_ = false;
    // The window counts as hidden even when the buffer is too small to restore into.
    if (cells.size() < 2 * static_cast<std::size_t>(kColumns) * (kTop + kHeight)) return;
    for (int r = 0; r < kHeight; ++r) {
        std::memcpy(&cells[2 * ((kTop + r) * kColumns + kLeft)], &beneath_[2 * r * kWidth], 2 * kWidth);
    }
}
