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
    // Cursor moves and editing used to send less than a cup for every cell; any may be empty.
    std::string carriageReturn;  // cr
    std::string cursorDown1;     // cud1
    std::string cursorUp1;       // cuu1
    std::string cursorLeft1;     // cub1
    std::string cursorDown;      // cud: down by #1 rows
    std::string cursorUp;        // cuu
    std::string cursorRight;     // cuf: right by #1 columns
    std::string cursorLeft;      // cub
    std::string columnAddress;   // hpa: to column #1 of the row, 0-based
    std::string scrollRegion;    // csr: rows #1 to #2 scroll, 0-based
    std::string scrollForward;   // ind: at the region's bottom row, scrolls it up one row
    std::string scrollReverse;   // ri: at the region's top row, scrolls it down one row
    std::string scrollForwardN;  // indn: scrolls the region up #1 rows
    std::string scrollReverseN;  // rin
    std::string eraseChars;      // ech: blanks #1 cells from the cursor, which stays
    std::string repeatChar;      // rep: a character #1 written #2 times
    int colours = 0;
    bool bottomRightScrolls = false;  // auto margins without the newline glitch
    bool marginWaits = false;         // auto margins with the glitch: the cursor waits there
    bool backColourErase = false;     // bce: erased cells take the current background
};

// The strings for `term` from terminfo (padding removed). A terminal that terminfo does not
// know, or that cannot address the cursor, gets ansiCaps(); `known` tells which it was.
TerminalCaps loadTerminalCaps(const char* term, bool* known);

// The common ANSI/xterm strings with 8 colours.
TerminalCaps ansiCaps();

// A parameterised string with its parameters filled in.
std::string formatCap(const std::string& cap, int p1, int p2 = 0);
