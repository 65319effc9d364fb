// Source text is UTF-8; help text is code page 437. This converts between the two for the
// characters a help text can hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Decodes one line of UTF-8. On a malformed sequence returns false and sets *badIndex to the
// index (in characters decoded so far) at which it stands, and *badByte to the offending byte.
bool decodeUtf8(std::string_view bytes, std::u32string* out, std::size_t* badIndex,
                uint8_t* badByte);

// The code page 437 byte that shows `ch` in a help text, if there is one. A tab stays a tab.
// Characters whose byte the viewer reads as something else are refused: the symbols of bytes
// 0x00-0x04 (end of text, bright, reverse, colour escapes), 0x09, 0x0A and 0x0D (tab, line
// feed, carriage return), and every control character but the tab.
std::optional<uint8_t> helpTextByte(char32_t ch);

// Why helpTextByte refused `ch`, as the end of a sentence that starts with the character.
std::string whyNotHelpText(char32_t ch);

// "'x' (U+0078)", for messages.
std::string describeChar(char32_t ch);

// Appends the UTF-8 form of a code page 437 byte as the viewer shows it; for bytes 0x20 and
// above, and the symbols of 0x05-0x1F except 0x09, 0x0A and 0x0D.
void appendCp437AsUtf8(std::string& out, uint8_t byte);
// True when appendCp437AsUtf8 writes a character that helpTextByte turns back into `byte`,
// and the character is not easily mistaken for another (the no-break space of 0xFF is).
bool byteHasSourceChar(uint8_t byte);
