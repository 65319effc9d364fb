#include "platform/terminal/cell_flush.h"

#include <algorithm>
#include <cstdio>

#include "platform/terminal/glyphs.h"

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;

// The PC numbers its colours blue-green-red (1 blue, 4 red); ANSI numbers them red-green-blue.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Attributes of the lines the machine itself puts over the picture.
constexpr uint8_t kNoteAttr = 0x4F;      // bright white on red
constexpr uint8_t kTooSmallAttr = 0x70;  // black on light grey

// Re-sending up to this many unchanged cells is cheaper than a cursor move over them.
constexpr int kMaxBridge = 4;

std::string makeSgr(const TerminalCaps& caps, uint8_t attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) != 0;
    std::string s = caps.resetAttrs;
    bool colour = caps.colours >= 8 && !caps.setForeground.empty() &&
                  !caps.setBackground.empty();
    if (colour) {
        bool sixteen = caps.colours >= 16;
        int f = kPcToAnsi[fg & 7];
        if ((fg & 8) != 0) {
            if (sixteen) {
                f += 8;
            } else {
                s += caps.bold;  // eight-colour terminals brighten bold text
            }
        }
        int b = kPcToAnsi[bg];
        if (blink) {
            if (!caps.blink.empty()) {
                s += caps.blink;
            } else if (sixteen) {
                b += 8;  // as a PC with blinking switched off: a bright background
            }
        }
        s += formatCap(caps.setForeground, f);
        s += formatCap(caps.setBackground, b);
    } else {
        // No colours: a coloured background reads as reverse video, intensity as bold.
        if (bg != 0) s += caps.reverse;
        if ((fg & 8) != 0) s += caps.bold;
        if (blink) s += caps.blink;
    }
    return s;
}

}  // namespace

std::string tooSmallMessage(int columns, int rows) {
    char text[96];
    std::snprintf(text, sizeof text, "The viewer needs a terminal of 80 x 25; this one is %d x %d.",
                  columns, rows);
    return text;
}

CellFlush::CellFlush(const TerminalCaps& caps, bool utf8)
    : caps_(caps), utf8_(utf8), shown_(kColumns * kRows, kUnknown) {
    for (int a = 0; a < 256; ++a) sgr_[a] = makeSgr(caps_, static_cast<uint8_t>(a));
}

void CellFlush::resize(int columns, int rows) {
    termColumns_ = std::max(columns, 0);
    termRows_ = std::max(rows, 0);
    clearNext_ = true;
}

void CellFlush::overlayText(std::vector<uint16_t>& want, int row, int width,
                            const std::string& text, uint8_t attr) const {
    for (int c = 0; c < width; ++c) {
        auto ch = static_cast<uint8_t>(c < static_cast<int>(text.size()) ? text[c] : ' ');
        if (ch < 0x20 || ch >= 0x7F) ch = '?';  // the note is ASCII; anything else is shown as ?
        want[static_cast<std::size_t>(row * kColumns + c)] = static_cast<uint16_t>(ch << 8 | attr);
    }
}

void CellFlush::moveTo(std::string& out, int column, int row) {
    if (cursorRow_ == row && cursorColumn_ == column) return;
    out += formatCap(caps_.cursorAddress, row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
}

std::string CellFlush::frame(const ScreenFrame& f) {
    std::string out;
    if (clearNext_) {
        out += caps_.resetAttrs;
        out += caps_.clearScreen;
        std::fill(shown_.begin(), shown_.end(), kUnknown);
        attrNow_ = -1;
        cursorColumn_ = cursorRow_ = -1;
        clearNext_ = false;
    }

    // What the corner should show: the video memory, with the machine's own lines over it.
    int visibleColumns = std::min(termColumns_, kColumns);
    int visibleRows = std::min(termRows_, kRows);
    bool tooSmall = termColumns_ < kColumns || termRows_ < kRows;
    int pictureRows = tooSmall ? visibleRows - 1 : visibleRows;
    std::vector<uint16_t> want(kColumns * kRows);
    for (std::size_t i = 0; i < want.size(); ++i) {
        std::size_t at = 2 * i;
        uint8_t ch = at + 1 < f.cells.size() ? f.cells[at] : ' ';
        uint8_t attr = at + 1 < f.cells.size() ? f.cells[at + 1] : 0x07;
        want[i] = static_cast<uint16_t>(ch << 8 | attr);
    }
    int noteRow = -1;
    if (!note_.empty() && pictureRows > 0) {
        noteRow = pictureRows - 1;
        overlayText(want, noteRow, visibleColumns, note_, kNoteAttr);
    }
    if (tooSmall && visibleRows > 0) {
        overlayText(want, visibleRows - 1, visibleColumns,
                    tooSmallMessage(termColumns_, termRows_), kTooSmallAttr);
    }

    for (int r = 0; r < visibleRows; ++r) {
        for (int c = 0; c < visibleColumns; ++c) {
            std::size_t i = static_cast<std::size_t>(r * kColumns + c);
            if (shown_[i] == want[i]) continue;
            if (caps_.bottomRightScrolls && r == termRows_ - 1 && c == termColumns_ - 1) {
                shown_[i] = want[i];  // writing there would scroll the whole terminal
                continue;
            }
            // Bridge a short run of unchanged cells in the current colours instead of moving.
            int gap = c - cursorColumn_;
            bool bridge = cursorRow_ == r && gap > 0 && gap <= kMaxBridge;
            for (int k = cursorColumn_; bridge && k < c; ++k) {
                bridge = (want[static_cast<std::size_t>(r * kColumns + k)] & 0xFF) == attrNow_;
            }
            if (bridge) {
                for (int k = cursorColumn_; k < c; ++k) {
                    appendGlyph(out, static_cast<uint8_t>(want[static_cast<std::size_t>(r * kColumns + k)] >> 8), utf8_);
                }
                cursorColumn_ = c;
            }
            moveTo(out, c, r);
            int attr = want[i] & 0xFF;
            if (attr != attrNow_) {
                out += sgr_[static_cast<std::size_t>(attr)];
                attrNow_ = attr;
            }
            appendGlyph(out, static_cast<uint8_t>(want[i] >> 8), utf8_);
            shown_[i] = want[i];
            ++cursorColumn_;
            // At the right margin the terminal's cursor waits to wrap: its place is unsure.
            if (cursorColumn_ >= termColumns_) cursorColumn_ = cursorRow_ = -1;
        }
    }

    bool cursorOn = f.cursorVisible && f.cursorColumn >= 0 && f.cursorColumn < visibleColumns &&
                    f.cursorRow >= 0 && f.cursorRow < pictureRows && f.cursorRow != noteRow;
    if (cursorOn) {
        moveTo(out, f.cursorColumn, f.cursorRow);
        if (cursorOn_ != 1) out += caps_.showCursor;
        cursorOn_ = 1;
    } else if (cursorOn_ != 0) {
        out += caps_.hideCursor;
        cursorOn_ = 0;
    }
    return out;
}
