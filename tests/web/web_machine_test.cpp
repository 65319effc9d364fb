// The parts of the web machine that need no browser: the key map and the printed pages. The page
// itself is tested in Chromium (web.test.mjs).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/web/browser_keys.h"
#include "platform/web/print_pages.h"

namespace {

std::string hex(uint16_t w) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", w);
    return b;
}

struct KeyCase {
    const char* key;
    int mods;
    uint16_t bios;  // 0: left to the browser
};

constexpr int S = kBrowserShift, C = kBrowserCtrl, A = kBrowserAlt, M = kBrowserMeta;

TEST(BrowserKeys, MapsEveryKeyOfTheViewerToItsBiosKeystroke) {
    const KeyCase cases[] = {
        {"Enter", 0, 0x1C0D}, {"Enter", C, 0x1C0A}, {"Escape", 0, 0x011B},
        {"ArrowUp", 0, 0x4800}, {"ArrowDown", 0, 0x5000}, {"ArrowLeft", 0, 0x4B00},
        {"ArrowRight", 0, 0x4D00}, {"Home", 0, 0x4700}, {"End", 0, 0x4F00},
        {"PageUp", 0, 0x4900}, {"PageDown", 0, 0x5100},
        {"PageUp", C, 0x8400}, {"PageDown", C, 0x7600},
        {"w", C, 0x1117}, {"z", C, 0x2C1A}, {"W", C | S, 0x1117}, {"f", C, 0x2106},
        {"p", 0, 0x1970}, {"P", S, 0x1950}, {"/", 0, 0x352F}, {"n", 0, 0x316E},
        {"N", S, 0x314E}, {"q", 0, 0x1071}, {"b", 0, 0x3062}, {" ", 0, 0x3920},
        {"F1", 0, 0x3B00}, {"F3", 0, 0x3D00}, {"F3", S, 0x5600}, {"F3", C, 0x6000},
        {"F3", A, 0x6A00}, {"F10", 0, 0x4400}, {"F11", S, 0x8700},
        {"ArrowLeft", C, 0x7300}, {"ArrowRight", C, 0x7400}, {"Insert", 0, 0x5200},
        {"Delete", 0, 0x5300}, {"Tab", 0, 0x0F09}, {"Tab", S, 0x0F00},
        {"Backspace", 0, 0x0E08}, {"x", A, 0x2D00}, {"1", A, 0x7800},
        {"é", 0, 0x0082}, {"Ü", S, 0x009A}, {"£", 0, 0x009C},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(hex(browserKeyWord(c.key, c.mods)), hex(c.bios)) << c.key << " mods " << c.mods;
    }
}

TEST(BrowserKeys, StandInsForKeysTheBrowserKeeps) {
    // Ctrl-PgUp, Ctrl-PgDn and Ctrl-W switch and close tabs before a page sees them.
    EXPECT_EQ(hex(browserKeyWord("Home", C)), hex(browserKeyWord("PageUp", C)));
    EXPECT_EQ(hex(browserKeyWord("End", C)), hex(browserKeyWord("PageDown", C)));
    EXPECT_EQ(hex(browserKeyWord("ArrowUp", C)), hex(browserKeyWord("w", C)));
    EXPECT_EQ(hex(browserKeyWord("ArrowDown", C)), hex(browserKeyWord("z", C)));
}

TEST(BrowserKeys, LeavesTheBrowsersOwnKeysAlone) {
    const KeyCase cases[] = {
        {"F5", 0, 0}, {"F11", 0, 0}, {"F12", 0, 0}, {"c", C, 0}, {"+", C, 0}, {"-", C, 0},
        {"0", C, 0}, {"Tab", C, 0}, {"r", M, 0}, {"Shift", S, 0}, {"Control", C, 0},
        {"Dead", 0, 0}, {"€", 0, 0}, {"Unidentified", 0, 0}, {"", 0, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(hex(browserKeyWord(c.key, c.mods)), hex(c.bios)) << c.key << " mods " << c.mods;
    }
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(PrintPages, PutsTheBytesOnPaperAsAPrinterDoes) {
    struct Case {
        const char* name;
        std::string job;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        // The job of two lines "AB" and "Z" with the margins of section printing.
        {"margins", "      \n\nAB\r\n   Z\r\n   \x0C", {"\n\n      AB\n   Z\n"}},
        {"highlighting bytes print nothing", "\x01" "Bold\x01 \x02rev\x02\r\n\x0C", {"Bold rev\n"}},
        {"code page 437", "\x82\xB0\xDA\xC4\r\n\x0C", {"é░┌─\n"}},
        {"overprint", "abcdef\rXY\r\n\x0C", {"XYcdef\n"}},
        {"backspace", "ab\x08X\r\n\x0C", {"aX\n"}},
        {"two pages", "one\r\n\x0Ctwo\r\n\x0C", {"one\n", "two\n"}},
        {"an empty page", "   \x0C", {""}},
        {"text behind the last form feed", "one\x0Ctail", {"one\n", "tail\n"}},
        {"blanks behind the last form feed", "one\x0C   ", {"one\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(printPages(bytes(c.job)), c.pages) << c.name;
}

}  // namespace
