#include "platform/terminal/key_decoder.h"

#include "keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hexWords(const std::vector<uint16_t>& words) {
    std::string out;
    char buf[8];
    for (uint16_t w : words) {
        std::snprintf(buf, sizeof buf, "%04X ", w);
        out += buf;
    }
    return out;
}

std::string printable(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// Everything the decoder gives for the bytes, with the Esc wait run out at the end.
std::vector<uint16_t> decodeAll(const std::string& bytes, bool utf8 = true) {
    KeyDecoder d(utf8);
    std::vector<uint16_t> keys;
    d.feed(bytes, keys);
    d.expire(keys);
    return keys;
}

struct Case {
    const char* family;
    std::string bytes;
    std::vector<uint16_t> words;
};

// Byte strings from each terminal family to BIOS keystroke words (scan code high, character
// low; character 0 for extended keys).
const std::vector<Case> kCases = {
    // Plain characters and control keys.
    {"ascii", "a", {0x1E61}},
    {"ascii", "P", {0x1950}},
    {"ascii", "p", {0x1970}},
    {"ascii", " ", {0x3920}},
    {"control", "\r", {0x1C0D}},
    {"control", "\n", {0x1C0A}},  // Ctrl-J / Ctrl-Enter
    {"control", "\x17", {0x1117}},  // Ctrl-W
    {"control", "\x1A", {0x2C1A}},  // Ctrl-Z
    {"control", "\x7F", {0x0E08}},  // Backspace
    {"control", "\t", {0x0F09}},
    {"control", std::string(1, '\0'), {0x0300}},
    {"esc", "\x1B", {0x011B}},
    // xterm: CSI letters, CSI 1;m letters, CSI n ~, CSI n;m ~, SS3.
    {"xterm", "\x1B[A", {0x4800}},
    {"xterm", "\x1B[B", {0x5000}},
    {"xterm", "\x1B[C", {0x4D00}},
    {"xterm", "\x1B[D", {0x4B00}},
    {"xterm", "\x1B[H", {0x4700}},
    {"xterm", "\x1B[F", {0x4F00}},
    {"xterm", "\x1B[1;5A", {0x8D00}},  // Ctrl-Up
    {"xterm", "\x1B[1;5H", {0x7700}},  // Ctrl-Home
    {"xterm", "\x1B[1;5F", {0x7500}},  // Ctrl-End
    {"xterm", "\x1B[1;3D", {0x9B00}},  // Alt-Left
    {"xterm", "\x1B[1;2C", {0x4D00}},  // Shift-Right is Right on the PC
    {"xterm", "\x1B[2~", {0x5200}},
    {"xterm", "\x1B[3~", {0x5300}},
    {"xterm", "\x1B[5~", {0x4900}},
    {"xterm", "\x1B[6~", {0x5100}},
    {"xterm", "\x1B[5;5~", {0x8400}},  // Ctrl-PgUp
    {"xterm", "\x1B[6;5~", {0x7600}},  // Ctrl-PgDn
    {"xterm", "\x1B[15~", {0x3F00}},   // F5
    {"xterm", "\x1B[21~", {0x4400}},   // F10
    {"xterm", "\x1B[23~", {0x8500}},   // F11
    {"xterm", "\x1B[24~", {0x8600}},   // F12
    {"xterm", "\x1B[24;2~", {0x8800}},  // Shift-F12
    {"xterm", "\x1B[1;5P", {0x5E00}},   // Ctrl-F1
    {"xterm", "\x1BOP", {0x3B00}},      // F1
    {"xterm", "\x1BOS", {0x3E00}},      // F4
    {"xterm", "\x1BOA", {0x4800}},      // application cursor mode
    {"xterm", "\x1BOH", {0x4700}},
    {"xterm", "\x1BO5P", {0x5E00}},     // old xterm: Ctrl-F1 as SS3 5 P
    {"xterm", "\x1B[27;5;13~", {0x1C0A}},  // modifyOtherKeys Ctrl-Enter
    {"xterm", "\x1B[13;5u", {0x1C0A}},     // CSI u Ctrl-Enter
    {"xterm", "\x1B[Z", {0x0F00}},         // Shift-Tab
    // VT220, screen and tmux.
    {"vt220", "\x1B[1~", {0x4700}},
    {"vt220", "\x1B[4~", {0x4F00}},
    {"vt220", "\x1B[11~", {0x3B00}},
    // rxvt.
    {"rxvt", "\x1B[7~", {0x4700}},
    {"rxvt", "\x1B[8~", {0x4F00}},
    {"rxvt", "\x1B[5^", {0x8400}},  // Ctrl-PgUp
    {"rxvt", "\x1B[6^", {0x7600}},  // Ctrl-PgDn
    {"rxvt", "\x1B[7^", {0x7700}},  // Ctrl-Home
    {"rxvt", "\x1B[8^", {0x7500}},  // Ctrl-End
    {"rxvt", "\x1B[2$", {0x5200}},  // Shift-Ins
    {"rxvt", "\x1BOa", {0x8D00}},   // Ctrl-Up
    {"rxvt", "\x1B[a", {0x4800}},   // Shift-Up
    {"rxvt", "\x1B\x1B[A", {0x9800}},  // Alt-Up
    // Linux console.
    {"linux", "\x1B[[A", {0x3B00}},
    {"linux", "\x1B[[E", {0x3F00}},
    // Alt with a character key.
    {"alt", "\x1Bx", {0x2D00}},
    {"alt", "\x1B" "A", {0x1E00}},
    {"alt", "\x1B" "1", {0x7800}},
    {"alt", "\x1B" "0", {0x8100}},
    // UTF-8 characters become code page 437 bytes where there is one.
    {"utf8", "\xC3\xA4", {0x0084}},       // ä
    {"utf8", "\xC3\x9C", {0x009A}},       // Ü
    {"utf8", "\xE2\x96\x91", {0x00B0}},   // ░
    {"utf8", "\xE2\x82\xAC", {}},         // € has no byte: dropped
    // Sequences no key of ours sends are dropped whole, not turned into an Esc.
    {"unknown", "\x1B[99~", {}},
    {"unknown", "\x1B[?1;2c", {}},
    {"unknown", "\x1B[5;5~x", {0x8400, 0x2D78}},
    // Esc that begins no sequence.
    {"esc", "\x1B\x1B", {0x011B, 0x011B}},
    {"esc", "\x1B[", {0x011B, 0x1A5B}},
    {"esc", "\x1B[\x03", {0x011B, 0x1A5B, 0x2E03}},  // broken sequence: given back as keys
    // Several keys in one read.
    {"burst", "\x1B[B\x1B[B\r", {0x5000, 0x5000, 0x1C0D}},
    {"burst", "ab\x1B[6;5~", {0x1E61, 0x3062, 0x7600}},
};

TEST(KeyDecoder, ByteStringsFromEveryTerminalFamily) {
    for (const Case& c : kCases) {
        EXPECT_EQ(hexWords(decodeAll(c.bytes)), hexWords(c.words))
            << c.family << ": " << printable(c.bytes);
    }
}

// Every key the viewer tests arrives through at least one common terminal's bytes, and its
// BIOS word becomes the right key code (character, or scan code high and 0x20 low).
TEST(KeyDecoder, EveryKeyTheViewerComparesAgainstArrives) {
    struct Want {
        std::string bytes;
        uint16_t keyCode;
    } wants[] = {
        {"\n", 0x000A},       {"\r", 0x000D},       {"\x17", 0x0017},   {"\x1A", 0x001A},
        {"\x1B", 0x001B},     {"P", 0x0050},        {"p", 0x0070},      {"\x1B[1~", 0x4720},
        {"\x1B[A", 0x4820},   {"\x1B[5~", 0x4920},  {"\x1B[D", 0x4B20}, {"\x1B[C", 0x4D20},
        {"\x1B[4~", 0x4F20},  {"\x1B[B", 0x5020},   {"\x1B[6~", 0x5120}, {"\x1B[6;5~", 0x7620},
        {"\x1B[5;5~", 0x8420}, {"\x1BOP", 0x3B20},
    };
    for (const Want& w : wants) {
        auto keys = decodeAll(w.bytes);
        ASSERT_EQ(keys.size(), 1u) << printable(w.bytes);
        uint16_t code = (keys[0] & 0xFF) != 0 ? keys[0] & 0xFF : (keys[0] & 0xFF00) | 0x20;
        EXPECT_EQ(code, w.keyCode) << printable(w.bytes);
    }
}

// The reader's keys (search, paging, leaving, key help) arrive as the key codes the viewer
// compares against, in the forms xterm, tmux and VT220 send them.
TEST(KeyDecoder, TheReadersKeysArrive) {
    struct Want {
        std::string bytes;
        uint16_t keyCode;
    } wants[] = {
        {"/", KEY_SLASH},           {"\x06", KEY_CTRL_F},         {"\x7F", KEY_BACKSPACE},
        {"\x08", KEY_BACKSPACE},    {" ", KEY_SPACE},              {"b", KEY_LOWER_B},
        {"n", KEY_LOWER_N},         {"N", KEY_UPPER_N},            {"q", KEY_LOWER_Q},
        {"Q", KEY_UPPER_Q},         {"\x1BOP", KEY_F1},            {"\x1B[11~", KEY_F1},
        {"\x1BOR", KEY_F3},         {"\x1B[13~", KEY_F3},          {"\x1B[1;2R", KEY_SHIFT_F3},
        {"\x1B[13;2~", KEY_SHIFT_F3}, {"\x1BO2R", KEY_SHIFT_F3},
    };
    for (const Want& w : wants) {
        auto keys = decodeAll(w.bytes);
        ASSERT_EQ(keys.size(), 1u) << printable(w.bytes);
        uint16_t code = (keys[0] & 0xFF) != 0 ? keys[0] & 0xFF : (keys[0] & 0xFF00) | 0x20;
        EXPECT_EQ(code, w.keyCode) << printable(w.bytes);
    }
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsHeldUntilComplete) {
    // Every split point of Ctrl-PgUp as tmux sends it, and of a UTF-8 character.
    for (const std::string& whole : {std::string("\x1B[5;5~"), std::string("\xE2\x96\x91")}) {
        auto expected = decodeAll(whole);
        for (std::size_t cut = 1; cut < whole.size(); ++cut) {
            KeyDecoder d;
            std::vector<uint16_t> keys;
            d.feed(whole.substr(0, cut), keys);
            EXPECT_TRUE(keys.empty()) << printable(whole) << " cut at " << cut;
            EXPECT_TRUE(d.pending());
            d.feed(whole.substr(cut), keys);
            EXPECT_FALSE(d.pending());
            EXPECT_EQ(hexWords(keys), hexWords(expected)) << printable(whole) << " cut at " << cut;
        }
    }
}

TEST(KeyDecoder, LoneEscWaitsThenBecomesTheEscKey) {
    KeyDecoder d;
    std::vector<uint16_t> keys;
    d.feed("\x1B", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.pending());
    d.expire(keys);
    EXPECT_EQ(hexWords(keys), hexWords({0x011B}));
    EXPECT_FALSE(d.pending());

    // An Esc followed within the wait by a sequence's rest is that key, not Esc.
    keys.clear();
    d.feed("\x1B", keys);
    d.feed("[B", keys);
    EXPECT_EQ(hexWords(keys), hexWords({0x5000}));

    // Esc pressed twice: the first is known at once, the second waits.
    keys.clear();
    d.feed("\x1B\x1B", keys);
    d.feed("x", keys);
    EXPECT_EQ(hexWords(keys), hexWords({0x011B, 0x2D00}));
}

TEST(KeyDecoder, OverlongSequenceIsGivenBackInsteadOfHeldForEver) {
    std::string junk = "\x1B[" + std::string(40, '1');
    KeyDecoder d;
    std::vector<uint16_t> keys;
    d.feed(junk, keys);
    EXPECT_FALSE(d.pending());
    ASSERT_EQ(keys.size(), 42u);
    EXPECT_EQ(keys[0], 0x011B);
    EXPECT_EQ(keys[1], 0x1A5B);

    // With its final byte it is still no key, in one read or byte by byte alike.
    std::string whole = junk + "~";
    KeyDecoder bytewise;
    std::vector<uint16_t> cut;
    for (char c : whole) bytewise.feed(std::string(1, c), cut);
    EXPECT_EQ(hexWords(decodeAll(whole)), hexWords(cut));
    EXPECT_EQ(decodeAll(whole).size(), 43u);
}

TEST(KeyDecoder, Latin1BytesOutsideUtf8Locales) {
    EXPECT_EQ(hexWords(decodeAll("\xE4", false)), hexWords({0x0084}));  // ä in ISO 8859-1
    EXPECT_EQ(hexWords(decodeAll("\xE4", true)), hexWords({}));         // not UTF-8: dropped
}

}  // namespace
