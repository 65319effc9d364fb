// The PC screen shown in a terminal: compares the video memory with what the terminal shows
// and composes the bytes that bring it up to date, to be written in one write(). It sends only
// the cells that changed and, where the terminal's description offers them, the cheapest ways
// to do so: rows that moved are scrolled in a scroll region instead of redrawn, runs of blanks
// erased, runs of one character repeated, the cursor moved by the shortest sequence, and only
// the part of an attribute that changed set.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/terminal/terminal_caps.h"

// What the program shows: 25 rows of 80 cells (character, then attribute) and the cursor.
struct ScreenFrame {
    std::span<const uint8_t> cells;
    int cursorColumn = 0;  // 0-based
    int cursorRow = 0;
    bool cursorVisible = true;
};

class CellFlush {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    // No window, shadow included, ever reaches the PC screen's last row, which holds only the
    // background: a terminal of 24 rows shows everything that matters, and only a smaller one
    // gets the line saying what size the viewer needs.
    static constexpr int kNeededRows = kRows - 1;

    CellFlush(const TerminalCaps& caps, bool utf8);

    // The terminal's size (the next frame redraws everything). The picture stands in the
    // top-left corner: a terminal window is resized at its bottom-right corner, so the picture
    // stays where it is while the user drags instead of wandering with every step, the part
    // that fits a smaller terminal is the PC screen's own top-left, and the PC's cell (c, r) is
    // the terminal's cell (c, r) for the cursor and for anything that reads the screen back. A
    // larger terminal shows the rest blank, one of 80 x 24 all but the background's last row,
    // a smaller one what fits, with a line saying the size it needs.
    void resize(int columns, int rows);
    int columns() const { return termColumns_; }
    int rows() const { return termRows_; }

    // The terminal's contents are unknown (start, resize, after a stop): the next frame clears
    // the terminal and draws every cell.
    void invalidate() {
        clearNext_ = true;
        cursorOn_ = -1;
    }

    // A one-line note shown over the bottom row until it is set empty again.
    void setNote(const std::string& text) { note_ = text; }
    const std::string& note() const { return note_; }

    // The bytes that make the terminal show the frame; empty when nothing changed.
    std::string frame(const ScreenFrame& f);

    // The escape sequence that sets a PC attribute (after a reset of all attributes).
    const std::string& attrSequence(uint8_t attr) const { return sgr_[attr]; }

private:
    // How an attribute looks on the terminal: the modes it sets and its colours (-1: the
    // terminal's default, as after a reset).
    struct Look {
        uint8_t modes = 0;  // kBold | kBlink | kReverse
        int8_t fg = -1;
        int8_t bg = -1;
        bool operator==(const Look&) const = default;
    };
    static constexpr int kResetLook = 256;  // the index of the look after a reset

    void overlayText(std::vector<uint16_t>& want, int row, int width, const std::string& text,
                     uint8_t attr) const;
    void moveTo(std::string& out, int column, int row, const std::vector<uint16_t>& want);
    bool horizontalMove(std::string& out, int from, int column, int row,
                        const std::vector<uint16_t>& want) const;
    bool verticalMove(std::string& out, int from, int row) const;
    void setAttr(std::string& out, int attr);
    std::string lookChange(int from, int to) const;
    bool sameLook(uint16_t a, uint16_t b) const;
    bool shows(std::size_t i, uint16_t want) const;
    bool writesAs(int attr, uint16_t cell) const;
    bool erasesAs(int look, uint16_t cell) const;
    void scrollMatchingRows(std::string& out, const std::vector<uint16_t>& want, int rows);
    int writeRun(std::string& out, const std::vector<uint16_t>& want, int row, int column,
                 int limit);

    TerminalCaps caps_;
    bool utf8_;
    std::array<std::string, 256> sgr_;
    std::string reset_;  // sgr0 without its character-set part, which the flush never changes
    std::string repPrefix_;  // rep as the character followed by this, filled in with the count
    std::array<Look, 257> looks_{};
    std::array<uint8_t, 256> lookId_{};   // the first attribute that looks the same
    std::array<uint16_t, 257> blankId_{};  // the first look that shows a blank the same way
    int termColumns_ = kColumns;
    int termRows_ = kRows;
    bool clearNext_ = true;
    std::string note_;

    // What the terminal shows in the 80 x 25 corner: character << 8 | attribute, or kUnknown.
    std::vector<uint32_t> shown_;
    int attrNow_ = -1;    // the look the terminal writes with (attribute or kResetLook); -1 unknown
    int cursorColumn_ = -1;  // where the terminal's cursor stands; -1 unknown
    int cursorRow_ = -1;
    bool wrapPending_ = false;  // the cursor waits at the right margin of cursorRow_
    int cursorOn_ = -1;   // 1 shown, 0 hidden, -1 unknown
};

// The text of the line shown when the terminal is smaller than the PC screen.
std::string tooSmallMessage(int columns, int rows);
