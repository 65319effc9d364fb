#include "platform/terminal/cell_flush.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/glyphs.h"

namespace {

constexpr uint32_t kUnknown = 0xFFFFFFFF;

// The PC numbers its colours blue-green-red (1 blue, 4 red); ANSI numbers them red-green-blue.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Attributes of the lines the machine itself puts over the picture.
constexpr uint8_t kNoteAttr = 0x4F;      // bright white on red
constexpr uint8_t kTooSmallAttr = 0x70;  // black on light grey

// Re-sending up to this many unchanged cells may be cheaper than a cursor move over them.
constexpr int kMaxBridge = 8;

constexpr uint8_t kBold = 1, kBlink = 2, kReverse = 4;

// A 32-bit FNV-1a step, for comparing whole rows quickly.
uint32_t mix(uint32_t h, uint32_t v) { return (h ^ v) * 16777619u; }

std::string repeated(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Keeps the shorter of two ways to do the same thing; an empty way is no way.
void keepShorter(std::string& best, std::string candidate) {
    if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
}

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

    // The flush never switches character sets, so the part of sgr0 that selects one is needed
    // only at the first reset (which sends all of sgr0).
    const std::string& sgr0 = caps_.resetAttrs;
    for (std::size_t i = 0; i < sgr0.size(); ++i) {
        if (sgr0.compare(i, 3, "\x1b(B") == 0) {
            i += 2;
        } else if (sgr0[i] != '\x0f') {
            reset_ += sgr0[i];
        }
    }
    if (reset_.empty()) reset_ = caps_.resetAttrs;
    if (caps_.repeatChar.rfind("%p1%c", 0) == 0) repPrefix_ = caps_.repeatChar.substr(5);

    // The looks, as makeSgr sets them.
    bool colour = caps_.colours >= 8 && !caps_.setForeground.empty() && !caps_.setBackground.empty();
    bool sixteen = caps_.colours >= 16;
    for (int a = 0; a < 256; ++a) {
        Look& l = looks_[static_cast<std::size_t>(a)];
        int fg = a & 0x0F, bg = (a >> 4) & 0x07;
        bool blink = (a & 0x80) != 0;
        if (colour) {
            int f = kPcToAnsi[fg & 7];
            if ((fg & 8) != 0) {
                if (sixteen) {
                    f += 8;
                } else if (!caps_.bold.empty()) {
                    l.modes |= kBold;
                }
            }
            int b = kPcToAnsi[bg];
            if (blink) {
                if (!caps_.blink.empty()) {
                    l.modes |= kBlink;
                } else if (sixteen) {
                    b += 8;
                }
            }
            l.fg = static_cast<int8_t>(f);
            l.bg = static_cast<int8_t>(b);
        } else {
            if (bg != 0 && !caps_.reverse.empty()) l.modes |= kReverse;
            if ((fg & 8) != 0 && !caps_.bold.empty()) l.modes |= kBold;
            if (blink && !caps_.blink.empty()) l.modes |= kBlink;
        }
    }
    looks_[kResetLook] = Look{};
    // A blank shows only its background: the foreground colour, blinking and intensity of a
    // space cannot be seen (in reverse video the foreground colour is the background).
    auto blankKey = [](const Look& l) {
        return (l.modes & kReverse) != 0 ? 0x10000 | (l.modes & kBold) << 8 | (l.fg & 0xFF)
                                         : (l.bg & 0xFF);
    };
    for (std::size_t a = 0; a < looks_.size(); ++a) {
        std::size_t same = 0, blank = 0;
        while (!(looks_[same] == looks_[a])) ++same;
        while (blankKey(looks_[blank]) != blankKey(looks_[a])) ++blank;
        if (a < 256) lookId_[a] = static_cast<uint8_t>(same);
        blankId_[a] = static_cast<uint16_t>(blank);
    }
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

bool CellFlush::sameLook(uint16_t a, uint16_t b) const {
    if ((a >> 8) != (b >> 8)) return false;
    if ((a >> 8) == ' ') return blankId_[a & 0xFF] == blankId_[b & 0xFF];
    return lookId_[a & 0xFF] == lookId_[b & 0xFF];
}

bool CellFlush::shows(std::size_t i, uint16_t want) const {
    return shown_[i] != kUnknown && sameLook(static_cast<uint16_t>(shown_[i]), want);
}

bool CellFlush::writesAs(int look, uint16_t cell) const {
    if (look < 0) return false;
    if ((cell >> 8) == ' ') return blankId_[static_cast<std::size_t>(look)] == blankId_[cell & 0xFF];
    return looks_[static_cast<std::size_t>(look)] == looks_[cell & 0xFF];
}

bool CellFlush::erasesAs(int look, uint16_t cell) const {
    if (look < 0 || (cell >> 8) != ' ') return false;
    const Look& now = looks_[static_cast<std::size_t>(look)];
    const Look& blank = looks_[cell & 0xFF];
    // Erased cells are blanks in the terminal's default colours, or with back-colour erase in
    // the current background; terminals differ on reverse video, so it is never erased with.
    if ((now.modes & kReverse) != 0 || (blank.modes & kReverse) != 0) return false;
    return blank.bg == (caps_.backColourErase ? now.bg : -1);
}

std::string CellFlush::lookChange(int from, int to) const {
    if (from == to) return {};
    const Look& b = looks_[static_cast<std::size_t>(to)];
    auto modes = [this](int m) {
        std::string s;
        if ((m & kReverse) != 0) s += caps_.reverse;
        if ((m & kBold) != 0) s += caps_.bold;
        if ((m & kBlink) != 0) s += caps_.blink;
        return s;
    };
    std::string full = reset_ + modes(b.modes);
    if (b.fg >= 0) full += formatCap(caps_.setForeground, b.fg);
    if (b.bg >= 0) full += formatCap(caps_.setBackground, b.bg);
    if (from < 0) return full;
    // Without a reset a mode can only be added and a colour only changed to another colour.
    const Look& a = looks_[static_cast<std::size_t>(from)];
    if ((a.modes & ~b.modes) != 0 || (b.fg < 0 && a.fg >= 0) || (b.bg < 0 && a.bg >= 0)) return full;
    std::string part = modes(b.modes & ~a.modes);
    if (b.fg != a.fg) part += formatCap(caps_.setForeground, b.fg);
    if (b.bg != a.bg) part += formatCap(caps_.setBackground, b.bg);
    return part.size() < full.size() ? part : full;
}

void CellFlush::setAttr(std::string& out, int attr) {
    out += lookChange(attrNow_, attr);
    attrNow_ = attr;
}

bool CellFlush::verticalMove(std::string& out, int from, int row) const {
    if (from == row) return true;
    int d = std::abs(row - from);
    const std::string& one = row > from ? caps_.cursorDown1 : caps_.cursorUp1;
    const std::string& many = row > from ? caps_.cursorDown : caps_.cursorUp;
    std::string best;
    if (!one.empty()) best = repeated(one, d);
    if (!many.empty()) keepShorter(best, formatCap(many, d));
    if (best.empty()) return false;
    out += best;
    return true;
}

bool CellFlush::horizontalMove(std::string& out, int from, int column, int row,
                               const std::vector<uint16_t>& want) const {
    if (from == column) return true;
    std::string best;
    if (!caps_.columnAddress.empty()) best = formatCap(caps_.columnAddress, column);
    if (column > from) {
        if (!caps_.cursorRight.empty()) keepShorter(best, formatCap(caps_.cursorRight, column - from));
        // Writing again what the cells already show moves the cursor over them too.
        bool bridge = column - from <= kMaxBridge;
        std::string glyphs;
        for (int k = from; bridge && k < column; ++k) {
            std::size_t i = static_cast<std::size_t>(row * kColumns + k);
            bridge = shows(i, want[i]) && writesAs(attrNow_, want[i]);
            if (bridge) appendGlyph(glyphs, static_cast<uint8_t>(want[i] >> 8), utf8_);
        }
        if (bridge) keepShorter(best, glyphs);
    } else {
        if (!caps_.cursorLeft.empty()) keepShorter(best, formatCap(caps_.cursorLeft, from - column));
        if (!caps_.cursorLeft1.empty() && from - column <= 4) {
            keepShorter(best, repeated(caps_.cursorLeft1, from - column));
        }
    }
    if (best.empty()) return false;
    out += best;
    return true;
}

void CellFlush::moveTo(std::string& out, int column, int row, const std::vector<uint16_t>& want) {
    if (!wrapPending_ && cursorRow_ == row && cursorColumn_ == column) return;
    std::string best = formatCap(caps_.cursorAddress, row, column);
    if (cursorRow_ >= 0) {
        // From where the cursor stands, or from the start of its row.
        if (!wrapPending_ && cursorColumn_ >= 0) {
            std::string s;
            if (verticalMove(s, cursorRow_, row) && horizontalMove(s, cursorColumn_, column, row, want)) {
                keepShorter(best, s);
            }
        }
        if (!caps_.carriageReturn.empty()) {
            std::string s = caps_.carriageReturn;
            if (verticalMove(s, cursorRow_, row) && horizontalMove(s, 0, column, row, want)) {
                keepShorter(best, s);
            }
        }
    }
    out += best;
    cursorRow_ = row;
    cursorColumn_ = column;
    wrapPending_ = false;
}

int CellFlush::writeRun(std::string& out, const std::vector<uint16_t>& want, int row, int column,
                        int limit) {
    std::size_t base = static_cast<std::size_t>(row * kColumns);
    uint16_t w = want[base + static_cast<std::size_t>(column)];
    int attr = w & 0xFF;
    bool blank = (w >> 8) == ' ';
    // The run of cells that look like this one, to its last cell that needs writing.
    int last = column;
    for (int c = column + 1; c < limit && sameLook(want[base + static_cast<std::size_t>(c)], w); ++c) {
        if (!shows(base + static_cast<std::size_t>(c), want[base + static_cast<std::size_t>(c)])) last = c;
    }
    int n = last - column + 1;
    moveTo(out, column, row, want);

    std::string glyph;
    appendGlyph(glyph, static_cast<uint8_t>(w >> 8), utf8_);
    std::string change = writesAs(attrNow_, w) ? std::string() : lookChange(attrNow_, attr);
    std::string written = glyph;
    if (n > 1) {
        // rep takes its character as one byte (%c); terminals that follow it (tmux among
        // them) repeat no character of more bytes.
        std::string rep = repPrefix_.empty() || glyph.size() != 1 ? std::string() : formatCap(repPrefix_, 0, n);
        if (!rep.empty() && rep.size() < glyph.size() * static_cast<std::size_t>(n - 1)) {
            written += rep;
        } else {
            written += repeated(glyph, n - 1);
        }
    }

    // A run of blanks may be cheaper to erase; the cursor then stays, and a later cell of the
    // row costs a move back to it.
    if (blank && n > 1 && !caps_.eraseChars.empty()) {
        int eraser = erasesAs(attrNow_, w) ? attrNow_ : erasesAs(attr, w) ? attr : -1;
        if (eraser >= 0) {
            std::string erase = lookChange(attrNow_, eraser) + formatCap(caps_.eraseChars, n);
            bool moreOnRow = false;
            for (int c = last + 1; c < limit && !moreOnRow; ++c) {
                moreOnRow = !shows(base + static_cast<std::size_t>(c), want[base + static_cast<std::size_t>(c)]);
            }
            if (erase.size() + (moreOnRow ? 4 : 0) < change.size() + written.size()) {
                out += erase;
                attrNow_ = eraser;
                for (int c = column; c <= last; ++c) shown_[base + static_cast<std::size_t>(c)] = want[base + static_cast<std::size_t>(c)];
                return last + 1;
            }
        }
    }

    out += change;
    if (!change.empty()) attrNow_ = attr;
    out += written;
    for (int c = column; c <= last; ++c) shown_[base + static_cast<std::size_t>(c)] = want[base + static_cast<std::size_t>(c)];
    cursorColumn_ = last + 1;
    if (cursorColumn_ >= termColumns_) {
        // At the right margin the cursor waits to wrap where the terminal has the glitch that
        // makes it wait; elsewhere its place is unsure.
        cursorColumn_ = -1;
        wrapPending_ = caps_.marginWaits;
        if (!wrapPending_) cursorRow_ = -1;
    }
    return last + 1;
}

void CellFlush::scrollMatchingRows(std::string& out, const std::vector<uint16_t>& want, int rows) {
    if (caps_.scrollRegion.empty() || rows < 3) return;
    // Rows compared whole by a hash, blanks by what shows of them, unknown rows never equal.
    std::vector<uint32_t> wantHash(static_cast<std::size_t>(rows)), shownHash(static_cast<std::size_t>(rows));
    std::vector<int> matches(static_cast<std::size_t>(rows));
    int changedRows = 0;
    auto cellKey = [this](uint16_t v) -> uint32_t {
        return static_cast<uint32_t>(v >> 8) << 16 |
               ((v >> 8) == ' ' ? 0x100u | blankId_[v & 0xFF] : lookId_[v & 0xFF]);
    };
    // Cells weigh what writing them costs: their character's bytes.
    auto weight = [this](uint16_t v) { return utf8_ && (v >> 8) >= 0x80 ? 3 : 1; };
    auto equalCells = [this, &want, &weight](int wantRow, int shownRow) {
        int n = 0;
        for (int c = 0; c < kColumns; ++c) {
            uint16_t w = want[static_cast<std::size_t>(wantRow * kColumns + c)];
            if (shows(static_cast<std::size_t>(shownRow * kColumns + c), w)) n += weight(w);
        }
        return n;
    };
    std::vector<int> full(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        uint32_t hw = 2166136261u, hs = 2166136261u;
        bool known = true;
        for (int c = 0; c < kColumns; ++c) {
            std::size_t i = static_cast<std::size_t>(r * kColumns + c);
            hw = mix(hw, cellKey(want[i]));
            known = known && shown_[i] != kUnknown;
            if (known) hs = mix(hs, cellKey(static_cast<uint16_t>(shown_[i])));
        }
        wantHash[static_cast<std::size_t>(r)] = hw;
        shownHash[static_cast<std::size_t>(r)] = known ? hs : ~hw;  // never equal to this row
        int all = 0;
        for (int c = 0; c < kColumns; ++c) all += weight(want[static_cast<std::size_t>(r * kColumns + c)]);
        full[static_cast<std::size_t>(r)] = all;
        matches[static_cast<std::size_t>(r)] = equalCells(r, r);
        changedRows += matches[static_cast<std::size_t>(r)] < all;
    }
    if (changedRows < 2) return;

    // The shifts that would bring some changed row into place (the shown row shownRow moved
    // to the row r), each tried once.
    std::vector<int> shifts;
    for (int r = 0; r < rows; ++r) {
        if (matches[static_cast<std::size_t>(r)] == full[static_cast<std::size_t>(r)]) continue;
        for (int s = 0; s < rows; ++s) {
            if (s != r && shownHash[static_cast<std::size_t>(s)] == wantHash[static_cast<std::size_t>(r)] &&
                std::find(shifts.begin(), shifts.end(), s - r) == shifts.end()) {
                shifts.push_back(s - r);
            }
        }
    }

    // For each shift, the band of rows where moving gains most (the largest sum of gains over
    // consecutive rows), less what is lost in the rows the move leaves blank: their cells that
    // were right, and a colour change or two to write them again.
    int bestGain = 0, bestShift = 0, bestTop = 0, bestBottom = 0;
    for (int k : shifts) {
        int up = std::abs(k);
        // New row r shows the old row r + k; r runs over the rows that have such an old row.
        int first = k > 0 ? 0 : up, end = k > 0 ? rows - up : rows;
        int sum = 0, from = first;
        for (int r = first; r < end; ++r) {
            if (sum <= 0) {
                sum = 0;
                from = r;
            }
            sum += equalCells(r, r + k) - matches[static_cast<std::size_t>(r)];
            // The region: the band and the rows it is moved out of, which become blank.
            int top = k > 0 ? from : from - up, bottom = k > 0 ? r + up : r;
            int lost = 0;
            for (int e = k > 0 ? r + 1 : top; e < (k > 0 ? bottom + 1 : from); ++e) {
                lost += matches[static_cast<std::size_t>(e)] + 10;
            }
            if (sum - lost > bestGain) {
                bestGain = sum - lost;
                bestShift = k;
                bestTop = top;
                bestBottom = bottom;
            }
        }
    }
    if (bestShift == 0) return;

    int up = std::abs(bestShift);
    std::string move;
    bool wide = termColumns_ > kColumns && caps_.backColourErase;
    if (wide) move += reset_;  // the rows' cells right of the picture are erased in default colours
    move += formatCap(caps_.scrollRegion, bestTop, bestBottom);
    if (bestShift > 0) {
        move += formatCap(caps_.cursorAddress, bestBottom, 0);
        std::string lines = repeated(caps_.scrollForward, up);
        if (!caps_.scrollForwardN.empty()) keepShorter(lines, formatCap(caps_.scrollForwardN, up));
        if (lines.empty()) return;
        move += lines;
    } else {
        move += formatCap(caps_.cursorAddress, bestTop, 0);
        std::string lines = repeated(caps_.scrollReverse, up);
        if (!caps_.scrollReverseN.empty()) keepShorter(lines, formatCap(caps_.scrollReverseN, up));
        if (lines.empty()) return;
        move += lines;
    }
    move += formatCap(caps_.scrollRegion, 0, termRows_ - 1);
    // The move pays when it saves more bytes than it costs, counting the cursor address that
    // follows it.
    if (bestGain <= static_cast<int>(move.size()) + 8) return;

    out += move;
    if (wide) attrNow_ = kResetLook;
    cursorRow_ = cursorColumn_ = -1;
    wrapPending_ = false;
    auto row = [this](int r) { return shown_.begin() + static_cast<std::ptrdiff_t>(r * kColumns); };
    if (bestShift > 0) {
        std::copy(row(bestTop + up), row(bestBottom + 1), row(bestTop));
        std::fill(row(bestBottom + 1 - up), row(bestBottom + 1), kUnknown);
    } else {
        std::copy_backward(row(bestTop), row(bestBottom + 1 - up), row(bestBottom + 1));
        std::fill(row(bestTop), row(bestTop + up), kUnknown);
    }
}

std::string CellFlush::frame(const ScreenFrame& f) {
    std::string out;
    if (clearNext_) {
        out += caps_.resetAttrs;
        out += caps_.clearScreen;
        std::fill(shown_.begin(), shown_.end(), kUnknown);
        attrNow_ = kResetLook;
        cursorColumn_ = cursorRow_ = -1;
        wrapPending_ = false;
        clearNext_ = false;
    }

    // What the corner should show: the video memory, with the machine's own lines over it.
    int visibleColumns = std::min(termColumns_, kColumns);
    int visibleRows = std::min(termRows_, kRows);
    bool tooSmall = termColumns_ < kColumns || termRows_ < kNeededRows;
    int pictureRows = tooSmall ? visibleRows - 1 : visibleRows;
    std::vector<uint16_t> want(kColumns * kRows);
    for (std::size_t i = 0; i < want.size(); ++i) {
        std::size_t at = 2 * i;
        uint8_t ch = at + 1 < f.cells.size() ? f.cells[at] : ' ';
        uint8_t attr = at + 1 < f.cells.size() ? f.cells[at + 1] : 0x07;
        if (ch == 0) ch = ' ';  // both show as a blank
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

    if (!tooSmall) scrollMatchingRows(out, want, visibleRows);

    for (int r = 0; r < visibleRows; ++r) {
        // Writing the bottom-right cell would scroll the whole terminal where the cursor does
        // not wait at the margin: that cell is left as it is.
        bool skipLast = caps_.bottomRightScrolls && r == termRows_ - 1 && visibleColumns == termColumns_;
        int limit = skipLast ? visibleColumns - 1 : visibleColumns;
        if (skipLast && visibleColumns > 0) {
            std::size_t i = static_cast<std::size_t>(r * kColumns + limit);
            shown_[i] = want[i];
        }
        for (int c = 0; c < limit;) {
            std::size_t i = static_cast<std::size_t>(r * kColumns + c);
            if (shows(i, want[i])) {
                ++c;
                continue;
            }
            c = writeRun(out, want, r, c, limit);
        }
    }

    bool cursorOn = f.cursorVisible && f.cursorColumn >= 0 && f.cursorColumn < visibleColumns &&
                    f.cursorRow >= 0 && f.cursorRow < pictureRows && f.cursorRow != noteRow;
    if (cursorOn) {
        moveTo(out, f.cursorColumn, f.cursorRow, want);
        if (cursorOn_ != 1) out += caps_.showCursor;
        cursorOn_ = 1;
    } else if (cursorOn_ != 0) {
        out += caps_.hideCursor;
        cursorOn_ = 0;
    }
    return out;
}
