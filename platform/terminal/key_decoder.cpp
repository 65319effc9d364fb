#include "platform/terminal/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"
#include "platform/pc_keyboard_clock.h"

namespace {

constexpr char kEsc = 0x1B;

// --- Plain bytes -----------------------------------------------------------------------------

uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

// Alt with a character key: the key's scan code and character 0, as the BIOS reports it
// (Alt-digits and Alt-minus/equals have codes of their own). 0 when the BIOS has none.
uint16_t altWord(uint8_t byte) {
    if (byte >= '1' && byte <= '9') return word(static_cast<uint8_t>(0x78 + (byte - '1')), 0);
    switch (byte) {
        case '0': return word(0x81, 0);
        case '-': return word(0x82, 0);
        case '=': return word(0x83, 0);
        case '\r': return word(0x1C, 0);
        case '\t': return word(0xA5, 0);
        case 0x7F:
        case 0x08: return word(0x0E, 0);
        default: break;
    }
    if (byte < 128 && byte != ' ' && pc::kScanOfChar[byte] != 0) return word(pc::kScanOfChar[byte], 0);
    return 0;
}

// --- Extended keys -----------------------------------------------------------------------------

// A key without a character, and the scan codes the BIOS gives it alone, with Shift, with
// Ctrl and with Alt.
struct Variants {
    uint8_t plain, shift, ctrl, alt;
};

enum Base : uint8_t {
    kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCentre,
    kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBaseCount
};

constexpr Variants kVariants[kBaseCount] = {
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x4C, 0x4C, 0x8F, 0x4C},  // keypad centre (5 without NumLock)
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

struct Mods {
    bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta counts as Alt.
Mods modsFromParam(int m) {
    Mods mods;
    if (m < 2) return mods;
    int bits = m - 1;
    mods.shift = (bits & 1) != 0;
    mods.alt = (bits & 2) != 0 || (bits & 8) != 0;
    mods.ctrl = (bits & 4) != 0;
    return mods;
}

uint16_t extendedWord(Base base, Mods mods) {
    const Variants& v = kVariants[base];
    uint8_t scan = mods.ctrl ? v.ctrl : mods.alt ? v.alt : mods.shift ? v.shift : v.plain;
    return word(scan, 0);
}

// Final letters that name a key by themselves: CSI X, CSI 1;m X and SS3 X.
struct LetterKey {
    char final;
    Base base;
};
constexpr LetterKey kLetterKeys[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'E', kCentre}, {'G', kCentre}, {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
};

// CSI n ~ (xterm, VT220, screen, tmux, rxvt, Linux console): the number names the key.
struct NumberKey {
    int number;
    Base base;
};
constexpr NumberKey kNumberKeys[] = {
    {1, kHome},  {2, kIns},   {3, kDel},   {4, kEnd},   {5, kPgUp},  {6, kPgDn},
    {7, kHome},  {8, kEnd},   {11, kF1},   {12, kF2},   {13, kF3},   {14, kF4},
    {15, kF5},   {17, kF6},   {18, kF7},   {19, kF8},   {20, kF9},   {21, kF10},
    {23, kF11},  {24, kF12},
};

// rxvt's lower-case finals: CSI a..d are Shift-arrows, SS3 a..d Ctrl-arrows.
constexpr Base kRxvtArrows[4] = {kUp, kDown, kRight, kLeft};

// Application keypad (SS3 with a keypad letter): the character it types and its scan code.
struct KeypadKey {
    char final;
    uint16_t bios;
};
constexpr KeypadKey kKeypad[] = {
    {'M', 0xE00D}, {'j', 0x372A}, {'k', 0x4E2B}, {'l', 0x332C}, {'m', 0x4A2D}, {'n', 0x532E},
    {'o', 0xE02F}, {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34},
    {'u', 0x4C35}, {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939}, {'X', 0x0D3D},
};

std::optional<uint16_t> letterKey(char final, Mods mods) {
    for (const LetterKey& k : kLetterKeys) {
        if (k.final == final) return extendedWord(k.base, mods);
    }
    return std::nullopt;
}

// A character key reported with modifiers (xterm's CSI 27;m;code~ and CSI code;m u).
std::optional<uint16_t> modifiedCharacter(int code, Mods mods, bool utf8) {
    if (code < 0) return std::nullopt;
    if (code >= 128) {
        auto b = unicodeToCp437(static_cast<char32_t>(utf8 ? code : code & 0xFF));
        if (!b) return std::nullopt;
        return word(0, *b);
    }
    auto b = static_cast<uint8_t>(code);
    if (mods.ctrl) {
        if (b == '\r') return word(0x1C, 0x0A);  // Ctrl-Enter gives a line feed
        if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 0x20);
        if (b >= '@' && b <= '_') return biosWordForByte(static_cast<uint8_t>(b & 0x1F));
        return biosWordForByte(b);
    }
    if (mods.alt) {
        uint16_t w = altWord(b);
        if (w != 0) return w;
    }
    if (mods.shift && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 0x20);
    return biosWordForByte(b);
}

// The key of a complete control sequence; nullopt for a sequence no key of ours sends.
std::optional<uint16_t> sequenceKey(char intro, const std::vector<int>& params, char final,
                                    bool alt, bool utf8) {
    auto param = [&](std::size_t i, int fallback) {
        return i < params.size() && params[i] >= 0 ? params[i] : fallback;
    };
    Mods mods;
    if (intro == 'O') {
        // SS3: application cursor keys and F1-F4; an old xterm puts the modifier in between.
        mods = modsFromParam(param(0, 1));
        mods.alt = mods.alt || alt;
        if (final >= 'a' && final <= 'd') {
            mods.ctrl = true;
            return extendedWord(kRxvtArrows[final - 'a'], mods);
        }
        if (auto w = letterKey(final, mods)) return w;
        for (const KeypadKey& k : kKeypad) {
            if (k.final == final) return k.bios;
        }
        return std::nullopt;
    }
    switch (final) {
        case '~':
        case '^':
        case '$':
        case '@': {
            int number = param(0, 0);
            if (final == '~' && number == 27) {
                mods = modsFromParam(param(1, 1));
                mods.alt = mods.alt || alt;
                return modifiedCharacter(param(2, -1), mods, utf8);
            }
            mods = modsFromParam(param(1, 1));
            if (final == '^' || final == '@') mods.ctrl = true;
            if (final == '$' || final == '@') mods.shift = true;
            mods.alt = mods.alt || alt;
            for (const NumberKey& k : kNumberKeys) {
                if (k.number == number) return extendedWord(k.base, mods);
            }
            return std::nullopt;
        }
        case 'u':
            mods = modsFromParam(param(1, 1));
            mods.alt = mods.alt || alt;
            return modifiedCharacter(param(0, -1), mods, utf8);
        case 'Z':
            return word(0x0F, 0);  // Shift-Tab
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            mods.shift = true;
            mods.alt = alt;
            return extendedWord(kRxvtArrows[final - 'a'], mods);
        default:
            mods = modsFromParam(param(1, 1));
            mods.alt = mods.alt || alt;
            return letterKey(final, mods);
    }
}

// --- Splitting the byte stream -------------------------------------------------------------

enum class Step { Done, NeedMore };

// A sequence longer than this is no key: its bytes are given back as they are.
constexpr std::size_t kMaxSequence = 32;

std::vector<int> parseParams(std::string_view text) {
    std::vector<int> params;
    int value = -1;
    bool inSubParam = false;
    for (char c : text) {
        if (c == ';') {
            params.push_back(value);
            value = -1;
            inSubParam = false;
        } else if (c == ':') {
            inSubParam = true;  // a sub-parameter (kitty's alternate keys): the first part counts
        } else if (c >= '0' && c <= '9' && !inSubParam) {
            value = value < 0 ? c - '0' : value < 100000 ? value * 10 + (c - '0') : value;
        }
    }
    params.push_back(value);
    return params;
}

// A control sequence starting at `at` (the byte after ESC [ or ESC O). `used` counts from the
// start of s. Returns NeedMore while it may still be incomplete; a malformed sequence gives
// used = 0.
Step parseSequence(std::string_view s, std::size_t at, char intro, bool alt, bool utf8,
                   std::size_t& used, std::vector<uint16_t>& keys) {
    if (intro == '[' && at < s.size() && s[at] == '[') {
        // Linux console: CSI [ A..E are F1..F5.
        if (at + 1 >= s.size()) return Step::NeedMore;
        char f = s[at + 1];
        used = at + 2;
        if (f >= 'A' && f <= 'E') {
            Mods mods;
            mods.alt = alt;
            keys.push_back(extendedWord(static_cast<Base>(kF1 + (f - 'A')), mods));
        } else if (f < 0x40 || f > 0x7E) {
            used = 0;
        }
        return Step::Done;
    }
    std::size_t j = at;
    while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
    std::size_t paramEnd = j;
    // rxvt ends Shift-modified keys with '$', which is otherwise an intermediate byte.
    bool dollarFinal = intro == '[' && j < s.size() && s[j] == '$' && j > at;
    if (!dollarFinal) {
        while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
    }
    // Too long to be a key, whether or not its end has come yet (so that the answer does not
    // depend on how the bytes were cut into reads).
    if (j - at > kMaxSequence) {
        used = 0;
        return Step::Done;
    }
    if (j >= s.size()) return Step::NeedMore;
    char final = s[j];
    if (!dollarFinal && (final < 0x40 || final > 0x7E)) {
        used = 0;
        return Step::Done;
    }
    used = j + 1;
    std::string_view paramText = s.substr(at, paramEnd - at);
    bool privateMarker = !paramText.empty() && paramText[0] >= 0x3C;  // < = > ?
    bool intermediates = j != paramEnd && !dollarFinal;
    if (privateMarker || intermediates) return Step::Done;  // a report, never a key: dropped
    if (auto w = sequenceKey(intro, parseParams(paramText), final, alt, utf8)) keys.push_back(*w);
    return Step::Done;
}

// UTF-8 sequence length from its first byte; 0 for a byte that cannot start one.
std::size_t utf8Length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

Step parseCharacter(std::string_view s, bool utf8, std::size_t& used,
                    std::vector<uint16_t>& keys) {
    auto lead = static_cast<uint8_t>(s[0]);
    used = 1;
    if (lead < 0x80) {
        keys.push_back(biosWordForByte(lead));
        return Step::Done;
    }
    char32_t cp = lead;
    if (utf8) {
        std::size_t n = utf8Length(lead);
        if (n == 0) return Step::Done;  // a stray byte: dropped
        cp = lead & (0xFF >> (n + 1));
        for (std::size_t i = 1; i < n; ++i) {
            if (i >= s.size()) return Step::NeedMore;
            auto b = static_cast<uint8_t>(s[i]);
            if ((b & 0xC0) != 0x80) return Step::Done;  // broken sequence: the lead is dropped
            cp = cp << 6 | (b & 0x3F);
        }
        used = n;
    }
    // A character code page 437 has no byte for cannot be typed on the PC: dropped.
    if (auto b = unicodeToCp437(cp); b && *b >= 0x80) keys.push_back(word(0, *b));
    return Step::Done;
}

Step parseOne(std::string_view s, bool utf8, std::size_t& used, std::vector<uint16_t>& keys) {
    if (s[0] != kEsc) return parseCharacter(s, utf8, used, keys);
    if (s.size() < 2) return Step::NeedMore;
    char c = s[1];
    if (c == '[' || c == 'O') {
        Step step = parseSequence(s, 2, c, false, utf8, used, keys);
        if (step == Step::Done && used == 0) {
            used = 1;  // malformed: the Esc goes back as a key, the rest as what it is
            keys.push_back(kBiosEsc);
        }
        return step;
    }
    if (c == kEsc) {
        // ESC ESC [ ... is rxvt's Alt with a sequence key; ESC ESC alone is Esc twice.
        if (s.size() < 3) return Step::NeedMore;
        if (s[2] == '[' || s[2] == 'O') {
            Step step = parseSequence(s, 3, s[2], true, utf8, used, keys);
            if (step == Step::NeedMore) return step;
            if (used != 0) return Step::Done;
        }
        used = 1;
        keys.push_back(kBiosEsc);
        return Step::Done;
    }
    auto b = static_cast<uint8_t>(c);
    uint16_t alt = b < 0x80 ? altWord(b) : 0;
    if (alt != 0) {
        used = 2;
        keys.push_back(alt);
    } else {
        used = 1;
        keys.push_back(kBiosEsc);
    }
    return Step::Done;
}

}  // namespace

uint16_t biosWordForByte(uint8_t byte) {
    switch (byte) {
        case 0x00: return word(0x03, 0);     // Ctrl-2 / Ctrl-Space: an extended key
        case 0x08:
        case 0x7F: return word(0x0E, 0x08);  // Backspace
        case 0x09: return word(0x0F, 0x09);  // Tab
        case 0x0A: return word(0x1C, 0x0A);  // Ctrl-J / Ctrl-Enter
        case 0x0D: return word(0x1C, 0x0D);  // Enter
        case 0x1B: return kBiosEsc;
        case 0x1C: return word(0x2B, 0x1C);
        case 0x1D: return word(0x1B, 0x1D);
        case 0x1E: return word(0x07, 0x1E);
        case 0x1F: return word(0x0C, 0x1F);
        default: break;
    }
    if (byte < 0x20) return word(pc::kScanOfChar['a' + byte - 1], byte);  // Ctrl-letters
    if (byte < 0x80) return word(pc::kScanOfChar[byte], byte);
    return word(0, byte);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<uint16_t>& keys) {
    held_.append(bytes);
    decode(keys, false);
}

void KeyDecoder::expire(std::vector<uint16_t>& keys) { decode(keys, true); }

void KeyDecoder::decode(std::vector<uint16_t>& keys, bool final) {
    std::size_t i = 0;
    while (i < held_.size()) {
        std::size_t used = 0;
        std::string_view rest(held_.data() + i, held_.size() - i);
        if (parseOne(rest, utf8_, used, keys) == Step::NeedMore) {
            if (!final) break;
            // The wait ran out: an Esc goes back as the Esc key, a cut character is dropped.
            if (rest[0] == kEsc) keys.push_back(kBiosEsc);
            used = 1;
        }
        i += used;
    }
    held_.erase(0, i);
}
