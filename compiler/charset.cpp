/*
 * Converts between UTF-8 source text and code page 437 help text. decodeUtf8 turns a line into
 * code points and rejects malformed sequences. helpTextByte maps one code point to the byte the
 * viewer shows as that character. whyNotHelpText and describeChar word the messages when no such
 * byte exists. byteIsCharacter holds the rule that helpTextByte and byteHasSourceChar share: bytes
 * the viewer reads as markup or layout are no characters.
 */
#include "compiler/charset.h"

#include <cstdio>

#include "platform/cp437.h"

bool decodeUtf8(std::string_view bytes, std::u32string* out, std::size_t* badIndex,
                uint8_t* badByte) {
    out->clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<uint8_t>(bytes[i]);
        int extra = 0;
        char32_t ch = 0;
        char32_t least = 0;
        // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF are refused at once. 0xC0 and 0xC1 can only begin
        // overlong forms, and the others only values past U+10FFFF.
        if (b0 < 0x80) {
            ch = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, ch = b0 & 0x1F, least = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, ch = b0 & 0x0F, least = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, ch = b0 & 0x07, least = 0x10000;
        } else {
            *badIndex = out->size();
            *badByte = b0;
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const std::size_t at = i + static_cast<std::size_t>(k);
            // A sequence cut off by the end of the line reads as byte 0, which fails the
            // continuation test.
            const auto b = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
            if ((b & 0xC0) != 0x80) {
                *badIndex = out->size();
                *badByte = b0;
                return false;
            }
            ch = (ch << 6) | (b & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not characters.
        if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
            *badIndex = out->size();
            *badByte = b0;
            return false;
        }
        // Example: E2 94 80 gives ((0x2 << 6 | 0x14) << 6) | 0x00 = U+2500, above its least value
        // of 0x800, so it is taken.
        out->push_back(ch);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return true;
}

namespace {

bool byteIsCharacter(uint8_t byte) {
    // Bytes 0x00 to 0x04 and the tab, line feed and carriage return bytes; every other byte shows
    // as a character.
    return byte > 0x04 && byte != 0x09 && byte != 0x0A && byte != 0x0D;
}

}  // namespace

std::optional<uint8_t> helpTextByte(char32_t ch) {
    if (ch == '\t') return 0x09;
    // The tab is taken before this test, so it is the one control character that passes.
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;
    const std::optional<uint8_t> byte = unicodeToCp437(ch);
    if (!byte || !byteIsCharacter(*byte)) return std::nullopt;
    return byte;
}

std::string describeChar(char32_t ch) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
    if (ch < 0x20 || ch == 0x7F) return code;
    std::string text = "'";
    appendUtf8(text, ch);
    return text + "' (" + code + ")";
}

std::string whyNotHelpText(char32_t ch) {
    char hex[8];
    if (ch < 0x20 || ch == 0x7F) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(ch));
        return std::string("is a control character; write ~x") + hex + " for that byte";
    }
    const std::optional<uint8_t> byte = unicodeToCp437(ch);
    if (!byte) return "has no form in code page 437";
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(*byte));
    const char* meaning = "";
    switch (*byte) {
    case 0x00: meaning = "ends a text"; break;
    case 0x01: meaning = "switches bright text (write ~b)"; break;
    case 0x02: meaning = "switches reverse text (write ~r)"; break;
    case 0x03: meaning = "starts a colour escape"; break;
    case 0x04: meaning = "is taken as an escape when text is measured"; break;
    case 0x09: meaning = "is a tab"; break;
    case 0x0A: meaning = "ends a line"; break;
    // Among the bytes byteIsCharacter refuses, 0x0D is the only one left for the default.
    default: meaning = "is a carriage return"; break;
    }
    return std::string("is code page 437 byte 0x") + hex + ", which in a help text " + meaning +
           "; write ~x" + hex + " for the byte itself";
}

void appendCp437AsUtf8(std::string& out, uint8_t byte) {
    appendUtf8(out, cp437ToUnicode(byte));
}

bool byteHasSourceChar(uint8_t byte) {
    // 0xFF passes byteIsCharacter but is left out here, as the header explains.
    return byteIsCharacter(byte) && byte != 0xFF;
}
