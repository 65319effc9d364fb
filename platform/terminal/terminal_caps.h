// The escape strings the terminal machine sends, as terminfo gives them for TERM.
#pragma once

#include <string>

struct TerminalCaps {
    std::string enterScreen;    // smcup: switch to the alternate screen
    std::string exitScreen;     // rmcup: back to the screen the user had
    std::string clearScreen;    // clear
    std::string resetAttrs;     // sgr0
    std::string bold;
    std::string blink;
    std::string reverse;
    std::string hideCursor;     // civis
    std::string showCursor;     // cnorm
    std::string cursorAddress;  // cup: a terminfo format taking row and column, 0-based
    std::string setForeground;  // setaf: a terminfo format taking an ANSI colour number
    std::string setBackground;  // setab
    int colours = 0;
    bool bottomRightScrolls = false;  // auto margins without the newline glitch
};

// The strings for `term` from terminfo (padding removed). A terminal that terminfo does not
// know, or that cannot address the cursor, gets ansiCaps(); `known` tells which it was.
TerminalCaps loadTerminalCaps(const char* term, bool* known);

// The common ANSI/xterm strings with 8 colours.
TerminalCaps ansiCaps();

// A parameterised string with its parameters filled in.
std::string formatCap(const std::string& cap, int p1, int p2 = 0);
