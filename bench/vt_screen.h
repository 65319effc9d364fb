// A small terminal emulator of our own for the terminal benchmark: it follows what a program
// writes to an xterm-like terminal closely enough to know what the screen shows, so that the
// benchmark can tell when a screen is complete and how many cells a key changed.
//
// It understands what ncurses and less send for TERM=xterm-256color: cursor motion, erasing,
// insert/delete of lines and characters, scroll regions, index and reverse index, repeat,
// colours and attributes, the alternate screen, the DEC line-drawing set, UTF-8, and the
// cursor-key mode (which decides how the cursor keys are encoded). Everything else (titles,
// window operations, queries it does not answer) is parsed and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VtAttr {
    int32_t fg = -1;  // -1 default, 0-255 palette, 0x1000000 | rgb for direct colour
    int32_t bg = -1;
    uint16_t flags = 0;  // VtAttr::kBold and the rest
    static constexpr uint16_t kBold = 1, kDim = 2, kItalic = 4, kUnderline = 8, kBlink = 16,
                              kReverse = 32, kInvisible = 64, kStrike = 128;
    bool operator==(const VtAttr&) const = default;
};

struct VtCell {
    char32_t ch = U' ';
    VtAttr attr;
    bool operator==(const VtCell&) const = default;
};

class VtScreen {
public:
    VtScreen(int columns, int rows);

    // Feeds bytes the program wrote. Answers to queries (cursor position, device attributes)
    // are collected and taken with takeReplies().
    void feed(std::string_view bytes);
    std::string takeReplies();

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    const VtCell& cell(int column, int row) const { return grid()[index(column, row)]; }
    // The visible cells, row by row.
    const std::vector<VtCell>& cells() const { return grid(); }
    // One row or the whole screen as UTF-8 (rows joined by '\n'), trailing blanks kept.
    std::string rowText(int row) const;
    std::string text() const;
    bool contains(std::string_view utf8) const;

    int cursorColumn() const { return cx_; }  // 0-based
    int cursorRow() const { return cy_; }
    bool cursorVisible() const { return cursorVisible_; }
    bool applicationCursorKeys() const { return appCursorKeys_; }
    bool alternateScreen() const { return alternate_; }
    // Bytes fed so far that were controls or parts of escape sequences rather than text.
    long controlBytes() const { return controlBytes_; }

    // The cells of `after` that differ from `before` (character or attribute), and the bytes
    // their characters take in UTF-8: the least a terminal must be sent to show the change.
    struct Change {
        int cells = 0;
        int bytes = 0;
    };
    static Change difference(const std::vector<VtCell>& before, const std::vector<VtCell>& after);

private:
    enum class State { Ground, Escape, EscapeIntermediate, Csi, Osc, OscEscape, String,
                       StringEscape, Charset };

    std::vector<VtCell>& grid() { return alternate_ ? alt_ : main_; }
    const std::vector<VtCell>& grid() const { return alternate_ ? alt_ : main_; }
    int index(int column, int row) const { return row * columns_ + column; }

    void byte(uint8_t b);
    void control(uint8_t b);
    void escape(uint8_t b);
    void csi(uint8_t final);
    void print(char32_t ch);
    void decodeUtf8(uint8_t b);

    int param(std::size_t i, int fallback) const;
    void setMode(bool on);
    void sgr();
    void clampCursor();
    void lineFeed();
    void reverseIndex();
    void scrollUp(int top, int bottom, int n);
    void scrollDown(int top, int bottom, int n);
    void eraseCells(int row, int from, int to);  // [from, to)
    void saveCursor();
    void restoreCursor();
    void switchScreen(bool alternate, bool clear);
    void reset();

    int columns_;
    int rows_;
    std::vector<VtCell> main_;
    std::vector<VtCell> alt_;
    bool alternate_ = false;

    int cx_ = 0;
    int cy_ = 0;
    bool wrapPending_ = false;
    VtAttr attr_;
    int top_ = 0;
    int bottom_;  // scroll region, inclusive
    bool autowrap_ = true;
    bool originMode_ = false;
    bool insertMode_ = false;
    bool cursorVisible_ = true;
    bool appCursorKeys_ = false;
    char charsets_[2] = {'B', 'B'};
    int activeCharset_ = 0;
    char32_t lastPrinted_ = 0;

    struct Saved {
        int cx = 0, cy = 0;
        VtAttr attr;
        bool originMode = false;
        char charsets[2] = {'B', 'B'};
        int activeCharset = 0;
    } saved_, savedMain_;

    State state_ = State::Ground;
    std::vector<int> params_;
    bool paramStarted_ = false;
    char privateMarker_ = 0;  // '?', '>', '=' or '<' before the parameters
    char intermediate_ = 0;
    int charsetSlot_ = 0;
    char32_t utf8Code_ = 0;
    int utf8Left_ = 0;
    std::string replies_;
    long controlBytes_ = 0;
};
