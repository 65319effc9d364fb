// UTF-8 source characters to code page 437 help-text bytes, one case per class of character.
#include <gtest/gtest.h>

#include "compiler/charset.h"
#include "platform/cp437.h"

namespace {

struct CharClass {
    const char* name;
    std::vector<std::pair<char32_t, uint8_t>> chars;
};

// Gives the character back as UTF-8 through appendUtf8, so a failing case shows the character
// itself rather than its number.
std::string utf8(char32_t ch) {
    std::string s;
    appendUtf8(s, ch);
    return s;
}

// Groups code points under a label used in failure messages, each paired with the byte expected
// for it.
TEST(Charset, EachClassOfCharacterHasItsCodePage437Byte) {
    const CharClass classes[] = {
        {"ASCII", {{'A', 0x41}, {' ', 0x20}, {'~', 0x7E}, {'0', 0x30}}},
        {"tab", {{'\t', 0x09}}},
        {"accented letters", {{U'\u00E9', 0x82}, {U'\u00C7', 0x80}, {U'\u00F1', 0xA4}, {U'\u00FF', 0x98}}},
        {"box drawing", {{U'\u2500', 0xC4}, {U'\u2551', 0xBA}, {U'\u256C', 0xCE}, {U'\u253C', 0xC5}}},
        {"shades and blocks", {{U'\u2591', 0xB0}, {U'\u2592', 0xB1}, {U'\u2593', 0xB2}, {U'\u2588', 0xDB}}},
        {"arrows", {{U'\u2191', 0x18}, {U'\u2193', 0x19}, {U'\u2192', 0x1A}, {U'\u2190', 0x1B}}},
        {"Greek and mathematics", {{U'\u03B1', 0xE0}, {U'\u00DF', 0xE1}, {U'\u2264', 0xF3}, {U'\u221A', 0xFB}}},
        {"symbols of other low bytes", {{U'\u2663', 0x05}, {U'\u2022', 0x07}, {U'\u2302', 0x7F}, {U'\u00A7', 0x15}}},
        {"no-break space", {{U'\u00A0', 0xFF}}},
    };
    for (const CharClass& c : classes) {
        for (const auto& [ch, byte] : c.chars) {
            const std::optional<uint8_t> got = helpTextByte(ch);
            // ASSERT stops the test before *got is read when a character has no byte, since
            // dereferencing an empty optional is undefined.
            ASSERT_TRUE(got.has_value()) << c.name << ": " << utf8(ch);
            EXPECT_EQ(*got, byte) << c.name << ": " << utf8(ch);
        }
    }
}

TEST(Charset, CharactersAHelpTextCannotHoldAreRefused) {
    const CharClass refused[] = {
        // Their bytes are markup or escapes for the viewer.
        {"markup symbols", {{U'\u263A', 0x01}, {U'\u263B', 0x02}, {U'\u2665', 0x03}, {U'\u2666', 0x04}}},
        // Their bytes are tab, line feed and carriage return.
        {"line control symbols", {{U'\u25CB', 0x09}, {U'\u25D9', 0x0A}, {U'\u266A', 0x0D}}},
        {"control characters", {{0x07, 0}, {0x1B, 0}, {0x0D, 0}, {0x7F, 0}, {0x00, 0}}},
        {"no code page 437 form", {{U'\u20AC', 0}, {U'\u4E2D', 0}, {U'\U0001F600', 0}}},
    };
    for (const CharClass& c : refused) {
        for (const auto& [ch, byte] : c.chars) {
            // Each refused character must give no byte and a non-empty reason; it is printed in
            // hex because some are control characters or have no printable form.
            EXPECT_FALSE(helpTextByte(ch).has_value()) << c.name << ": U+" << std::hex << static_cast<unsigned>(ch);
            EXPECT_FALSE(whyNotHelpText(ch).empty());
        }
    }
    // The reason given for a markup symbol names the byte it would have become.
    EXPECT_NE(whyNotHelpText(U'\u263A').find("byte 0x01"), std::string::npos);
}

TEST(Charset, MalformedUtf8IsFoundWhereItStands) {
    struct Bad {
        const char* name;
        std::string bytes;
        std::size_t index;
    };
    const Bad cases[] = {
        {"stray continuation byte", "ab\x80", 2},
        {"overlong form", "\xC0\xAF", 0},
        {"overlong three bytes", "x\xE0\x80\xAF", 1},
        {"surrogate", "\xED\xA0\x80", 0},
        {"cut short", "ok\xE2\x94", 2},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"never a UTF-8 byte", "\xFF", 0},
    };
    for (const Bad& b : cases) {
        std::u32string out;
        // Starting at 99 means a decoder that never writes the position fails even the cases that
        // expect 0.
        std::size_t index = 99;
        uint8_t byte = 0;
        // The expected index is where the offending sequence begins, not where decoding gave up:
        // the three-byte overlong form after "x" is reported at 1, its lead byte, and the
        // cut-short sequence after "ok" at 2.
        EXPECT_FALSE(decodeUtf8(b.bytes, &out, &index, &byte)) << b.name;
        EXPECT_EQ(index, b.index) << b.name;
    }
    std::u32string out;
    std::size_t index = 0;
    uint8_t byte = 0;
    // One sequence each of one, two, three and four bytes must decode to exactly one code point
    // apiece.
    ASSERT_TRUE(decodeUtf8("a\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80", &out, &index, &byte));
    EXPECT_EQ(out, U"a\u00E9\u2500\U0001F600");
}

}  // namespace
