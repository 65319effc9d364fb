/*
 * Turns attribute text such as "yellow on blue blink, centre" into a 16-bit value and back again.
 * The low byte is a PC text attribute: foreground in bits 0-3, background in bits 4-6 and blink in
 * bit 7. The bits above it hold flags, and which flags are allowed depends on the AttrKind (title
 * flags, frame flags, or none). parseAttribute splits the text on commas, reads the first item as
 * a number or as a colour phrase through parseColours, then ORs in each later item as a flag.
 * formatAttribute writes a value back with the same names, or as hex when it cannot. Names are
 * compared after normalise, so case, blanks, hyphens, underscores, "grey" and a leading "bright"
 * make no difference.
 */
#include "compiler/attributes.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "compiler/diagnostic.h"
#include "screen/screen.h"

namespace {

// Colour names are stored already normalised so that a normalise()d key can be compared directly.
struct Named {
    const char* name;  // lower case, without spaces or hyphens
    uint16_t value;
};

// The sixteen PC colours in the PC's order. "bright" may stand for "light", "grey" for "gray".
constexpr Named kColours[] = {
    {"black", 0},       {"blue", 1},        {"green", 2},       {"cyan", 3},
    {"red", 4},         {"magenta", 5},     {"brown", 6},       {"lightgray", 7},
    {"darkgray", 8},    {"lightblue", 9},   {"lightgreen", 10}, {"lightcyan", 11},
    {"lightred", 12},   {"lightmagenta", 13}, {"yellow", 14},   {"white", 15},
    {"gray", 7},        {"lightblack", 8},  {"lightwhite", 15},
};
// How each colour is written back.
constexpr const char* kColourNames[16] = {
    "black",      "blue",        "green",      "cyan",       "red",           "magenta",
    "brown",      "light gray",  "dark gray",  "light blue", "light green",   "light cyan",
    "light red",  "light magenta", "yellow",   "white",
};

struct Flag {
    const char* name;     // as written back
    const char* key;      // normalised
    const char* alias;    // normalised, or null
    uint16_t value;
};

// Each table lists the flags one AttrKind accepts, and its order is the order in which flagList
// and formatAttribute write them.
constexpr Flag kTitleFlags[] = {
    {"right", "right", nullptr, ATTR_RIGHT},
    {"centre", "centre", "center", ATTR_CENTRE},
    {"own-background", "ownbackground", nullptr, ATTR_OWN_BACKGROUND},
};
constexpr Flag kFrameFlags[] = {
    {"no-animation", "noanimation", nullptr, WIN_NO_ANIMATION},
    {"at-cursor", "atcursor", nullptr, WIN_AT_CURSOR},
    {"centred", "centred", "centered", WIN_CENTRED},
    {"zoom", "zoom", nullptr, WIN_ZOOM},
    {"free-margin", "freemargin", nullptr, WIN_FREE_MARGIN},
    {"shadow", "shadow", nullptr, WIN_SHADOW},
};

struct Word {
    std::string text;
    std::size_t offset;
};

// Splits on any run of separators, dropping empty words, and records each word's offset in the
// whole argument (base plus position) for error messages. "a,,b" with base 10 gives "a" at 10 and
// "b" at 13.
std::vector<Word> splitOn(std::string_view text, std::size_t base, bool (*isSeparator)(char)) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        if (i > start) words.push_back({std::string(text.substr(start, i - start)), base + start});
    }
    return words;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string normalise(std::string_view text) {
    std::string key;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Spelling variants are folded so each table needs one entry: "Bright Grey" becomes
    // "lightgray".
    for (std::size_t at; (at = key.find("grey")) != std::string::npos;) key.replace(at, 4, "gray");
    if (key.rfind("bright", 0) == 0) key.replace(0, 6, "light");
    return key;
}

// Returns -1 for an unknown name. Aliases share the value of their main entry, so "lightwhite"
// gives 15.
int colourOf(const std::string& key) {
    for (const Named& c : kColours)
        if (key == c.name) return c.value;
    return -1;
}

struct FlagTable {
    const Flag* flags;
    std::size_t count;
};

// Text attributes get an empty table, so any flag after their colour is rejected.
FlagTable flagsFor(AttrKind kind) {
    if (kind == AttrKind::Title) return {kTitleFlags, std::size(kTitleFlags)};
    if (kind == AttrKind::Frame) return {kFrameFlags, std::size(kFrameFlags)};
    return {nullptr, 0};
}

int flagOf(const std::string& key, FlagTable table) {
    for (std::size_t i = 0; i < table.count; ++i)
        if (key == table.flags[i].key || (table.flags[i].alias && key == table.flags[i].alias))
            return table.flags[i].value;
    return -1;
}

std::string flagList(FlagTable table) {
    std::string list;
    for (std::size_t i = 0; i < table.count; ++i)
        list += std::string(i == 0 ? "" : ", ") + table.flags[i].name;
    return list;
}

// "yellow on blue blink" and the like, as one attribute byte.
bool parseColours(const Word& item, uint16_t* value, AttrError* error) {
    std::vector<Word> words = splitOn(item.text, item.offset, isBlank);
    uint16_t attr = 0;
    std::vector<Word> fg, bg;
    bool afterOn = false;
    // Blink may appear anywhere. Words before "on" form the foreground and words after it the
    // background; a second "on", or one with no foreground before it, is an error.
    for (const Word& w : words) {
        const std::string key = normalise(w.text);
        if (key == "blink") {
            attr |= 0x80;
        } else if (key == "on") {
            if (afterOn || fg.empty()) {
                *error = {"expected a colour before 'on'", w.offset};
                return false;
            }
            afterOn = true;
        } else {
            (afterOn ? bg : fg).push_back(w);
        }
    }
    // A colour may span several words, which are joined before lookup: "light blue" becomes
    // "lightblue", 9. Error offsets point at the colour's first word, or at the item's end when no
    // colour was given.
    auto colourOfWords = [&](const std::vector<Word>& ws, const char* role, int* colour) {
        if (ws.empty()) {
            *error = {std::string("expected a ") + role + " colour", item.offset + item.text.size()};
            return false;
        }
        std::string joined;
        for (const Word& w : ws) joined += w.text;
        *colour = colourOf(normalise(joined));
        if (*colour < 0) {
            std::string written;
            for (const Word& w : ws) written += (written.empty() ? "" : " ") + w.text;
            *error = {"unknown colour '" + excerpt(written) +
                          "'; the colours are black, blue, green, cyan, red, magenta, brown, "
                          "light gray, dark gray, light blue, light green, light cyan, light red, "
                          "light magenta, yellow and white",
                      ws.front().offset};
            return false;
        }
        return true;
    };
    int foreground = 0;
    if (!colourOfWords(fg, "foreground", &foreground)) return false;
    attr |= static_cast<uint16_t>(foreground);
    if (afterOn) {
        int background = 0;
        if (!colourOfWords(bg, "background", &background)) return false;
        // The background has only bits 4-6, so 8-15 would collide with the blink bit; "blue on
        // yellow" is refused.
        if (background > 7) {
            *error = {"a background is one of the eight colours black to light gray "
                      "(write 'blink' for the blink bit)",
                      bg.front().offset};
            return false;
        }
        // For example, yellow on blue blink is 14 | 1<<4 | 0x80 = 0x9E.
        attr |= static_cast<uint16_t>(background << 4);
    }
    *value = attr;
    return true;
}

bool startsNumber(const std::string& text) {
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
}

// Two hex digits for a value that fits a byte and four otherwise: 7 gives 0x07, and 0x0107 gives
// 0x0107.
std::string hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, value > 0xFF ? "0x%04X" : "0x%02X", value);
    return text;
}

}  // namespace

// Accepts an optional '-' and a 0x prefix, then decimal or hex digits; more than 12 digits is
// refused before any conversion. The range check uses the signed result, so "-0x10" with min 0 is
// -16 and out of range.
bool parseNumber(std::string_view text, long min, long max, long* value, std::string* message) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && digits[0] == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    long n = 0;
    bool ok = !digits.empty() && digits.size() <= 12;
    for (char c : ok ? digits : std::string_view()) {  // a longer one would overflow
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) {
            ok = false;
            break;
        }
        n = n * base + d;
    }
    if (!ok) {
        *message = "expected a number (decimal, or hex as 0x1E), found '" + excerpt(text) + "'";
        return false;
    }
    if (negative) n = -n;
    if (n < min || n > max) {
        *message = "number " + excerpt(text) + " is outside " + std::to_string(min) + " to " +
                   std::to_string(max);
        return false;
    }
    *value = n;
    return true;
}

bool parseAttribute(std::string_view arg, AttrKind kind, uint16_t* value, AttrError* error) {
    // Items are separated by commas. Blanks inside an item are kept for parseColours, and
    // normalise removes them for flags.
    const std::vector<Word> items = splitOn(arg, 0, [](char c) { return c == ','; });
    const FlagTable table = flagsFor(kind);
    uint16_t result = 0;
    bool haveColour = false;
    std::size_t next = 0;
    if (items.empty()) {
        *error = {"expected a colour", 0};
        return false;
    }

    // The first item is a number, or colours, unless it is already a flag.
    Word first = items[0];
    // The first item is trimmed at both ends so a number can follow blanks, and its offset moves
    // to the first non-blank.
    const std::size_t lead = first.text.find_first_not_of(" \t");
    first.offset += lead == std::string::npos ? 0 : lead;
    first.text = lead == std::string::npos ? "" : first.text.substr(lead);
    while (!first.text.empty() && isBlank(first.text.back())) first.text.pop_back();
    // A leading digit or '-' means a raw value from 0 to 0xFFFF. It may carry flag bits as well as
    // colours and is taken as given.
    if (startsNumber(first.text)) {
        long n = 0;
        std::string message;
        if (!parseNumber(first.text, 0, 0xFFFF, &n, &message)) {
            *error = {message, first.offset};
            return false;
        }
        result = static_cast<uint16_t>(n);
        haveColour = true;
        next = 1;
    } else if (flagOf(normalise(first.text), table) < 0) {
        if (!parseColours(first, &result, error)) return false;
        // Black on black parses to 0 and is refused here; a 0 written as a number is accepted
        // through the branch above.
        if (result == 0) {
            *error = {"black on black is attribute 0, which stands for the default; "
                      "write 0 for the default",
                      first.offset};
            return false;
        }
        haveColour = true;
        next = 1;
    }

    for (std::size_t i = next; i < items.size(); ++i) {
        const std::string key = normalise(items[i].text);
        const int flag = flagOf(key, table);
        const std::size_t at = items[i].offset + items[i].text.find_first_not_of(" \t");
        if (flag < 0) {
            if (table.count == 0)
                *error = {"a text colour takes no flags", at};
            else if (key.empty())
                *error = {"expected a name after ','", items[i].offset};
            else
                *error = {"unknown name '" + excerpt(normalise(items[i].text)) + "'; expected " +
                              flagList(table),
                          at};
            return false;
        }
        // Flags are ORed, so naming one twice has no further effect.
        result |= static_cast<uint16_t>(flag);
    }
    // A text attribute always reads its first item as colours, so only title and frame attributes
    // can arrive here without a colour.
    if (!haveColour && kind == AttrKind::Frame) {
        *error = {"give the frame's colour before its flags (a frame attribute of 0 would draw "
                  "the frame black on black)",
                  0};
        return false;
    }
    if (!haveColour && kind == AttrKind::Title) {
        *error = {"give the title's colour before its options", 0};
        return false;
    }
    *value = result;
    return true;
}

std::string formatAttribute(uint16_t value, AttrKind kind) {
    const uint8_t low = static_cast<uint8_t>(value);
    uint16_t high = value & 0xFF00;
    const FlagTable table = flagsFor(kind);
    uint16_t known = 0;
    for (std::size_t i = 0; i < table.count; ++i) known |= table.flags[i].value;
    // Hex is written for 0 (the default) and whenever a bit above the low byte is not among the
    // kind's flags. For a text attribute, 0x0107 gives "0x0107" and 0x1E gives "yellow on blue".
    if (low == 0 || (high & ~known) != 0) return hex(value);

    std::string text = kColourNames[low & 0x0F];
    // Only bits 4-6 form the background; bit 7 is written as " blink" instead.
    text += std::string(" on ") + kColourNames[(low >> 4) & 0x07];
    if (low & 0x80) text += " blink";
    for (std::size_t i = 0; i < table.count; ++i)
        if (high & table.flags[i].value) text += std::string(", ") + table.flags[i].name;
    return text;
}
