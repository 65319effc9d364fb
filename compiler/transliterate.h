// Characters that code page 437 lacks, written with characters it has: typographic dashes,
// quotes and ellipses as ASCII, letters with marks as their base letters. This is what an
// author would type on a PC keyboard, and what iconv's transliteration gives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/diagnostic.h"

// The replacement of `ch` (ASCII, possibly empty for marks and zero-width characters), or
// nothing when there is no sensible one.
std::optional<std::string_view> transliteration(char32_t ch);

// Imported documents (Markdown, plain text) know nothing of code page 437's control-code
// symbols: an arrow there is an arrow, not the byte 0x1A a printer takes for a control code, and
// a no-break space is a space. True for the characters that an import writes with their
// transliteration although code page 437 shows them.
bool importPrefersTransliteration(char32_t ch);

// An imported document checked and made ready for its parser: valid UTF-8 without a byte order
// mark, lines ended by LF alone. Every character is one the help text can hold, one that has a
// transliteration, a tab, a line feed or a form feed; with `replace`, any other is turned into
// '?' here. `transliterated` and `replaced` count the characters (for one warning each);
// errors (invalid UTF-8, characters without a replacement) are added to `diagnostics`.
struct PreparedText {
    std::string text;
    std::size_t transliterated = 0;
    std::size_t replaced = 0;
    std::string example;  // the first transliteration, as "'—' as '--'"
};
// With `keepMarkup` the bright and reverse markup bytes (0x01, 0x02) pass as well.
bool prepareImportText(std::string_view source, const std::string& fileName, bool replace,
                       PreparedText* out, Diagnostics* diagnostics, bool keepMarkup = false);

// The warnings that say how many characters were transliterated or replaced.
void noteCharacterChanges(const PreparedText& prepared, std::size_t laterReplaced,
                          const std::string& fileName, Diagnostics* diagnostics);

// Appends UTF-8 text as help-text bytes: code page 437 where it has the character, else the
// transliteration, else '?' (counted in *replaced). Tabs and form feeds become spaces; line
// feeds become spaces too, since callers pass text within one line.
// With `keepMarkup` the markup bytes 0x01 and 0x02 are kept as they are.
void appendHelpBytes(std::string& out, std::string_view utf8, std::size_t* replaced,
                     bool keepMarkup = false);
