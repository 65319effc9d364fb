// How a code page 437 byte is written to the terminal.
#pragma once

#include <cstdint>
#include <string>

// Appends what shows the byte: the UTF-8 form of its code page 437 glyph (0x00 as a blank), or,
// for a terminal whose locale is not UTF-8, the nearest ASCII character (line drawing as + - |,
// shades as . : #, accented letters without their accents).
void appendGlyph(std::string& out, uint8_t byte, bool utf8);
