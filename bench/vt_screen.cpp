/*
 * Interprets a byte stream the way an xterm-like terminal would, keeping two cell grids (main and
 * alternate) plus the cursor, attribute and mode state that decides where each printed character
 * lands. feed passes each byte to byte(), a state machine that sends plain text through decodeUtf8
 * and print, C0 controls through control, and escape and CSI sequences through escape and csi.
 * Those gather numeric parameters in params_ before acting, while OSC and string sequences are
 * skipped. Every screen change goes through grid(), so the same cursor, scroll and erase code acts
 * on whichever screen is active. Replies to queries pile up in replies_ until takeReplies empties
 * it, and difference compares two cell snapshots the way a viewer would see them.
 */
#include "bench/vt_screen.h"

#include <algorithm>

#include "platform/cp437.h"

namespace {

// The DEC special graphics set for 0x60-0x7E, as xterm shows it.
constexpr char32_t kDecGraphics[31] = {
    U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
    U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};

// Bytes the code point takes in UTF-8: U+00B0 (below 0x800) takes 2, and a box-drawing character
// at U+2500 takes 3.
int utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Whether two cells look the same: reverse video folded into the colours, and a blank without
// underline or strike-through showing only its background.
bool looksEqual(const VtCell& a, const VtCell& b) {
    if (a.ch != b.ch) return false;
    // shown() swaps fg and bg when reverse is set and drops the reverse bit. A cell with reverse
    // on, fg 1 and bg 4 therefore compares equal to one with fg 4, bg 1 and no reverse.
    auto shown = [](const VtAttr& t) {
        bool rev = (t.flags & VtAttr::kReverse) != 0;
        struct { int32_t fg, bg; uint16_t flags; } s{rev ? t.bg : t.fg, rev ? t.fg : t.bg,
                                                    static_cast<uint16_t>(t.flags & ~VtAttr::kReverse)};
        return s;
    };
    auto sa = shown(a.attr), sb = shown(b.attr);
    constexpr uint16_t kLineFlags = VtAttr::kUnderline | VtAttr::kStrike;
    // For a blank, only the background matters unless either side has underline or strike-through,
    // which draw across a blank. So a space with a red foreground equals a space with a green
    // foreground on the same background.
    if (a.ch == U' ' && !((sa.flags | sb.flags) & kLineFlags)) return sa.bg == sb.bg;
    return sa.fg == sb.fg && sa.bg == sb.bg && sa.flags == sb.flags;
}

}  // namespace

// Both grids start as columns*rows default cells, and sizes below 1 are raised to 1 so index() and
// bottom_ stay in range. The scroll region starts as the whole screen.
VtScreen::VtScreen(int columns, int rows)
    : columns_(std::max(1, columns)),
      rows_(std::max(1, rows)),
      main_(static_cast<std::size_t>(columns_) * rows_),
      alt_(static_cast<std::size_t>(columns_) * rows_),
      bottom_(rows_ - 1) {}

// Swapping hands over the collected replies and leaves replies_ empty, so each reply is returned
// only once.
std::string VtScreen::takeReplies() {
    std::string r;
    r.swap(replies_);
    return r;
}

std::string VtScreen::rowText(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) appendUtf8(out, cell(c, row).ch);
    return out;
}

std::string VtScreen::text() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        if (r) out += '\n';
        out += rowText(r);
    }
    return out;
}

// The search is done row by row, so a string split across the end of one row and the start of the
// next is not found.
bool VtScreen::contains(std::string_view utf8) const {
    for (int r = 0; r < rows_; ++r)
        if (rowText(r).find(utf8) != std::string::npos) return true;
    return false;
}

// Compares only the first min(size) cells, counting each that looks different and adding the UTF-8
// length of its new character. For two snapshots where only one cell changed to '─', the result is
// 1 cell and 3 bytes. An attribute-only change counts as a cell whose character bytes are added
// too.
VtScreen::Change VtScreen::difference(const std::vector<VtCell>& before,
                                      const std::vector<VtCell>& after) {
    Change change;
    std::size_t n = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (looksEqual(before[i], after[i])) continue;
        ++change.cells;
        change.bytes += utf8Length(after[i].ch);
    }
    return change;
}

void VtScreen::feed(std::string_view bytes) {
    for (char c : bytes) byte(static_cast<uint8_t>(c));
}

void VtScreen::byte(uint8_t b) {
    // Every byte counts except printable text in Ground state: C0 controls, DEL, and every byte
    // inside an escape sequence, including its final byte.
    if (state_ != State::Ground || b < 0x20 || b == 0x7F) ++controlBytes_;
    switch (state_) {
    case State::Ground:
        if (b < 0x20 || b == 0x7F) {
            // A control byte ends any partial UTF-8 sequence without printing the replacement
            // character.
            utf8Left_ = 0;
            control(b);
        } else {
            decodeUtf8(b);
        }
        return;
    case State::Escape:
        escape(b);
        return;
    case State::EscapeIntermediate:
        // Intermediate bytes 0x20-0x2F keep waiting; the first byte from 0x30 up ends the sequence
        // with no effect.
        if (b >= 0x30) state_ = State::Ground;  // the final byte of e.g. ESC # 8 or ESC % G
        return;
    case State::Charset:
        // Slot 0 is set by ESC ( and slot 1 by ESC ). ESC * and ESC + use slot -1, so their
        // designation is read but dropped.
        if (charsetSlot_ >= 0) charsets_[charsetSlot_] = static_cast<char>(b);
        state_ = State::Ground;
        return;
    case State::Csi:
        // Digits build the current parameter, capped at 99999 so long digit runs cannot overflow
        // int. For example, ESC [ 1 2 ; 5 H yields params_ {12, 5}.
        if (b >= '0' && b <= '9') {
            if (!paramStarted_) {
                params_.push_back(0);
                paramStarted_ = true;
            }
            int& p = params_.back();
            p = std::min(p * 10 + (b - '0'), 99999);
        } else if (b == ';' || b == ':') {
            // A separator with no digits since the last one stores -1, which param() treats as
            // absent. ESC [ ; 5 H gives {-1, 5}, meaning row 1, column 5. A colon is treated the
            // same as a semicolon.
            if (!paramStarted_) params_.push_back(-1);  // an empty parameter: its default
            paramStarted_ = false;
        } else if (b >= '<' && b <= '?') {
            // A private marker counts only before any parameter digits; a marker byte met later is
            // ignored.
            if (params_.empty() && !paramStarted_) privateMarker_ = static_cast<char>(b);
        } else if (b >= 0x20 && b <= 0x2F) {
            intermediate_ = static_cast<char>(b);
        } else if (b >= 0x40 && b <= 0x7E) {
            state_ = State::Ground;
            csi(b);
        } else if (b == 0x1B) {
            // ESC inside a CSI abandons that sequence and starts a new escape.
            state_ = State::Escape;
        } else if (b < 0x20) {
            control(b);  // controls inside a sequence are carried out, as a VT does
        }
        return;
    case State::Osc:
        // OSC ends at BEL or at ESC \; any other byte after ESC returns to Osc, so the string goes
        // on.
        if (b == 0x07) state_ = State::Ground;
        else if (b == 0x1B) state_ = State::OscEscape;
        return;
    case State::OscEscape:
        state_ = b == '\\' ? State::Ground : State::Osc;
        return;
    case State::String:
        // DCS, SOS, PM and APC strings (ESC P, X, ^, _) end only at ESC \, and their content is
        // skipped.
        if (b == 0x1B) state_ = State::StringEscape;
        return;
    case State::StringEscape:
        state_ = b == '\\' ? State::Ground : State::String;
        return;
    }
}

// Builds a code point from a lead byte and its continuation bytes. utf8Left_ counts the
// continuations still owed, and each one shifts 6 more bits into utf8Code_. For E2 94 80, the code
// starts at 2 with 2 left, becomes (2<<6)|0x14 = 0x94, then (0x94<<6)|0 = 0x2500, which is printed
// as one cell.
void VtScreen::decodeUtf8(uint8_t b) {
    if (b < 0x80) {
        // An ASCII byte also drops any unfinished sequence without printing a replacement.
        utf8Left_ = 0;
        print(b);
        return;
    }
    if ((b & 0xC0) == 0x80) {
        // A continuation byte with no lead before it prints one U+FFFD.
        if (utf8Left_ == 0) {
            print(U'\uFFFD');
            return;
        }
        utf8Code_ = (utf8Code_ << 6) | (b & 0x3F);
        if (--utf8Left_ == 0) print(utf8Code_);
        return;
    }
    if (utf8Left_ != 0) print(U'\uFFFD');  // a sequence cut short
    if ((b & 0xE0) == 0xC0) {
        utf8Code_ = b & 0x1F;
        utf8Left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8Code_ = b & 0x0F;
        utf8Left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8Code_ = b & 0x07;
        utf8Left_ = 3;
    } else {
        // Bytes F8-FF are not lead bytes, so each prints one U+FFFD.
        utf8Left_ = 0;
        print(U'\uFFFD');
    }
}

void VtScreen::control(uint8_t b) {
    switch (b) {
    case 0x08:  // backspace
        if (cx_ > 0) --cx_;
        wrapPending_ = false;
        break;
    case 0x09:  // tab: stops every 8 columns
        // Moves to the next multiple of 8 but stops at the last column: from column 5 to 8, from 8
        // to 16, and in 80 columns from 75 to 79.
        cx_ = std::min(columns_ - 1, (cx_ / 8 + 1) * 8);
        wrapPending_ = false;
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        // LF, VT and FF all act as a line feed. The column is kept, so starting a fresh line needs
        // a CR as well.
        lineFeed();
        break;
    case 0x0D:
        cx_ = 0;
        wrapPending_ = false;
        break;
    case 0x0E:
        // SO and SI choose the slot of charsets_ that print() consults: 1 for SO, 0 for SI.
        activeCharset_ = 1;
        break;
    case 0x0F:
        activeCharset_ = 0;
        break;
    case 0x18:
    case 0x1A:
        // CAN and SUB cancel a sequence in progress. In Csi they arrive here because byte()
        // forwards controls to control().
        state_ = State::Ground;
        break;
    case 0x1B:
        state_ = State::Escape;
        break;
    default:
        break;  // bell and the rest show nothing
    }
}

void VtScreen::escape(uint8_t b) {
    // Most escapes finish at once, so Ground is set first and only the cases that start a longer
    // sequence change it.
    state_ = State::Ground;
    switch (b) {
    case '[':
        state_ = State::Csi;
        // A new CSI starts with no parameters, marker or intermediate, so nothing carries over
        // from the previous sequence.
        params_.clear();
        paramStarted_ = false;
        privateMarker_ = 0;
        intermediate_ = 0;
        break;
    case ']':
        state_ = State::Osc;
        break;
    case 'P':
    case 'X':
    case '^':
    case '_':
        state_ = State::String;
        break;
    case '(':
    case ')':
        charsetSlot_ = b == '(' ? 0 : 1;
        state_ = State::Charset;
        break;
    case '*':
    case '+':
        charsetSlot_ = -1;
        state_ = State::Charset;
        break;
    case '#':
    case ' ':
    case '%':
        state_ = State::EscapeIntermediate;
        break;
    case '7':
        saveCursor();
        break;
    case '8':
        restoreCursor();
        break;
    case 'D':
        lineFeed();
        break;
    case 'E':
        cx_ = 0;
        lineFeed();
        break;
    case 'M':
        reverseIndex();
        break;
    case 'c':
        // ESC c clears both screens and returns every mode to its start value.
        reset();
        break;
    // ESC ESC restarts the escape, leaving the state in Escape.
    case 0x1B:
        state_ = State::Escape;
        break;
    default:
        break;  // keypad modes, tab set and the like change nothing on the screen
    }
}

// Returns the fallback for a missing, empty (-1) or zero parameter, so ESC [ 0 A moves up one line
// just as ESC [ A does.
int VtScreen::param(std::size_t i, int fallback) const {
    if (i >= params_.size() || params_[i] <= 0) return fallback;
    return params_[i];
}

void VtScreen::csi(uint8_t final) {
    // With a '?' marker, only the DEC private set/reset modes act; other '?' sequences are
    // dropped.
    if (privateMarker_ == '?') {
        if (final == 'h' || final == 'l') setMode(final == 'h');
        return;
    }
    if (privateMarker_ != 0 || intermediate_ != 0) return;  // queries and settings not shown

    // n is the count most finals use, and it is at least 1. Any CSI command handled below also
    // cancels a pending wrap.
    int n = param(0, 1);
    wrapPending_ = false;
    switch (final) {
    case 'A':
        // Moving up stops at the top margin when the cursor is at or below it, and at row 0
        // otherwise. With top_ 5, ESC [ 10 A from row 7 lands on row 5.
        cy_ = std::max(cy_ >= top_ ? top_ : 0, cy_ - n);
        break;
    case 'B':
    case 'e':
        // Moving down stops at the bottom margin when the cursor is at or above it, and at the
        // last row otherwise.
        cy_ = std::min(cy_ <= bottom_ ? bottom_ : rows_ - 1, cy_ + n);
        break;
    case 'C':
    case 'a':
        cx_ = std::min(columns_ - 1, cx_ + n);
        break;
    case 'D':
        cx_ = std::max(0, cx_ - n);
        break;
    case 'E':
        cy_ = std::min(cy_ <= bottom_ ? bottom_ : rows_ - 1, cy_ + n);
        cx_ = 0;
        break;
    case 'F':
        cy_ = std::max(cy_ >= top_ ? top_ : 0, cy_ - n);
        cx_ = 0;
        break;
    case 'G':
    case '`':
        // Absolute column, 1-based in the sequence: ESC [ 10 G puts the cursor at column index 9.
        cx_ = std::min(columns_ - 1, n - 1);
        break;
    case 'H':
    case 'f':
        // Row and column are 1-based, and in origin mode the row counts from the top margin.
        // clampCursor keeps the result on screen, so ESC [ 99 ; 99 H on 80x24 lands at column 79,
        // row 23.
        cy_ = param(0, 1) - 1 + (originMode_ ? top_ : 0);
        cx_ = param(1, 1) - 1;
        clampCursor();
        break;
    case 'd':
        cy_ = n - 1 + (originMode_ ? top_ : 0);
        clampCursor();
        break;
    case 'I':
        for (int i = 0; i < n; ++i) cx_ = std::min(columns_ - 1, (cx_ / 8 + 1) * 8);
        break;
    case 'Z':
        // Back tab to the previous multiple of 8: from 17 to 16, from 16 to 8, and 0 stays 0.
        for (int i = 0; i < n; ++i) cx_ = cx_ == 0 ? 0 : (cx_ - 1) / 8 * 8;
        break;
    case 'J': {
        // Mode 0 erases from the cursor to the end of the screen, mode 1 from the start through
        // the cursor, and any other value the whole screen.
        int mode = param(0, 0);
        if (mode == 0) {
            eraseCells(cy_, cx_, columns_);
            for (int r = cy_ + 1; r < rows_; ++r) eraseCells(r, 0, columns_);
        } else if (mode == 1) {
            for (int r = 0; r < cy_; ++r) eraseCells(r, 0, columns_);
            eraseCells(cy_, 0, cx_ + 1);
        } else {
            for (int r = 0; r < rows_; ++r) eraseCells(r, 0, columns_);
        }
        break;
    }
    case 'K': {
        int mode = param(0, 0);
        if (mode == 0) eraseCells(cy_, cx_, columns_);
        else if (mode == 1) eraseCells(cy_, 0, cx_ + 1);
        else eraseCells(cy_, 0, columns_);
        break;
    }
    case 'L':
        // Insert and delete line act only when the cursor is inside the scroll region. They move
        // the rows between the cursor and bottom_, and the column is reset either way.
        if (cy_ >= top_ && cy_ <= bottom_) scrollDown(cy_, bottom_, n);
        cx_ = 0;
        break;
    case 'M':
        if (cy_ >= top_ && cy_ <= bottom_) scrollUp(cy_, bottom_, n);
        cx_ = 0;
        break;
    case 'P': {
        auto& g = grid();
        // n is capped at the cells from the cursor to the row's end. Delete shifts the rest of the
        // row left by n and blanks the last n cells: deleting 2 at column 3 in 10 columns moves
        // 5-9 to 3-7 and blanks 8-9.
        n = std::min(n, columns_ - cx_);
        for (int c = cx_; c + n < columns_; ++c) g[index(c, cy_)] = g[index(c + n, cy_)];
        eraseCells(cy_, columns_ - n, columns_);
        break;
    }
    case '@': {
        auto& g = grid();
        n = std::min(n, columns_ - cx_);
        // Insert copies from the row's end leftwards so no cell is overwritten before it is read,
        // then blanks the n cells at the cursor. Cells pushed past the last column are lost.
        for (int c = columns_ - 1; c >= cx_ + n; --c) g[index(c, cy_)] = g[index(c - n, cy_)];
        eraseCells(cy_, cx_, cx_ + n);
        break;
    }
    case 'X':
        eraseCells(cy_, cx_, std::min(columns_, cx_ + n));
        break;
    case 'S':
        scrollUp(top_, bottom_, n);
        break;
    case 'T':
        // Scroll down acts only in its form with at most one parameter.
        if (params_.size() <= 1) scrollDown(top_, bottom_, n);
        break;
    case 'b':
        if (lastPrinted_ != 0)
            for (int i = 0; i < std::min(n, columns_ * rows_); ++i) print(lastPrinted_);
        break;
    case 'r': {
        // Margins are 1-based and inclusive, and the bottom defaults to the last row. A region of
        // fewer than two rows is refused, so ESC [ 5 ; 5 r changes nothing.
        int top = param(0, 1) - 1;
        int bottom = param(1, rows_) - 1;
        bottom = std::min(bottom, rows_ - 1);
        if (top < bottom) {
            top_ = top;
            bottom_ = bottom;
            cx_ = 0;
            cy_ = originMode_ ? top_ : 0;
        }
        break;
    }
    case 'm':
        sgr();
        break;
    case 'h':
    case 'l':
        for (std::size_t i = 0; i < params_.size(); ++i)
            if (params_[i] == 4) insertMode_ = final == 'h';
        break;
    case 'n':
        // DSR 6 reports the cursor, 1-based, as ESC [ row ; column R: with cx_ 9 and cy_ 2 the
        // reply is ESC [ 3 ; 10 R. DSR 5 gets a status reply.
        if (param(0, 0) == 6)
            replies_ += "\x1b[" + std::to_string(cy_ + 1) + ";" + std::to_string(cx_ + 1) + "R";
        else if (param(0, 0) == 5)
            replies_ += "\x1b[0n";
        break;
    case 'c':
        // Primary device attributes always get the same fixed reply.
        replies_ += "\x1b[?1;2c";
        break;
    case 's':
        // ESC [ s and ESC [ u save and restore the cursor only when they have no parameters.
        if (params_.empty()) saveCursor();
        break;
    case 'u':
        if (params_.empty()) restoreCursor();
        break;
    default:
        break;  // window operations, tab clearing and the like
    }
}

void VtScreen::setMode(bool on) {
    // Each parameter of ESC [ ? ... h or l is applied in the order given.
    for (int p : params_) {
        switch (p) {
        case 1:
            appCursorKeys_ = on;
            break;
        case 6:
            originMode_ = on;
            // Switching origin mode homes the cursor: to the top margin when it turns on, to row 0
            // when it turns off.
            cx_ = 0;
            cy_ = on ? top_ : 0;
            break;
        case 7:
            autowrap_ = on;
            break;
        case 25:
            cursorVisible_ = on;
            break;
        case 47:
        case 1047:
            // 47 and 1047 switch screens without clearing on entry. Leaving with 1047 passes
            // clear, which blanks the alternate grid.
            switchScreen(on, !on && p == 1047);
            break;
        case 1048:
            on ? saveCursor() : restoreCursor();
            break;
        case 1049:
            if (on) {
                // 1049 saves into savedMain_, kept apart from saved_ so an ESC 7 on the alternate
                // screen does not overwrite it, then enters a cleared alternate screen. Leaving
                // puts back only the position and the attribute.
                savedMain_ = {cx_, cy_, attr_, originMode_, {charsets_[0], charsets_[1]},
                              activeCharset_};
                switchScreen(true, true);
            } else {
                switchScreen(false, false);
                cx_ = savedMain_.cx;
                cy_ = savedMain_.cy;
                attr_ = savedMain_.attr;
                clampCursor();
            }
            break;
        default:
            break;
        }
    }
}

void VtScreen::switchScreen(bool alternate, bool clear) {
    if (clear && alternate) {
        // Entering with clear fills the alternate grid with blanks in the current background.
        for (auto& c : alt_) c = VtCell{U' ', VtAttr{-1, attr_.bg, 0}};
    }
    if (clear && !alternate) {
        for (auto& c : alt_) c = VtCell{};
    }
    alternate_ = alternate;
    wrapPending_ = false;
}

// Applies the SGR parameters left to right onto attr_. An empty list and a 0 both reset every
// attribute, and an empty parameter (-1) counts as 0.
void VtScreen::sgr() {
    if (params_.empty()) {
        attr_ = VtAttr{};
        return;
    }
    for (std::size_t i = 0; i < params_.size(); ++i) {
        int p = params_[i] < 0 ? 0 : params_[i];
        // Reads the extended colour form after 38 or 48 and moves i past it. 38;5;208 sets palette
        // 208, and 38;2;255;128;0 sets 0x1000000|0xFF8000 = 0x1FF8000. When too few numbers
        // follow, nothing changes and they are read as separate parameters.
        auto colour = [&](int32_t& target) {
            // 38;5;n or 38;2;r;g;b
            if (i + 1 >= params_.size()) return;
            if (params_[i + 1] == 5 && i + 2 < params_.size()) {
                target = std::clamp(params_[i + 2], 0, 255);
                i += 2;
            } else if (params_[i + 1] == 2 && i + 4 < params_.size()) {
                target = 0x1000000 | (std::clamp(params_[i + 2], 0, 255) << 16) |
                         (std::clamp(params_[i + 3], 0, 255) << 8) | std::clamp(params_[i + 4], 0, 255);
                i += 4;
            }
        };
        switch (p) {
        case 0: attr_ = VtAttr{}; break;
        case 1: attr_.flags |= VtAttr::kBold; break;
        case 2: attr_.flags |= VtAttr::kDim; break;
        case 3: attr_.flags |= VtAttr::kItalic; break;
        case 4: attr_.flags |= VtAttr::kUnderline; break;
        case 5: attr_.flags |= VtAttr::kBlink; break;
        case 7: attr_.flags |= VtAttr::kReverse; break;
        case 8: attr_.flags |= VtAttr::kInvisible; break;
        case 9: attr_.flags |= VtAttr::kStrike; break;
        case 22: attr_.flags &= ~(VtAttr::kBold | VtAttr::kDim); break;
        case 23: attr_.flags &= ~VtAttr::kItalic; break;
        case 24: attr_.flags &= ~VtAttr::kUnderline; break;
        case 25: attr_.flags &= ~VtAttr::kBlink; break;
        case 27: attr_.flags &= ~VtAttr::kReverse; break;
        case 28: attr_.flags &= ~VtAttr::kInvisible; break;
        case 29: attr_.flags &= ~VtAttr::kStrike; break;
        case 38: colour(attr_.fg); break;
        case 39: attr_.fg = -1; break;
        case 48: colour(attr_.bg); break;
        case 49: attr_.bg = -1; break;
        default:
            // The basic colours map to palette 0-7 and the bright ones to 8-15: 31 gives fg 1, and
            // 94 gives fg 12.
            if (p >= 30 && p <= 37) attr_.fg = p - 30;
            else if (p >= 40 && p <= 47) attr_.bg = p - 40;
            else if (p >= 90 && p <= 97) attr_.fg = p - 90 + 8;
            else if (p >= 100 && p <= 107) attr_.bg = p - 100 + 8;
            break;
        }
    }
}

void VtScreen::print(char32_t ch) {
    // With the DEC graphics set in the active slot, 0x60-0x7E map through kDecGraphics, so 'q'
    // (0x71) takes index 17, '─'.
    if (charsets_[activeCharset_] == '0' && ch >= 0x60 && ch <= 0x7E) ch = kDecGraphics[ch - 0x60];
    // Wrapping is deferred: writing the last column does not move to the next line until another
    // character follows, and only then does a line feed (and perhaps a scroll) happen.
    if (wrapPending_ && autowrap_) {
        cx_ = 0;
        lineFeed();
    }
    wrapPending_ = false;
    auto& g = grid();
    if (insertMode_) {
        // Insert mode shifts the row right by one from the cursor, dropping the row's last cell.
        for (int c = columns_ - 1; c > cx_; --c) g[index(c, cy_)] = g[index(c - 1, cy_)];
    }
    g[index(cx_, cy_)] = VtCell{ch, attr_};
    lastPrinted_ = ch;
    // At the last column the cursor stays put and a wrap becomes pending (only with autowrap);
    // otherwise the cursor advances.
    if (cx_ == columns_ - 1) wrapPending_ = autowrap_;
    else ++cx_;
}

void VtScreen::clampCursor() {
    cx_ = std::clamp(cx_, 0, columns_ - 1);
    cy_ = std::clamp(cy_, 0, rows_ - 1);
    wrapPending_ = false;
}

void VtScreen::lineFeed() {
    wrapPending_ = false;
    // A line feed scrolls only at the bottom margin. Below the region the cursor moves down until
    // the last row and then stays there.
    if (cy_ == bottom_) scrollUp(top_, bottom_, 1);
    else if (cy_ < rows_ - 1) ++cy_;
}

void VtScreen::reverseIndex() {
    wrapPending_ = false;
    // A reverse index scrolls the region down only at the top margin. Above the region the cursor
    // moves up until row 0 and then stays there.
    if (cy_ == top_) scrollDown(top_, bottom_, 1);
    else if (cy_ > 0) --cy_;
}

void VtScreen::scrollUp(int top, int bottom, int n) {
    auto& g = grid();
    // n is capped at the region's height, so scrolling 100 lines in a 24-row region just blanks
    // it. Rows move up by n, the last n rows of the region are blanked, and rows outside the
    // region are untouched.
    n = std::min(n, bottom - top + 1);
    for (int r = top; r + n <= bottom; ++r)
        std::copy_n(g.begin() + index(0, r + n), columns_, g.begin() + index(0, r));
    for (int r = bottom - n + 1; r <= bottom; ++r) eraseCells(r, 0, columns_);
}

void VtScreen::scrollDown(int top, int bottom, int n) {
    auto& g = grid();
    n = std::min(n, bottom - top + 1);
    // Copies from the bottom up so each source row is read before it is overwritten.
    for (int r = bottom; r - n >= top; --r)
        std::copy_n(g.begin() + index(0, r - n), columns_, g.begin() + index(0, r));
    for (int r = top; r < top + n; ++r) eraseCells(r, 0, columns_);
}

void VtScreen::eraseCells(int row, int from, int to) {
    // Erased cells take the current background (xterm's back-colour erase).
    auto& g = grid();
    // from and to are clipped to the row, so callers may pass a to past the end.
    from = std::max(0, from);
    to = std::min(columns_, to);
    for (int c = from; c < to; ++c) g[index(c, row)] = VtCell{U' ', VtAttr{-1, attr_.bg, 0}};
}

void VtScreen::saveCursor() {
    // Saves the position, attribute, origin mode, both charset slots and the active slot.
    // restoreCursor puts all of them back and clamps the position.
    saved_ = {cx_, cy_, attr_, originMode_, {charsets_[0], charsets_[1]}, activeCharset_};
}

void VtScreen::restoreCursor() {
    cx_ = saved_.cx;
    cy_ = saved_.cy;
    attr_ = saved_.attr;
    originMode_ = saved_.originMode;
    charsets_[0] = saved_.charsets[0];
    charsets_[1] = saved_.charsets[1];
    activeCharset_ = saved_.activeCharset;
    clampCursor();
}

void VtScreen::reset() {
    // The grids keep their size. The cursor, attribute, scroll region, modes and charsets return
    // to their constructor values.
    main_.assign(main_.size(), VtCell{});
    alt_.assign(alt_.size(), VtCell{});
    alternate_ = false;
    cx_ = cy_ = 0;
    wrapPending_ = false;
    attr_ = VtAttr{};
    top_ = 0;
    bottom_ = rows_ - 1;
    autowrap_ = true;
    originMode_ = false;
    insertMode_ = false;
    cursorVisible_ = true;
    appCursorKeys_ = false;
    charsets_[0] = charsets_[1] = 'B';
    activeCharset_ = 0;
}
