// Turns a browser's key events into BIOS keystrokes (scan code in the high byte, character in
// the low byte, character 0 for extended keys), as the terminal's key decoder does for the
// bytes a terminal sends.
//
// A key event is named by the browser's KeyboardEvent.key ("ArrowUp", "F3", "a", "é") and its
// modifiers. Keys the page leaves to the browser (reload, full screen, developer tools, copy)
// give 0, and so does any key that has no BIOS keystroke; the page lets the browser have those.
#pragma once

#include <cstdint>
#include <string_view>

// Modifier bits, as the page passes them.
constexpr int kBrowserShift = 1;
constexpr int kBrowserCtrl = 2;
constexpr int kBrowserAlt = 4;
constexpr int kBrowserMeta = 8;

uint16_t browserKeyWord(std::string_view key, int modifiers);
