#include "platform/web/browser_keys.h"

#include <array>

#include "platform/cp437.h"
#include "platform/pc_keyboard_clock.h"

namespace {

constexpr uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

// A key without a character, and the scan codes the BIOS gives it alone, with Shift, with
// Ctrl and with Alt (the terminal's decoder has the same table).
struct NamedKey {
    std::string_view name;
    uint8_t plain, shift, ctrl, alt;
};

constexpr NamedKey kNamedKeys[] = {
    {"ArrowUp", 0x48, 0x48, 0x8D, 0x98},   {"ArrowDown", 0x50, 0x50, 0x91, 0xA0},
    {"ArrowRight", 0x4D, 0x4D, 0x74, 0x9D}, {"ArrowLeft", 0x4B, 0x4B, 0x73, 0x9B},
    {"Home", 0x47, 0x47, 0x77, 0x97},      {"End", 0x4F, 0x4F, 0x75, 0x9F},
    {"PageUp", 0x49, 0x49, 0x84, 0x99},    {"PageDown", 0x51, 0x51, 0x76, 0xA1},
    {"Insert", 0x52, 0x52, 0x92, 0xA2},    {"Delete", 0x53, 0x53, 0x93, 0xA3},
    {"Clear", 0x4C, 0x4C, 0x8F, 0x4C},
    {"F1", 0x3B, 0x54, 0x5E, 0x68},  {"F2", 0x3C, 0x55, 0x5F, 0x69},  {"F3", 0x3D, 0x56, 0x60, 0x6A},
    {"F4", 0x3E, 0x57, 0x61, 0x6B},  {"F5", 0x3F, 0x58, 0x62, 0x6C},  {"F6", 0x40, 0x59, 0x63, 0x6D},
    {"F7", 0x41, 0x5A, 0x64, 0x6E},  {"F8", 0x42, 0x5B, 0x65, 0x6F},  {"F9", 0x43, 0x5C, 0x66, 0x70},
    {"F10", 0x44, 0x5D, 0x67, 0x71}, {"F11", 0x85, 0x87, 0x89, 0x8B}, {"F12", 0x86, 0x88, 0x8A, 0x8C},
};

// Browsers keep Ctrl-PgUp, Ctrl-PgDn (next and previous tab) and Ctrl-W (close the tab) for
// themselves; the page never sees them. Ctrl-Home and Ctrl-End stand in for the first two,
// Ctrl-Up and Ctrl-Down scroll by one line as Ctrl-W and Ctrl-Z do. The real keys still work
// where a browser lets them through.
struct Alternative {
    std::string_view name;
    int modifiers;
    uint16_t bios;
};
constexpr Alternative kAlternatives[] = {
    {"Home", kBrowserCtrl, word(0x84, 0)},    // as Ctrl-PgUp: the first line
    {"End", kBrowserCtrl, word(0x76, 0)},     // as Ctrl-PgDn: the last line
    {"ArrowUp", kBrowserCtrl, word(0x11, 0x17)},    // as Ctrl-W: scroll back one line
    {"ArrowDown", kBrowserCtrl, word(0x2C, 0x1A)},  // as Ctrl-Z: scroll on one line
};

// Keys the page leaves to the browser: reload, full screen, developer tools. The viewer gives
// them no meaning, and a page that swallowed them would trap its reader.
constexpr std::string_view kBrowserKeys[] = {"F5", "F11", "F12"};

// Alt with a character key: the key's scan code and character 0 (Alt-digits and Alt-minus and
// equals have codes of their own). 0 when the BIOS has none.
uint16_t altWord(uint8_t ch) {
    if (ch >= '1' && ch <= '9') return word(static_cast<uint8_t>(0x78 + (ch - '1')), 0);
    if (ch == '0') return word(0x81, 0);
    if (ch == '-') return word(0x82, 0);
    if (ch == '=') return word(0x83, 0);
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
    if (ch < 128 && ch != ' ' && pc::kScanOfChar[ch] != 0) return word(pc::kScanOfChar[ch], 0);
    return 0;
}

// The one code point of a key's name, or 0 when the name is longer (a named key).
char32_t singleCodePoint(std::string_view s) {
    if (s.empty()) return 0;
    auto b0 = static_cast<uint8_t>(s[0]);
    std::size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (n == 0 || s.size() != n) return 0;
    char32_t cp = n == 1 ? b0 : b0 & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    return cp;
}

uint16_t characterWord(char32_t cp, int mods) {
    bool ctrl = (mods & kBrowserCtrl) != 0, alt = (mods & kBrowserAlt) != 0;
    // Ctrl with Alt is AltGr on many keyboards: the character it types counts.
    if (ctrl && !alt) {
        if (cp >= 'a' && cp <= 'z') cp -= 0x20;
        // Ctrl-C copies the selected text, as everywhere in a browser.
        if (cp == 'C') return 0;
        if (cp >= 'A' && cp <= 'Z') return word(pc::kScanOfChar[cp + 0x20], static_cast<uint8_t>(cp & 0x1F));
        switch (cp) {
            case '[': return word(0x1A, 0x1B);
            case '\\': return word(0x2B, 0x1C);
            case ']': return word(0x1B, 0x1D);
            case '6': case '^': return word(0x07, 0x1E);
            case '-': case '_': return 0;  // Ctrl-minus: the browser's zoom
            default: return 0;   // Ctrl-plus, Ctrl-0 and the like: the browser's
        }
    }
    if (alt && !ctrl) return cp < 128 ? altWord(static_cast<uint8_t>(cp)) : 0;
    if (cp < 128) {
        auto c = static_cast<uint8_t>(cp);
        if (c < 0x20 || c == 0x7F) return 0;
        return word(pc::kScanOfChar[c], c);
    }
    // A character that code page 437 has is typed as itself; any other has no keystroke.
    if (auto b = unicodeToCp437(cp); b && *b >= 0x80) return word(0, *b);
    return 0;
}

}  // namespace

uint16_t browserKeyWord(std::string_view key, int modifiers) {
    if ((modifiers & kBrowserMeta) != 0) return 0;  // the system's and the browser's shortcuts
    const bool shift = (modifiers & kBrowserShift) != 0;
    const bool ctrl = (modifiers & kBrowserCtrl) != 0;
    const bool alt = (modifiers & kBrowserAlt) != 0;

    if (key == "Enter") return ctrl ? word(0x1C, 0x0A) : alt ? word(0x1C, 0) : word(0x1C, 0x0D);
    if (key == "Escape") return word(0x01, 0x1B);
    if (key == "Backspace") return ctrl ? word(0x0E, 0x7F) : alt ? word(0x0E, 0) : word(0x0E, 0x08);
    if (key == "Tab") {
        if (ctrl || alt) return 0;  // the browser's and the system's tab switching
        return shift ? word(0x0F, 0) : word(0x0F, 0x09);
    }
    for (std::string_view name : kBrowserKeys) {
        if (key == name && !ctrl && !alt && !shift) return 0;
    }
    for (const Alternative& a : kAlternatives) {
        if (key == a.name && (modifiers & (kBrowserShift | kBrowserCtrl | kBrowserAlt)) == a.modifiers)
            return a.bios;
    }
    for (const NamedKey& k : kNamedKeys) {
        if (key != k.name) continue;
        uint8_t scan = ctrl ? k.ctrl : alt ? k.alt : shift ? k.shift : k.plain;
        return word(scan, 0);
    }
    if (key == " " || key == "Spacebar") {
        if (ctrl || alt) return 0;
        return word(0x39, ' ');
    }
    char32_t cp = singleCodePoint(key);
    if (cp == 0) return 0;
    return characterWord(cp, modifiers);
}
