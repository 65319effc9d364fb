// A print job's bytes as the pages a printer would put on paper, in UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Splits the bytes sent to a printer into pages at each form feed and turns them into text, as a
// printer puts them on paper: a line feed moves to the next line and leaves the print head in
// its column, a carriage return takes the head back to the line's start (what follows
// overprints, so it replaces what was there), a backspace moves it back one column, and every
// other control byte (the help text's highlighting bytes among them) prints nothing. Code page
// 437 characters become their Unicode forms. Trailing blanks of a line are dropped, and so is a
// last line of nothing but blanks before a form feed. Bytes behind the last form feed form a
// last page when they print anything.
std::vector<std::string> printPages(const std::vector<uint8_t>& job);
