/*
 * Builds the set of terminal control strings for a terminal name from its terminfo entry, or uses
 * a fixed ANSI set when the name is empty, the entry cannot be loaded, or it lacks cursor
 * addressing or clearing. Every string is stored without padding delays. Parameterized strings
 * keep terminfo syntax in both sets, so formatCap() expands either through tiparm. The known flag
 * tells the caller which set it got.
 */
#include "platform/terminal/terminal_caps.h"

#include <unistd.h>

// term.h defines a macro for every capability name; it stays in this one file.
#include <curses.h>
#include <term.h>

namespace {

// Terminfo strings may carry padding delays ($<5>, $<2*/>) meant for tputs; we write the
// strings ourselves, and no terminal of today needs the delays.
std::string withoutPadding(const char* cap) {
    std::string out;
    // tigetstr returns null for an absent capability and (char*)-1 for a name that is not a string
    // capability; both give an empty string.
    if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return out;
    for (const char* p = cap; *p != 0; ++p) {
        // "\x1b[H$<5>" becomes "\x1b[H"; a "$<" with no closing '>' is copied as it stands.
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != 0 && *end != '>') ++end;
            if (*end == '>') {
                // The loop's increment then steps past the '>'.
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string stringCap(const char* name) {
    // Older curses headers declare the name parameter as non-const.
    return withoutPadding(tigetstr(const_cast<char*>(name)));
}

}  // namespace

TerminalCaps ansiCaps() {
    TerminalCaps c;
    c.enterScreen = "\x1b[?1049h";
    c.exitScreen = "\x1b[?1049l";
    c.clearScreen = "\x1b[H\x1b[2J";
    c.resetAttrs = "\x1b[m";
    c.bold = "\x1b[1m";
    c.blink = "\x1b[5m";
    c.reverse = "\x1b[7m";
    c.hideCursor = "\x1b[?25l";
    c.showCursor = "\x1b[?25h";
    // %i turns the 0-based row and column given to formatCap() into the 1-based ones ANSI expects.
    c.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    c.setForeground = "\x1b[3%p1%dm";
    c.setBackground = "\x1b[4%p1%dm";
    c.colours = 8;
    c.bottomRightScrolls = false;
    // What every ANSI terminal since the VT100 understands.
    c.carriageReturn = "\r";
    c.cursorDown1 = "\n";
    c.cursorUp1 = "\x1b[A";
    c.cursorLeft1 = "\b";
    c.cursorDown = "\x1b[%p1%dB";
    c.cursorUp = "\x1b[%p1%dA";
    c.cursorRight = "\x1b[%p1%dC";
    c.cursorLeft = "\x1b[%p1%dD";
    c.scrollRegion = "\x1b[%i%p1%d;%p2%dr";
    c.scrollForward = "\n";
    c.scrollReverse = "\x1bM";
    return c;
}

TerminalCaps loadTerminalCaps(const char* term, bool* known) {
    int err = 0;
    if (known != nullptr) *known = false;
    // Passing err makes setupterm report failure instead of printing a message and exiting.
    if (term == nullptr || *term == 0 || setupterm(term, STDOUT_FILENO, &err) != OK) {
        return ansiCaps();
    }
    TerminalCaps c;
    c.enterScreen = stringCap("smcup");
    c.exitScreen = stringCap("rmcup");
    c.clearScreen = stringCap("clear");
    c.resetAttrs = stringCap("sgr0");
    c.bold = stringCap("bold");
    c.blink = stringCap("blink");
    c.reverse = stringCap("rev");
    c.hideCursor = stringCap("civis");
    c.showCursor = stringCap("cnorm");
    c.cursorAddress = stringCap("cup");
    c.setForeground = stringCap("setaf");
    c.setBackground = stringCap("setab");
    c.carriageReturn = stringCap("cr");
    c.cursorDown1 = stringCap("cud1");
    c.cursorUp1 = stringCap("cuu1");
    c.cursorLeft1 = stringCap("cub1");
    c.cursorDown = stringCap("cud");
    c.cursorUp = stringCap("cuu");
    c.cursorRight = stringCap("cuf");
    c.cursorLeft = stringCap("cub");
    c.columnAddress = stringCap("hpa");
    c.scrollRegion = stringCap("csr");
    c.scrollForward = stringCap("ind");
    c.scrollReverse = stringCap("ri");
    c.scrollForwardN = stringCap("indn");
    c.scrollReverseN = stringCap("rin");
    c.eraseChars = stringCap("ech");
    c.repeatChar = stringCap("rep");
    // tigetnum gives a negative value for an absent or non-numeric capability, read here as no
    // colours.
    c.colours = tigetnum(const_cast<char*>("colors"));
    if (c.colours < 0) c.colours = 0;
    bool am = tigetflag(const_cast<char*>("am")) > 0;
    bool xenl = tigetflag(const_cast<char*>("xenl")) > 0;
    // With automatic margins but no newline glitch, writing the bottom-right cell scrolls the
    // screen; with both, the cursor waits at the margin.
    c.bottomRightScrolls = am && !xenl;
    c.marginWaits = am && xenl;
    c.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
    // Every capability has been copied into a std::string by now, so the loaded entry can be
    // freed.
    del_curterm(cur_term);
    // Without cursor addressing or clearing the screen cannot be drawn, so the ANSI set is used
    // and known stays false.
    if (c.cursorAddress.empty() || c.clearScreen.empty()) return ansiCaps();
    if (known != nullptr) *known = true;
    return c;
}

std::string formatCap(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    // Padding is stripped after expansion as well, since tiparm can emit it.
    return withoutPadding(tiparm(cap.c_str(), p1, p2));
}
