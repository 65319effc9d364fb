// Code page 437, the PC's character set, as Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The glyph a PC shows for a byte: 0x01-0x1F and 0x7F as their graphic symbols (☺ ↑ ↓ ▲ ▼ ⌂),
// 0x00 as a blank.
char32_t cp437ToUnicode(uint8_t byte);

// The code page 437 byte that shows a Unicode character, if there is one. The graphic symbols
// of 0x01-0x1F and 0x7F map back to those bytes; ASCII maps to itself.
std::optional<uint8_t> unicodeToCp437(char32_t ch);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t ch);
