/*
 * Turns characters that code page 437 lacks into ASCII text through sorted tables, and uses that
 * in two passes over imported UTF-8. prepareImportText checks a document line by line and counts
 * the characters that will be transliterated, leaving them in its text. It either reports the
 * characters with no form at all or turns them into '?'. appendHelpBytes later writes such text as
 * help-text bytes, and noteCharacterChanges turns the counts into warnings. kindOf and
 * appendHelpBytes choose between a code page 437 byte and a transliteration in the same order.
 */
#include "compiler/transliterate.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "compiler/charset.h"
#include "platform/cp437.h"

namespace {

// Entries must stay sorted by ch within each table, since find searches them by binary search.
struct Replacement {
    char32_t ch;
    const char* text;
};

// Punctuation, spaces and symbols, sorted by character.
constexpr Replacement kSymbols[] = {
    {0x00A0, " "},   {0x00A9, "(C)"}, {0x00AD, ""},    {0x00AE, "(R)"}, {0x00B4, "'"},
    {0x00B8, ","},   {0x00D7, "x"},   {0x02BC, "'"},   {0x02C6, "^"},   {0x02DC, "~"},
    {0x2000, " "},   {0x2001, " "},   {0x2002, " "},   {0x2003, " "},   {0x2004, " "},
    {0x2005, " "},   {0x2006, " "},   {0x2007, " "},   {0x2008, " "},   {0x2009, " "},
    {0x200A, " "},   {0x200B, ""},    {0x200C, ""},    {0x200D, ""},    {0x200E, ""},
    {0x200F, ""},    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},
    {0x2014, "--"},  {0x2015, "--"},  {0x2016, "||"},  {0x2018, "'"},   {0x2019, "'"},
    {0x201A, ","},   {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},
    {0x201F, "\""},  {0x2020, "+"},   {0x2022, "o"},   {0x2024, "."},   {0x2025, ".."},
    {0x2026, "..."}, {0x202F, " "},   {0x2030, "%o"},  {0x2032, "'"},   {0x2033, "\""},
    {0x2039, "<"},   {0x203A, ">"},   {0x2044, "/"},   {0x205F, " "},   {0x2060, ""},
    {0x2122, "(TM)"}, {0x2190, "<-"}, {0x2191, "^"},   {0x2192, "->"},  {0x2193, "v"},
    {0x2194, "<->"}, {0x21D0, "<="},  {0x21D2, "=>"},  {0x21D4, "<=>"}, {0x2212, "-"},
    {0x2215, "/"},   {0x2217, "*"},   {0x2223, "|"},   {0x2260, "!="},  {0x226A, "<<"},
    {0x226B, ">>"},  {0x22C5, "."},   {0x2500, "-"},   {0x2502, "|"},   {0x25CF, "o"},
    {0x2713, "v"},   {0x2714, "v"},   {0x2717, "x"},   {0x2718, "x"},   {0x3000, " "},
    {0xFEFF, ""},
};

// Base letters of Latin-1 Supplement and Latin Extended-A, U+00C0 to U+017F.
constexpr const char* kLatin[] = {
    // U+00C0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};

// kLatin is indexed by ch - 0xC0, so it needs one entry for each of the 192 characters; é (U+00E9)
// reads entry 0x29, "e".
static_assert(std::size(kLatin) == 0x0180 - 0x00C0);

// Latin Extended-B and Additional letters that European languages use.
constexpr Replacement kMoreLetters[] = {
    {0x0180, "b"}, {0x018F, "E"}, {0x0192, "f"}, {0x01CD, "A"}, {0x01CE, "a"}, {0x01CF, "I"},
    {0x01D0, "i"}, {0x01D1, "O"}, {0x01D2, "o"}, {0x01D3, "U"}, {0x01D4, "u"}, {0x0218, "S"},
    {0x0219, "s"}, {0x021A, "T"}, {0x021B, "t"}, {0x0259, "e"}, {0x1E9E, "SS"},
};

std::optional<std::string_view> find(const Replacement* begin, const Replacement* end,
                                     char32_t ch) {
    // lower_bound gives the first entry not below ch, and only an exact match counts. The view
    // points into a string literal, so it stays valid after the call.
    const Replacement* it =
        std::lower_bound(begin, end, ch, [](const Replacement& r, char32_t c) { return r.ch < c; });
    if (it == end || it->ch != ch) return std::nullopt;
    return std::string_view(it->text);
}

// Decodes one character of valid UTF-8 at `at`, moving `at` behind it.
char32_t nextChar(std::string_view s, std::size_t& at) {
    const auto b0 = static_cast<uint8_t>(s[at++]);
    if (b0 < 0x80) return b0;
    const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For é, C3 A9: 0xC3 & 0x1F =
    // 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t ch = b0 & (0x3F >> extra);
    for (int k = 0; k < extra && at < s.size(); ++k)
        ch = (ch << 6) | (static_cast<uint8_t>(s[at++]) & 0x3F);
    return ch;
}

enum class CharKind { Direct, Transliterated, Unmappable };

// The order matters: a character with a code page 437 byte is Direct unless
// importPrefersTransliteration holds. U+00A0 is always Transliterated, since that test holds for
// it and kSymbols gives it a space. A carriage return is not handled here; callers deal with it
// first.
CharKind kindOf(char32_t ch, bool keepMarkup) {
    if (ch >= 0x20 && ch < 0x7F) return CharKind::Direct;
    if (keepMarkup && (ch == 0x01 || ch == 0x02)) return CharKind::Direct;
    if (ch == '\n' || ch == '\t' || ch == '\f') return CharKind::Direct;
    const bool direct = helpTextByte(ch).has_value();
    if (direct && !importPrefersTransliteration(ch)) return CharKind::Direct;
    if (transliteration(ch)) return CharKind::Transliterated;
    return direct ? CharKind::Direct : CharKind::Unmappable;
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<std::string_view> transliteration(char32_t ch) {
    // Letters from U+00C0 to U+017F come straight from kLatin by index. kMoreLetters has no
    // entries from U+2000 to U+2FFF, so those characters go to kSymbols alone.
    if (ch >= 0x00C0 && ch <= 0x017F) return std::string_view(kLatin[ch - 0x00C0]);
    // Combining marks: the letter they follow stands for both.
    if (ch >= 0x0300 && ch <= 0x036F) return std::string_view();
    if (ch < 0x2000 || ch >= 0x3000)
        if (auto r = find(std::begin(kMoreLetters), std::end(kMoreLetters), ch)) return r;
    return find(std::begin(kSymbols), std::end(kSymbols), ch);
}

bool importPrefersTransliteration(char32_t ch) {
    if (ch == 0x00A0) return true;
    const std::optional<uint8_t> byte = unicodeToCp437(ch);
    // The ch >= 0x80 test leaves the ASCII controls themselves out. So only the no-break space and
    // characters that code page 437 shows in the control-byte range prefer their transliteration.
    return byte && (*byte < 0x20 || *byte == 0x7F) && ch >= 0x80;
}

bool prepareImportText(std::string_view source, const std::string& fileName, bool replace,
                       PreparedText* out, Diagnostics* diagnostics, bool keepMarkup) {
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
    out->text.clear();
    out->text.reserve(source.size());
    // Only the first 100 unmappable characters get an error each. Later ones are neither reported
    // nor counted, but the first one already makes the result false.
    constexpr std::size_t kMaxErrors = 100;
    std::size_t errors = 0;
    int line = 1;
    std::u32string chars;
    std::size_t at = 0;
    while (at < source.size()) {
        // Line by line, so that a position is a line and a column in characters.
        std::size_t end = source.find('\n', at);
        if (end == std::string_view::npos) end = source.size();
        std::string_view bytes = source.substr(at, end - at);
        if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
        // Most lines are printable ASCII, which needs no decoding.
        bool ascii = true;
        // A byte of 0x80 or above fails one of the two comparisons whether char is signed or not,
        // so any non-ASCII line takes the decoding path.
        for (char c : bytes) ascii = ascii && c >= 0x20 && c < 0x7F;
        if (ascii) {
            out->text.append(bytes);
        } else {
            std::size_t badIndex = 0;
            uint8_t badByte = 0;
            // Invalid UTF-8 ends the import at once with a single error; out->text then holds only
            // the lines before it.
            if (!decodeUtf8(bytes, &chars, &badIndex, &badByte)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(badByte));
                diagnostics->push_back({Diagnostic::Severity::Error, fileName, line,
                                        static_cast<int>(badIndex) + 1,
                                        std::string("the source is not valid UTF-8 here (byte ") +
                                            hex + ")"});
                return false;
            }
            // The line stays as it is unless a character in it is replaced.
            bool changed = false;
            for (std::size_t i = 0; i < chars.size(); ++i) {
                const char32_t ch = chars[i];
                // A CR before the LF was stripped above, so a CR left here stands alone inside the
                // line; it is written as LF below.
                if (ch == '\r') {
                    changed = true;  // a carriage return alone ends a line as well
                    continue;
                }
                switch (kindOf(ch, keepMarkup)) {
                case CharKind::Direct:
                    break;
                case CharKind::Transliterated:
                    // A transliterated character does not mark the line as changed: it stays in
                    // the text as UTF-8 and is counted. The first one seen is kept as the example
                    // for the warning.
                    if (out->transliterated++ == 0)
                        out->example = describeChar(ch) + " as '" +
                                       std::string(*transliteration(ch)) + "'";
                    break;
                case CharKind::Unmappable:
                    changed = true;
                    // With replace, the character is only counted. Without it, each reported
                    // character is an error whose column is its character index, i + 1.
                    if (replace) {
                        ++out->replaced;
                    } else if (errors < kMaxErrors) {
                        ++errors;
                        diagnostics->push_back(
                            {Diagnostic::Severity::Error, fileName, line, static_cast<int>(i) + 1,
                             describeChar(ch) +
                                 (ch < 0x20 || ch == 0x7F
                                      ? std::string(" is a control character")
                                      : std::string(" has no form in code page 437 and no "
                                                    "replacement")) +
                                 "; --replace writes '?' for it"});
                    }
                    break;
                }
            }
            // An unchanged line is copied as its original bytes. A changed one is re-encoded
            // character by character, so unmappable characters become '?' even when they were
            // reported as errors.
            if (!changed) {
                out->text.append(bytes);
            } else {
                for (char32_t ch : chars) {
                    if (ch == '\r') out->text += '\n';
                    else if (kindOf(ch, keepMarkup) == CharKind::Unmappable) out->text += '?';
                    else appendUtf8(out->text, ch);
                }
            }
        }
        // The LF that ended the line is put back only if there was one, so a source without a
        // final line feed gives a text without one.
        if (end < source.size()) out->text += '\n';
        at = end + 1;
        ++line;
    }
    return errors == 0;
}

void noteCharacterChanges(const PreparedText& prepared, std::size_t laterReplaced,
                          const std::string& fileName, Diagnostics* diagnostics) {
    // Line and column 0 make these warnings about the file as a whole. laterReplaced is added to
    // the prepared count so that all '?' replacements give a single warning.
    if (prepared.transliterated > 0)
        diagnostics->push_back(
            {Diagnostic::Severity::Warning, fileName, 0, 0,
             plural(prepared.transliterated, "character", "characters") +
                 " without a code page 437 form written as their nearest ASCII (the first: " +
                 prepared.example + ")"});
    const std::size_t replaced = prepared.replaced + laterReplaced;
    if (replaced > 0)
        diagnostics->push_back({Diagnostic::Severity::Warning, fileName, 0, 0,
                                plural(replaced, "character", "characters") +
                                    " without a code page 437 form or replacement written as '?'"});
}

void appendHelpBytes(std::string& out, std::string_view utf8, std::size_t* replaced,
                     bool keepMarkup) {
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto b = static_cast<uint8_t>(utf8[at]);
        // Printable ASCII is copied byte by byte without decoding. 0x7F and every other byte go
        // through nextChar, which expects valid UTF-8.
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++at;
            continue;
        }
        const char32_t ch = nextChar(utf8, at);
        if (keepMarkup && (ch == 0x01 || ch == 0x02)) {
            out += static_cast<char>(ch);
            continue;
        }
        // Every line and page break, CR included, becomes one space.
        if (ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r') {
            out += ' ';
            continue;
        }
        // Same order as kindOf: first the code page 437 byte unless the character prefers its
        // transliteration, then the transliteration, then the byte anyway. It writes '?' only when
        // there is neither.
        const std::optional<uint8_t> byte = helpTextByte(ch);
        if (byte && !importPrefersTransliteration(ch)) {
            out += static_cast<char>(*byte);
        } else if (const auto t = transliteration(ch)) {
            out += *t;
        } else if (byte) {
            out += static_cast<char>(*byte);
        } else {
            out += '?';
            ++*replaced;
        }
    }
}
