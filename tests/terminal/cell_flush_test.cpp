/*
 * Tests the flush that turns an 80x25 PC text screen (a character byte and an attribute byte per
 * cell) into terminal output, by replaying that output on MiniTerminal, a small ANSI interpreter,
 * and checking every cell it then shows. A CellFlush keeps state between frame calls: its first
 * frame clears the terminal and later frames send only the differences. So each test feeds its
 * frames in order to one flush and one terminal, or builds a fresh terminal when the flush must
 * redraw everything. Expected looks come from the flush's own attrSequence, and a separate test
 * pins that colour mapping to exact bytes.
 */
#include "platform/terminal/cell_flush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/glyphs.h"

namespace {

// xterm's strings with 256 colours, as terminfo gives them for xterm-256color.
TerminalCaps xterm256() {
    // Starting from the ANSI fallback keeps its other strings and replaces only the two colour
    // strings and the colour count, which lets the flush use bright colours directly (93, 101)
    // instead of bold.
    TerminalCaps c = ansiCaps();
    c.setForeground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    c.setBackground = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    c.colours = 256;
    return c;
}

// A small ANSI terminal: enough of xterm to replay what the flush writes and see the result,
// with scroll regions, erasing (with or without back-colour erase) and repeating.
class MiniTerminal {
public:
    // The SGR state of the terminal; the defaulted == compares every field, so any difference in
    // colour or flags makes two looks unequal.
    struct Look {
        int fg = -1, bg = -1;  // -1: the terminal's default colour
        bool bold = false, blink = false, reverse = false;
        bool operator==(const Look&) const = default;
    };
    // A default Cell is a blank in the default look, which is what a cleared screen holds.
    struct Cell {
        char32_t glyph = U' ';
        Look look;
    };

    // bce decides whether erased and scrolled-in cells take the current background. bottom_ starts
    // at the last row, so the scroll region is the whole screen until an ESC[r changes it.
    MiniTerminal(int columns, int rows, bool bce = false)
        : columns_(columns), rows_(rows), bottom_(rows - 1), bce_(bce), cells_(columns * rows) {}

    // Any escape or control byte this terminal does not model fails the test, so the flush cannot
    // emit something this replay ignores. ASSERT macros only return from apply itself, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void apply(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, bytes.size()) << "cut escape sequence";
                if (bytes[i + 1] == '[') {
                    // A CSI runs up to its final byte, the first in 0x40 to 0x7E; for "\x1b[6;11H"
                    // the parameter text is "6;11" and the final is 'H'.
                    std::size_t j = i + 2;
                    while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                    ASSERT_LT(j, bytes.size()) << "cut escape sequence";
                    // Wrapped so that a fatal failure inside csi also ends apply, instead of going
                    // on to parse the rest.
                    ASSERT_NO_FATAL_FAILURE(csi(bytes.substr(i + 2, j - i - 2), bytes[j]));
                    i = j + 1;
                } else if (bytes[i + 1] == 'M') {  // reverse index
                    // Reverse index on the region's top row scrolls the region down by one;
                    // elsewhere it moves up, stopping at row 0.
                    pendingWrap_ = false;
                    if (row_ == top_) {
                        scroll(-1);
                    } else if (row_ > 0) {
                        --row_;
                    }
                    i += 2;
                } else if (bytes.compare(i + 1, 2, "(B") == 0) {  // the ASCII character set
                    i += 3;
                } else {
                    FAIL() << "unknown escape sequence at " << i;
                }
                continue;
            }
            if (b < 0x20) {
                if (b == '\r') {
                    col_ = 0;
                } else if (b == '\n') {
                    // Line feed on the region's bottom scrolls the region; below the region it
                    // moves down to the last row and no further. It leaves the column alone: only
                    // CR returns to column 0.
                    if (row_ == bottom_) {
                        scroll(1);
                    } else if (row_ < rows_ - 1) {
                        ++row_;
                    }
                } else if (b == '\b') {
                    if (col_ > 0) --col_;
                } else if (b != 0x0F) {  // shift-in: the first character set, already in use
                    FAIL() << "control byte " << int(b) << " in the output";
                }
                // Every control byte, like every cursor move, cancels a pending wrap.
                pendingWrap_ = false;
                ++i;
                continue;
            }
            char32_t cp = b;
            std::size_t n = 1;
            // UTF-8 decoding: the lead byte gives the length and its payload bits, and each
            // continuation byte adds six bits; E2 96 91 gives 2, then 0x96, then 0x2591.
            // Continuation bytes are not checked.
            if (b >= 0xF0) {
                n = 4, cp = b & 0x07;
            } else if (b >= 0xE0) {
                n = 3, cp = b & 0x0F;
            } else if (b >= 0xC0) {
                n = 2, cp = b & 0x1F;
            }
            for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (bytes[i + k] & 0x3F);
            put(cp);
            i += n;
        }
    }

    // The look an attribute sequence sets from the terminal's defaults.
    static Look lookOf(const std::string& sequence) {
        // A fresh 1x1 terminal starts in the default look, so the result is what the sequence sets
        // from the defaults.
        MiniTerminal t(1, 1);
        t.apply(sequence);
        return t.look_;
    }

    // Column first, then row; cells are stored row by row.
    const Cell& at(int c, int r) const { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorColumn() const { return col_; }
    int cursorRow() const { return row_; }
    // Counts only wraps past the bottom row. Writing a character there with the wrap still pending
    // scrolls the region, and put counts that here rather than in regionScrolls.
    int scrolled() const { return scrolled_; }            // by writing past the bottom row
    int regionScrolls() const { return regionScrolls_; }  // asked for in a scroll region

private:
    // A missing or zero parameter takes the default, as CSI defines it, so "ESC[H" and "ESC[0;0H"
    // both go to the top-left corner.
    int param(const std::vector<int>& p, std::size_t i, int absent) const {
        return i < p.size() && p[i] > 0 ? p[i] : absent;
    }

    void csi(const std::string& text, char final) {
        if (final == 'l' || final == 'h') {  // modes: only the cursor's matters here
            // Only ?25, the cursor's visibility, is tracked; other mode changes are accepted and
            // ignored.
            if (text == "?25") cursorVisible_ = final == 'h';
            return;
        }
        if (final == 'c' && text.rfind('?', 0) == 0) return;  // the console's cursor shape
        std::vector<int> p;
        // Splits at ';', running one step past the end, so empty text gives one 0 and "1;" gives 1
        // then 0. The assertion rejects any text but digits and semicolons, such as private
        // sequences other than those handled above.
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = text.find(';', at);
            if (end == std::string::npos) end = text.size();
            ASSERT_EQ(text.find_first_not_of("0123456789;"), std::string::npos)
                << "unknown sequence ESC[" << text << final;
            p.push_back(end > at ? std::stoi(text.substr(at, end - at)) : 0);
            at = end + 1;
        }
        // n is the count or position for S, T, X, b, G, d and A to D, 1 when absent.
        int n = param(p, 0, 1);
        // rep writes through put, which handles the pending wrap itself; every other sequence
        // cancels it.
        if (final != 'b') pendingWrap_ = false;
        switch (final) {
        case 'H':
            // H takes a 1-based row and column, clamped to the screen: "6;11" puts the cursor at
            // row 5, column 10.
            row_ = std::min(param(p, 0, 1), rows_) - 1;
            col_ = std::min(param(p, 1, 1), columns_) - 1;
            break;
        case 'J':  // from the cursor to the end (the cursor is home for a clear)
            // Erases from the cursor to the end whatever the parameter, so "ESC[H ESC[2J" blanks
            // the whole screen.
            for (int i = row_ * columns_ + col_; i < columns_ * rows_; ++i) cells_[static_cast<std::size_t>(i)] = blank();
            break;
        case 'r':
            // The region is given 1-based and inclusive, defaults to the full height, and homes
            // the cursor. It must span at least two rows.
            top_ = param(p, 0, 1) - 1;
            bottom_ = std::min(param(p, 1, rows_), rows_) - 1;
            ASSERT_LT(top_, bottom_) << "scroll region " << text;
            row_ = col_ = 0;
            break;
        case 'S':
            scroll(n);
            break;
        case 'T':
            scroll(-n);
            break;
        case 'X':
            // Erases n cells from the cursor, clipped at the right edge, without moving the
            // cursor.
            for (int c = col_; c < std::min(columns_, col_ + n); ++c) cells_[static_cast<std::size_t>(row_ * columns_ + c)] = blank();
            break;
        case 'b':
            // Repeats the last printed character n times through put, so the repeats wrap and
            // scroll like printed text. A repeat before any character has been printed fails.
            ASSERT_NE(last_, 0u) << "repeat without a character";
            // rep passes its character as one byte: tmux, for one, repeats no other.
            ASSERT_LT(last_, 0x80u) << "repeat of a character of more than one byte";
            for (int k = 0; k < n; ++k) put(last_);
            break;
        case 'G':
            // G and d are absolute and 1-based; A to D move relative to the cursor and stop at the
            // edges.
            col_ = std::min(n, columns_) - 1;
            break;
        case 'd':
            row_ = std::min(n, rows_) - 1;
            break;
        case 'A':
            row_ = std::max(row_ - n, 0);
            break;
        case 'B':
            row_ = std::min(row_ + n, rows_ - 1);
            break;
        case 'C':
            col_ = std::min(col_ + n, columns_ - 1);
            break;
        case 'D':
            col_ = std::max(col_ - n, 0);
            break;
        case 'm':
            sgr(p);
            break;
        default:
            FAIL() << "unknown sequence ESC[" << text << final;
        }
    }

    void sgr(const std::vector<int>& p) {
        // Parameters apply in order, so "ESC[0;33m" resets and then sets the foreground, and a
        // bare "ESC[m" parses as {0}, a reset. 90 to 97 and 100 to 107 become colours 8 to 15. A
        // 38;5;n or 48;5;n form consumes its two extra parameters. An unknown value is recorded as
        // a failure without stopping the parse.
        for (std::size_t i = 0; i < p.size(); ++i) {
            int v = p[i];
            if (v == 0) {
                look_ = Look{};
            } else if (v == 1) {
                look_.bold = true;
            } else if (v == 5) {
                look_.blink = true;
            } else if (v == 7) {
                look_.reverse = true;
            } else if (v >= 30 && v <= 37) {
                look_.fg = v - 30;
            } else if (v >= 40 && v <= 47) {
                look_.bg = v - 40;
            } else if (v >= 90 && v <= 97) {
                look_.fg = v - 90 + 8;
            } else if (v >= 100 && v <= 107) {
                look_.bg = v - 100 + 8;
            } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? look_.fg : look_.bg) = p[i + 2];
                i += 2;
            } else if (v == 39 || v == 49) {
                (v == 39 ? look_.fg : look_.bg) = -1;
            } else {
                ADD_FAILURE() << "unknown attribute " << v;
            }
        }
    }

    // With back-colour erase only the current background carries over; the foreground and the
    // flags stay at their defaults.
    Cell blank() const {
        Cell c;
        if (bce_) c.look.bg = look_.bg;
        return c;
    }

    // Moves the rows of the scroll region up (n > 0) or down, blanking the rows it leaves.
    void scroll(int n) {
        // Counted once per call, however many rows the call moves.
        ++regionScrolls_;
        for (int k = 0; k < std::abs(n); ++k) {
            // Each step shifts the region's rows by one: with top 2, bottom 5 and n = 1, rows 3 to
            // 5 move to 2 to 4 and row 5 is blanked. Rows outside the region are untouched.
            auto row = [this](int r) { return cells_.begin() + r * columns_; };
            if (n > 0) {
                std::copy(row(top_ + 1), row(bottom_ + 1), row(top_));
                std::fill(row(bottom_), row(bottom_ + 1), blank());
            } else {
                std::copy_backward(row(top_), row(bottom_), row(bottom_ + 1));
                std::fill(row(top_), row(top_ + 1), blank());
            }
        }
    }

    void put(char32_t cp) {
        // Wrapping is deferred as on xterm: a character in the last column leaves the cursor
        // there, and the next printed character first moves to column 0 of the next line.
        if (pendingWrap_) {
            col_ = 0;
            if (row_ == bottom_) {
                scroll(1);
                // A scroll caused by a wrap is undone in regionScrolls_ and counted in scrolled_
                // instead, so tests can tell an unintended scroll from one the flush requested.
                --regionScrolls_;
                ++scrolled_;
            } else if (row_ < rows_ - 1) {
                ++row_;
            }
            pendingWrap_ = false;
        }
        cells_[static_cast<std::size_t>(row_ * columns_ + col_)] = Cell{cp, look_};
        last_ = cp;
        if (col_ == columns_ - 1) {
            pendingWrap_ = true;
        } else {
            ++col_;
        }
    }

    int columns_, rows_;
    // top_ and bottom_ are the scroll region's rows, 0-based and inclusive.
    int top_ = 0, bottom_;
    bool bce_;
    std::vector<Cell> cells_;
    int row_ = 0, col_ = 0;
    bool pendingWrap_ = false;
    bool cursorVisible_ = true;
    Look look_;
    // The last printed character, for rep; 0 until anything has been printed.
    char32_t last_ = 0;
    int scrolled_ = 0;
    int regionScrolls_ = 0;
};

// What can be seen of a cell: a blank shows only its background (in reverse video, its
// foreground colour and intensity).
bool looksAlike(const MiniTerminal::Cell& shown, char32_t glyph, const MiniTerminal::Look& look) {
    // A glyph other than a space must match in every attribute. A space shows only its background,
    // or in reverse video its foreground and bold. The leading 0 or 1 in the tuple keeps the two
    // cases apart: a reversed blank with fg 3 and bold gives (1, 3, true), while a blank with bg 3
    // gives (0, 3, false).
    if (shown.glyph != glyph) return false;
    if (glyph != U' ') return shown.look == look;
    auto background = [](const MiniTerminal::Look& l) {
        return l.reverse ? std::make_tuple(1, l.fg, l.bold) : std::make_tuple(0, l.bg, false);
    };
    return background(shown.look) == background(look);
}

std::vector<uint8_t> blankCells() {
    // Two bytes per cell, character then attribute, 80 by 25; every cell is a space with attribute
    // 0x07, which the colour test maps to 37 on 40.
    std::vector<uint8_t> cells(2 * 80 * 25);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    return cells;
}

void expectTerminalShows(const MiniTerminal& t, const CellFlush& flush,
                         const std::vector<uint8_t>& cells, int columns, int rows) {
    std::vector<MiniTerminal::Look> looks;
    // The expected look of each of the 256 attributes is taken from the flush's own mapping,
    // replayed; this checks positions, glyphs and consistency, not the mapping itself.
    for (int a = 0; a < 256; ++a) looks.push_back(MiniTerminal::lookOf(flush.attrSequence(static_cast<uint8_t>(a))));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // A terminal larger than the picture must stay blank in the default look outside its
            // 80 by 25 cells.
            if (c >= 80 || r >= 25) {  // beyond the picture: blank in the default colours
                ASSERT_TRUE(looksAlike(t.at(c, r), U' ', {})) << "cell " << c << "," << r;
                continue;
            }
            std::size_t i = 2 * static_cast<std::size_t>(r * 80 + c);
            const auto& look = looks[cells[i + 1]];
            // Each character byte is expected as its code-page-437 code point, in the look of its
            // attribute; the first mismatch stops the check.
            ASSERT_TRUE(looksAlike(t.at(c, r), cp437ToUnicode(cells[i]), look))
                << "cell " << c << "," << r << " shows U+" << std::hex << uint32_t(t.at(c, r).glyph)
                << " for " << int(cells[i]) << " attr " << int(cells[i + 1]);
        }
    }
}

// A named terminal description to run the flush against.
struct Family {
    std::string name;
    TerminalCaps caps;
};

// The terminals the flush must draw right on: those terminfo describes here, and the built-in
// fallbacks.
std::vector<Family> families() {
    // No colour strings and no colours, which leaves the flush only reverse, bold and blink.
    TerminalCaps mono = ansiCaps();
    mono.colours = 0;
    mono.setForeground.clear();
    mono.setBackground.clear();
    // The three built-in entries are always present. The terminfo ones are added only when
    // loadTerminalCaps reports them known, so the list depends on the machine's terminfo database.
    std::vector<Family> list = {{"built-in xterm-256color", xterm256()}, {"ansi", ansiCaps()},
                                {"ansi without colours", mono}};
    for (const char* term : {"xterm-256color", "screen-256color", "tmux-256color", "linux", "vt100"}) {
        bool known = false;
        TerminalCaps caps = loadTerminalCaps(term, &known);
        if (known) list.push_back({term, caps});
    }
    return list;
}

// A help-window-like picture: a frame, lines of text inside, a shade around it.
void drawWindow(std::vector<uint8_t>& cells, int firstLine) {
    // Every cell starts as 0xB0 in 0x17. Rows 2 to 22 and columns 2 to 75 form the window: bars at
    // columns 2 and 75, text from column 3.
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            std::size_t i = 2 * static_cast<std::size_t>(r * 80 + c);
            cells[i] = 0xB0;
            cells[i + 1] = 0x17;
            if (r >= 2 && r < 23 && c >= 2 && c < 76) {
                // Screen row r shows text line firstLine + r - 2, so drawWindow(n + 1) is
                // drawWindow(n) with the window's rows moved up by one, which the scrolling test
                // relies on.
                int line = firstLine + r - 2;
                int length = 20 + (line * 37) % 50;
                int k = c - 3;
                cells[i] = c == 2 || c == 75 ? 0xB3 : k < length ? 'a' + (line * 7 + k * 3) % 26 : ' ';
                cells[i + 1] = 0x1E;
            }
        }
    }
}

TEST(CellFlush, ReplayedOutputAlwaysShowsTheVideoMemory) {
    // Random frames, replayed on a terminal, must leave it showing exactly the video memory:
    // scattered cells, runs of one character (repeated, erased) and bands of rows moved up or
    // down (scrolled in a region), on every terminal and on one larger than the picture.
    for (const Family& family : families()) {
        for (auto [columns, rows] : {std::pair{80, 25}, std::pair{100, 30}}) {
            SCOPED_TRACE(family.name + " " + std::to_string(columns) + "x" + std::to_string(rows));
            // A fixed seed per family and size makes any failing step reproducible.
            std::mt19937 rng(7);
            CellFlush flush(family.caps, true);
            flush.resize(columns, rows);
            MiniTerminal term(columns, rows, family.caps.backColourErase);
            auto cells = blankCells();
            for (int step = 0; step < 300; ++step) {
                // Kind 0 moves a band of rows and kind 1 writes a run; kinds 2 and 3 both scatter
                // single changes.
                int kind = static_cast<int>(rng() % 4);
                if (kind == 0) {
                    // top is 0 to 22 and bottom is top + 2 to 24, so a band spans at least three
                    // rows. shift is 1 to bottom - top, keeping the moved rows inside the band:
                    // top 20 gives a bottom of 22, 23 or 24.
                    int top = static_cast<int>(rng() % 23);
                    int bottom = top + 2 + static_cast<int>(rng() % (23 - top));
                    int shift = 1 + static_cast<int>(rng() % static_cast<unsigned>(bottom - top));
                    bool up = rng() % 2 == 0;
                    auto row = [&](int r) { return cells.begin() + 2 * 80 * r; };
                    if (up) {
                        std::copy(row(top + shift), row(bottom + 1), row(top));
                    } else {
                        std::copy_backward(row(top), row(bottom + 1 - shift), row(bottom + 1));
                    }
                    // The rows the move leaves behind, at the bottom of the band when moving up
                    // and at its top when moving down, get fresh letters.
                    int fresh = up ? bottom + 1 - shift : top;
                    for (auto i = static_cast<std::size_t>(2 * 80 * fresh); i < static_cast<std::size_t>(2 * 80 * (fresh + shift)); i += 2) {
                        cells[i] = static_cast<uint8_t>('a' + rng() % 26);
                        cells[i + 1] = 0x1E;
                    }
                } else if (kind == 1) {
                    // A run of one character, a blank most often, in colours that may differ
                    // only in what a blank does not show.
                    std::size_t start = rng() % (80 * 25);
                    // The run may cross rows and is clipped at the end of the screen.
                    std::size_t length = 1 + rng() % 90;
                    // The character is 0xB0 about one time in three, otherwise a space or a 0
                    // byte, which the glyph test shows drawn as a space.
                    uint8_t ch = rng() % 3 == 0 ? 0xB0 : rng() % 2 == 0 ? ' ' : 0;
                    // Half of the runs use a random attribute, so blanks may differ from their
                    // neighbours only in a foreground that a blank does not show.
                    uint8_t attr = static_cast<uint8_t>(rng() % 2 == 0 ? 0x1E : rng() % 256);
                    for (std::size_t k = start; k < std::min<std::size_t>(start + length, 80 * 25); ++k) {
                        cells[2 * k] = ch;
                        cells[2 * k + 1] = attr;
                    }
                } else {
                    // Up to 39 scattered cells, three in four of them in 0x1E.
                    int changes = static_cast<int>(rng() % 40);
                    for (int k = 0; k < changes; ++k) {
                        std::size_t cell = rng() % (80 * 25);
                        cells[2 * cell] = static_cast<uint8_t>(rng() % 256);
                        cells[2 * cell + 1] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : 0x1E);
                    }
                }
                // The cursor lands anywhere in the picture and is visible two times in three.
                ScreenFrame f{cells, static_cast<int>(rng() % 80), static_cast<int>(rng() % 25),
                              rng() % 3 != 0};
                ASSERT_NO_FATAL_FAILURE(term.apply(flush.frame(f))) << "step " << step;
                ASSERT_NO_FATAL_FAILURE(expectTerminalShows(term, flush, cells, columns, rows))
                    << "step " << step;
                if (f.cursorVisible) {
                    ASSERT_EQ(term.cursorColumn(), f.cursorColumn) << "step " << step;
                    ASSERT_EQ(term.cursorRow(), f.cursorRow) << "step " << step;
                }
                // Visibility can only be checked where the terminal has a string to hide the
                // cursor.
                if (!family.caps.hideCursor.empty()) {
                    ASSERT_EQ(term.cursorVisible(), f.cursorVisible) << "step " << step;
                }
            }
            // Nothing scrolls by a wrap at the bottom, while over 300 steps the band moves are
            // mostly done with region scrolls.
            EXPECT_EQ(term.scrolled(), 0);
            EXPECT_GT(term.regionScrolls(), 10) << "moved bands of rows are scrolled, not redrawn";
        }
    }
}

TEST(CellFlush, ScrollingTextMovesTheRowsInsteadOfRedrawingThem) {
    // One line down or up in a window of text costs about its one new line, on every terminal.
    for (const Family& family : families()) {
        for (int shift : {1, -1, 3}) {
            SCOPED_TRACE(family.name + " shift " + std::to_string(shift));
            CellFlush flush(family.caps, true);
            MiniTerminal term(80, 25, family.caps.backColourErase);
            auto cells = blankCells();
            drawWindow(cells, 10);
            // The first frame draws the window; the second has its text moved by shift lines.
            term.apply(flush.frame(ScreenFrame{cells, 3, 2, true}));
            drawWindow(cells, 10 + shift);
            std::string out = flush.frame(ScreenFrame{cells, 3, 2, true});
            term.apply(out);
            expectTerminalShows(term, flush, cells, 80, 25);
            // A byte limit that grows with the number of new lines: shift 3 allows 420 bytes.
            EXPECT_LE(out.size(), 120u * static_cast<std::size_t>(std::abs(shift)) + 60) << out;
            EXPECT_GT(term.regionScrolls(), 0);
        }
    }
}

TEST(CellFlush, RunsOfOneCharacterAreRepeatedOrErasedWhereTheTerminalCan) {
    struct Case {
        const char* terminal;
        uint8_t ch;
        // The byte limit for the second frame of this case.
        std::size_t atMost;  // bytes for a row of 80 such cells over a row of text, with a
                             // cursor move and a colour change
    };
    const Case cases[] = {
        {"xterm-256color", '=', 30},    // the character and a repeat
        {"xterm-256color", ' ', 30},    // an erase in the background colour
        {"xterm-256color", 0xB0, 270},  // a repeat takes only characters of one byte
        {"linux", ' ', 30},
        {"linux", '=', 110},            // no repeat
        {"screen-256color", ' ', 110},  // neither: the blanks are written
    };
    for (const Case& c : cases) {
        bool known = false;
        TerminalCaps caps = loadTerminalCaps(c.terminal, &known);
        // Terminals missing from terminfo are skipped, so on some machines fewer cases run.
        if (!known) continue;  // terminfo does not describe this terminal here
        SCOPED_TRACE(std::string(c.terminal) + " " + std::to_string(c.ch));
        CellFlush flush(caps, true);
        MiniTerminal term(80, 25, caps.backColourErase);
        auto cells = blankCells();
        for (int k = 0; k < 80; ++k) {
            // Row 5 first holds letters cycling a to z in 0x1E; the second frame replaces every
            // character of that row with one character and keeps its attributes.
            cells[2 * (5 * 80 + k)] = static_cast<uint8_t>('a' + k % 26);
            cells[2 * (5 * 80 + k) + 1] = 0x1E;
        }
        term.apply(flush.frame(ScreenFrame{cells, 0, 0, false}));
        for (int k = 0; k < 80; ++k) cells[2 * (5 * 80 + k)] = c.ch;
        std::string out = flush.frame(ScreenFrame{cells, 0, 0, false});
        term.apply(out);
        expectTerminalShows(term, flush, cells, 80, 25);
        EXPECT_LE(out.size(), c.atMost) << out;
    }
}

TEST(CellFlush, SendsOnlyWhatChanged) {
    CellFlush flush(ansiCaps(), true);
    auto cells = blankCells();
    ScreenFrame f{cells, 0, 0, false};
    std::string first = flush.frame(f);
    // The first frame starts with a reset, a move home and a full clear.
    EXPECT_EQ(first.rfind("\x1b[m\x1b[H\x1b[2J", 0), 0u) << "the first frame clears the terminal";
    EXPECT_EQ(flush.frame(f), "") << "nothing changed, nothing sent";

    cells[2 * (5 * 80 + 10)] = 'X';
    // The cursor position is 1-based: row 5, column 10 becomes "6;11".
    EXPECT_EQ(flush.frame(f), "\x1b[6;11HX");

    // A new colour is set once for a run, adding to the colours in force where it can; the
    // cursor moves by the shortest way.
    cells[2 * (5 * 80 + 20)] = 'A';
    cells[2 * (5 * 80 + 20) + 1] = 0x1E;
    cells[2 * (5 * 80 + 21)] = 'B';
    cells[2 * (5 * 80 + 21) + 1] = 0x1E;
    // After the X the cursor is at column 11, so nine columns to the right reach column 20. Bold,
    // 33 and 44 are added on top of the 0x07 state without a reset.
    EXPECT_EQ(flush.frame(f), "\x1b[9C\x1b[1m\x1b[33m\x1b[44mAB");

    // Only the colour that changed; a reset where an intensity must go.
    cells[2 * (5 * 80 + 22)] = 'C';
    cells[2 * (5 * 80 + 22) + 1] = 0x1D;
    // 0x1D differs from 0x1E only in the foreground, so one colour sequence suffices.
    EXPECT_EQ(flush.frame(f), "\x1b[35mC");
    cells[2 * (5 * 80 + 23)] = 'D';
    cells[2 * (5 * 80 + 23) + 1] = 0x17;
    // 0x17 drops the intensity, which is written as a reset followed by both colours.
    EXPECT_EQ(flush.frame(f), "\x1b[m\x1b[37m\x1b[44mD");

    // The cursor alone.
    f.cursorVisible = true;
    f.cursorColumn = 3;
    f.cursorRow = 2;
    // Moving the cursor and showing it are sent even when no cell changed.
    EXPECT_EQ(flush.frame(f), "\x1b[3;4H\x1b[?25h");
    f.cursorVisible = false;
    EXPECT_EQ(flush.frame(f), "\x1b[?25l");
}

TEST(CellFlush, PcColoursBecomeTheTerminalsColours) {
    struct Case {
        const char* terminal;
        TerminalCaps caps;
        uint8_t attr;
        std::string sequence;
    };
    TerminalCaps noBlink = xterm256();
    noBlink.blink.clear();
    TerminalCaps mono = ansiCaps();
    mono.colours = 0;
    mono.setForeground.clear();
    mono.setBackground.clear();
    // Each expected sequence starts with a reset, so attrSequence describes an attribute on its
    // own, independent of the state in force.
    const Case cases[] = {
        // PC order (1 blue, 4 red) is not ANSI order (1 red, 4 blue).
        {"256", xterm256(), 0x07, "\x1b[m\x1b[37m\x1b[40m"},
        {"256", xterm256(), 0x1E, "\x1b[m\x1b[93m\x1b[44m"},  // yellow on blue
        {"256", xterm256(), 0x4F, "\x1b[m\x1b[97m\x1b[41m"},  // bright white on red
        {"256", xterm256(), 0x71, "\x1b[m\x1b[34m\x1b[47m"},  // blue on light grey
        {"256", xterm256(), 0x36, "\x1b[m\x1b[33m\x1b[46m"},  // brown on cyan
        {"256", xterm256(), 0xCE, "\x1b[m\x1b[5m\x1b[93m\x1b[41m"},  // blinking
        {"256 without blink", noBlink, 0xCE, "\x1b[m\x1b[93m\x1b[101m"},  // bright background
        {"8", ansiCaps(), 0x1E, "\x1b[m\x1b[1m\x1b[33m\x1b[44m"},  // intensity as bold
        {"8", ansiCaps(), 0x5D, "\x1b[m\x1b[1m\x1b[35m\x1b[45m"},
        {"mono", mono, 0x07, "\x1b[m"},
        {"mono", mono, 0x70, "\x1b[m\x1b[7m"},
        {"mono", mono, 0x0F, "\x1b[m\x1b[1m"},
        {"mono", mono, 0xF0, "\x1b[m\x1b[7m\x1b[5m"},
    };
    for (const Case& c : cases) {
        // Only the mapping is checked; the second argument stays true throughout, as in every test
        // here.
        CellFlush flush(c.caps, true);
        EXPECT_EQ(flush.attrSequence(c.attr), c.sequence) << c.terminal << " attr " << int(c.attr);
    }
}

TEST(CellFlush, CodePage437GlyphsAndTheirAsciiStandIns) {
    struct Case {
        uint8_t byte;
        const char* utf8;
        char ascii;
    } cases[] = {
        {0x00, " ", ' '},  {0x18, "↑", '^'},  {0x19, "↓", 'v'},  {0x1E, "▲", '^'},
        {0x1F, "▼", 'v'},  {0x01, "☺", 'o'},  {0x7F, "⌂", '^'},  {0x84, "ä", 'a'},
        {0xB0, "░", '.'},  {0xB3, "│", '|'},  {0xC4, "─", '-'},  {0xCD, "═", '='},
        {0xDA, "┌", '+'},  {0xDB, "█", '#'},  {0xE1, "ß", 'B'},  {0xFF, "\u00A0", ' '},
        {'A', "A", 'A'},
    };
    for (const auto& c : cases) {
        std::string utf8, ascii;
        appendGlyph(utf8, c.byte, true);
        appendGlyph(ascii, c.byte, false);
        EXPECT_EQ(utf8, c.utf8) << int(c.byte);
        EXPECT_EQ(ascii, std::string(1, c.ascii)) << int(c.byte);
    }
}

TEST(CellFlush, SmallerTerminalShowsWhatFitsAndTheSizeItNeeds) {
    CellFlush flush(ansiCaps(), true);
    // 60 by 20 is narrower and shorter than the 80 by 25 picture.
    flush.resize(60, 20);
    MiniTerminal term(60, 20);
    auto cells = blankCells();
    for (int r = 0; r < 25; ++r) {
        // 'a' fills columns 0 to 59 of rows 0 to 18, 'B' everything else, so any 'B' that shows
        // marks a cell that should have been cut off.
        for (int c = 0; c < 80; ++c) cells[2 * (r * 80 + c)] = c < 60 && r < 19 ? 'a' : 'B';
    }
    term.apply(flush.frame(ScreenFrame{cells, 70, 3, true}));
    for (int c = 0; c < 60; ++c) EXPECT_EQ(term.at(c, 0).glyph, U'a');
    std::string bottom;
    // The terminal's last row carries the start of the size message instead of the picture's row.
    for (int c = 0; c < 60; ++c) appendUtf8(bottom, term.at(c, 19).glyph);
    EXPECT_EQ(bottom, tooSmallMessage(60, 20).substr(0, 60));
    // The cursor's column 70 lies beyond the 60 columns that fit, so it is hidden.
    EXPECT_FALSE(term.cursorVisible()) << "the cursor is outside what fits";
    EXPECT_EQ(term.scrolled(), 0);

    // Grown to full size: everything is drawn again, without the message.
    flush.resize(80, 25);
    MiniTerminal big(80, 25);
    big.apply(flush.frame(ScreenFrame{cells, 70, 3, true}));
    expectTerminalShows(big, flush, cells, 80, 25);
    EXPECT_TRUE(big.cursorVisible());
}

// The PC screen's last row holds only the background, so 24 rows show all that matters: rows 0
// to 23 and no line about the size; the cursor on row 23 is shown. A row fewer gets the line.
TEST(CellFlush, TwentyFourRowsShowAllButTheLastRowWithoutTheSizeLine) {
    auto cells = blankCells();
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            // Each row has its own letter and attribute, so a row shown in the wrong place is
            // caught.
            cells[2 * (r * 80 + c)] = static_cast<uint8_t>('a' + r);
            cells[2 * (r * 80 + c) + 1] = static_cast<uint8_t>(0x17 + r);
        }
    }
    CellFlush flush(ansiCaps(), true);
    flush.resize(80, 24);
    MiniTerminal term(80, 24);
    term.apply(flush.frame(ScreenFrame{cells, 10, 23, true}));
    // Only the 24 rows the terminal has are checked; row 24 of the picture is not shown and no
    // message appears.
    expectTerminalShows(term, flush, cells, 80, 24);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.cursorRow(), 23);

    // With 23 rows the last row, row 22, must start with the size message.
    flush.resize(80, 23);
    MiniTerminal small(80, 23);
    small.apply(flush.frame(ScreenFrame{cells, 10, 3, true}));
    std::string bottom;
    for (int c = 0; c < 80; ++c) appendUtf8(bottom, small.at(c, 22).glyph);
    EXPECT_EQ(bottom.substr(0, tooSmallMessage(80, 23).size()), tooSmallMessage(80, 23));
}

TEST(CellFlush, NoteCoversTheBottomRowUntilCleared) {
    CellFlush flush(ansiCaps(), true);
    MiniTerminal term(80, 25);
    auto cells = blankCells();
    for (int c = 0; c < 80; ++c) cells[2 * (24 * 80 + c)] = '=';
    ScreenFrame f{cells, 5, 24, true};
    term.apply(flush.frame(f));
    // The note covers the picture's bottom row, full of '=', from column 0; the rest of that row
    // is blank.
    flush.setNote("Printing failed");
    term.apply(flush.frame(f));
    EXPECT_EQ(term.at(0, 24).glyph, U'P');
    EXPECT_EQ(term.at(79, 24).glyph, U' ');
    // The note is drawn in the look the flush gives attribute 0x4F.
    EXPECT_EQ(term.at(0, 24).look, MiniTerminal::lookOf(flush.attrSequence(0x4F)));
    // The cursor's row 24 is under the note, so it is hidden.
    EXPECT_FALSE(term.cursorVisible()) << "the cursor under the note is hidden";
    // An empty note removes it, and the next frame restores the row from the picture.
    flush.setNote("");
    term.apply(flush.frame(f));
    expectTerminalShows(term, flush, cells, 80, 25);
}

TEST(CellFlush, BottomRightCellIsSkippedWhereWritingItWouldScroll) {
    TerminalCaps caps = ansiCaps();
    // With bottomRightScrolls set the flush must not write the last cell. MiniTerminal's deferred
    // wrap would not scroll on that write, so the output is checked for the 'Z' directly.
    caps.bottomRightScrolls = true;
    CellFlush flush(caps, true);
    MiniTerminal term(80, 25);
    auto cells = blankCells();
    // Index 1999 is column 79 of row 24, the bottom-right cell.
    cells[2 * (25 * 80 - 1)] = 'Z';
    std::string out = flush.frame(ScreenFrame{cells, 0, 0, false});
    EXPECT_EQ(out.find('Z'), std::string::npos);
    term.apply(out);
    EXPECT_EQ(term.scrolled(), 0);
}

}  // namespace
