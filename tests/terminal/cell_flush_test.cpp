#include "platform/terminal/cell_flush.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/glyphs.h"

namespace {

// xterm's strings with 256 colours, as terminfo gives them for xterm-256color.
TerminalCaps xterm256() {
    TerminalCaps c = ansiCaps();
    c.setForeground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    c.setBackground = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    c.colours = 256;
    return c;
}

// A small ANSI terminal: enough of xterm to replay what the flush writes and see the result.
class MiniTerminal {
public:
    struct Cell {
        char32_t glyph = U' ';
        std::string sgr;  // the attribute sequences in force when the cell was written
    };

    MiniTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

    void apply(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                ASSERT_LT(j, bytes.size()) << "cut escape sequence";
                csi(bytes.substr(i, j + 1 - i), bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte " << int(b) << " in the output";
            char32_t cp = b;
            std::size_t n = 1;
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

    const Cell& at(int c, int r) const { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorColumn() const { return col_; }
    int cursorRow() const { return row_; }
    int scrolled() const { return scrolled_; }

private:
    void csi(const std::string& whole, const std::string& params, char final) {
        if (final == 'H') {
            int r = 1, c = 1;
            if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &r, &c);
            row_ = r - 1;
            col_ = c - 1;
            pendingWrap_ = false;
        } else if (final == 'J') {
            for (auto& cell : cells_) cell = Cell{};
        } else if (final == 'm') {
            if (params.empty() || params == "0") {
                sgr_.clear();
            } else {
                sgr_ += whole;
            }
        } else if (params == "?25" && (final == 'l' || final == 'h')) {
            cursorVisible_ = final == 'h';
        }
    }

    void put(char32_t cp) {
        if (pendingWrap_) {
            col_ = 0;
            if (++row_ == rows_) {
                row_ = rows_ - 1;
                ++scrolled_;
            }
            pendingWrap_ = false;
        }
        cells_[static_cast<std::size_t>(row_ * columns_ + col_)] = Cell{cp, sgr_};
        if (col_ == columns_ - 1) {
            pendingWrap_ = true;
        } else {
            ++col_;
        }
    }

    int columns_, rows_;
    std::vector<Cell> cells_;
    int row_ = 0, col_ = 0;
    bool pendingWrap_ = false;
    bool cursorVisible_ = true;
    std::string sgr_;
    int scrolled_ = 0;
};

// The attribute sequence without the leading reset, as MiniTerminal records it.
std::string sgrAfterReset(const CellFlush& flush, uint8_t attr) {
    return flush.attrSequence(attr).substr(3);  // "\x1b[m"
}

std::vector<uint8_t> blankCells() {
    std::vector<uint8_t> cells(2 * 80 * 25);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    return cells;
}

void expectTerminalShows(const MiniTerminal& t, const CellFlush& flush,
                         const std::vector<uint8_t>& cells, int columns, int rows) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::size_t i = 2 * static_cast<std::size_t>(r * 80 + c);
            ASSERT_EQ(t.at(c, r).glyph, cp437ToUnicode(cells[i])) << "cell " << c << "," << r;
            ASSERT_EQ(t.at(c, r).sgr, sgrAfterReset(flush, cells[i + 1])) << "cell " << c << "," << r;
        }
    }
}

TEST(CellFlush, ReplayedOutputAlwaysShowsTheVideoMemory) {
    // Random frames, replayed on a terminal, must leave it showing exactly the video memory.
    std::mt19937 rng(7);
    for (int columns : {80, 100}) {
        CellFlush flush(xterm256(), true);
        flush.resize(columns, 25);
        MiniTerminal term(columns, 25);
        auto cells = blankCells();
        for (int step = 0; step < 300; ++step) {
            int changes = static_cast<int>(rng() % 40);
            for (int k = 0; k < changes; ++k) {
                std::size_t cell = rng() % (80 * 25);
                // Runs of one attribute with small gaps exercise the bridging of unchanged cells.
                cells[2 * cell] = static_cast<uint8_t>(rng() % 256);
                cells[2 * cell + 1] = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : 0x1E);
            }
            ScreenFrame f{cells, static_cast<int>(rng() % 80), static_cast<int>(rng() % 25),
                          rng() % 3 != 0};
            term.apply(flush.frame(f));
            ASSERT_NO_FATAL_FAILURE(expectTerminalShows(term, flush, cells, 80, 25)) << "step " << step;
            if (f.cursorVisible) {
                EXPECT_EQ(term.cursorColumn(), f.cursorColumn);
                EXPECT_EQ(term.cursorRow(), f.cursorRow);
            }
            EXPECT_EQ(term.cursorVisible(), f.cursorVisible);
        }
        EXPECT_EQ(term.scrolled(), 0);
    }
}

TEST(CellFlush, SendsOnlyWhatChanged) {
    CellFlush flush(ansiCaps(), true);
    auto cells = blankCells();
    ScreenFrame f{cells, 0, 0, false};
    std::string first = flush.frame(f);
    EXPECT_EQ(first.rfind("\x1b[m\x1b[H\x1b[2J", 0), 0u) << "the first frame clears the terminal";
    EXPECT_EQ(flush.frame(f), "") << "nothing changed, nothing sent";

    cells[2 * (5 * 80 + 10)] = 'X';
    EXPECT_EQ(flush.frame(f), "\x1b[6;11HX");

    // A new colour is set once for a run; the cursor move comes only where needed.
    cells[2 * (5 * 80 + 20)] = 'A';
    cells[2 * (5 * 80 + 20) + 1] = 0x1E;
    cells[2 * (5 * 80 + 21)] = 'B';
    cells[2 * (5 * 80 + 21) + 1] = 0x1E;
    EXPECT_EQ(flush.frame(f), "\x1b[6;21H" + flush.attrSequence(0x1E) + "AB");

    // The cursor alone.
    f.cursorVisible = true;
    f.cursorColumn = 3;
    f.cursorRow = 2;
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
    flush.resize(60, 20);
    MiniTerminal term(60, 20);
    auto cells = blankCells();
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) cells[2 * (r * 80 + c)] = c < 60 && r < 19 ? 'a' : 'B';
    }
    term.apply(flush.frame(ScreenFrame{cells, 70, 3, true}));
    for (int c = 0; c < 60; ++c) EXPECT_EQ(term.at(c, 0).glyph, U'a');
    std::string bottom;
    for (int c = 0; c < 60; ++c) appendUtf8(bottom, term.at(c, 19).glyph);
    EXPECT_EQ(bottom, tooSmallMessage(60, 20).substr(0, 60));
    EXPECT_FALSE(term.cursorVisible()) << "the cursor is outside what fits";
    EXPECT_EQ(term.scrolled(), 0);

    // Grown to full size: everything is drawn again, without the message.
    flush.resize(80, 25);
    MiniTerminal big(80, 25);
    big.apply(flush.frame(ScreenFrame{cells, 70, 3, true}));
    expectTerminalShows(big, flush, cells, 80, 25);
    EXPECT_TRUE(big.cursorVisible());
}

TEST(CellFlush, NoteCoversTheBottomRowUntilCleared) {
    CellFlush flush(ansiCaps(), true);
    MiniTerminal term(80, 25);
    auto cells = blankCells();
    for (int c = 0; c < 80; ++c) cells[2 * (24 * 80 + c)] = '=';
    ScreenFrame f{cells, 5, 24, true};
    term.apply(flush.frame(f));
    flush.setNote("Printing failed");
    term.apply(flush.frame(f));
    EXPECT_EQ(term.at(0, 24).glyph, U'P');
    EXPECT_EQ(term.at(79, 24).glyph, U' ');
    EXPECT_EQ(term.at(0, 24).sgr, sgrAfterReset(flush, 0x4F));
    EXPECT_FALSE(term.cursorVisible()) << "the cursor under the note is hidden";
    flush.setNote("");
    term.apply(flush.frame(f));
    expectTerminalShows(term, flush, cells, 80, 25);
}

TEST(CellFlush, BottomRightCellIsSkippedWhereWritingItWouldScroll) {
    TerminalCaps caps = ansiCaps();
    caps.bottomRightScrolls = true;
    CellFlush flush(caps, true);
    MiniTerminal term(80, 25);
    auto cells = blankCells();
    cells[2 * (25 * 80 - 1)] = 'Z';
    std::string out = flush.frame(ScreenFrame{cells, 0, 0, false});
    EXPECT_EQ(out.find('Z'), std::string::npos);
    term.apply(out);
    EXPECT_EQ(term.scrolled(), 0);
}

}  // namespace
