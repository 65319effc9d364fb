// Keyboard input: BIOS keystrokes as key codes, and a national upper-case for code page 437.
#pragma once

#include <cstdint>

// A key with a character gives that character (1-255); a key without one gives its BIOS scan
// code in the high byte and 0x20 in the low byte, so it can never equal a character.
using KeyCode = uint16_t;

// The key codes the viewer compares against.
constexpr KeyCode KEY_CTRL_F = 0x0006;
constexpr KeyCode KEY_BACKSPACE = 0x0008;
constexpr KeyCode KEY_CTRL_ENTER = 0x000A;  // line feed
constexpr KeyCode KEY_ENTER = 0x000D;
constexpr KeyCode KEY_CTRL_W = 0x0017;
constexpr KeyCode KEY_CTRL_Z = 0x001A;
constexpr KeyCode KEY_ESC = 0x001B;
constexpr KeyCode KEY_UPPER_P = 0x0050;
constexpr KeyCode KEY_LOWER_P = 0x0070;
constexpr KeyCode KEY_SPACE = 0x0020;
constexpr KeyCode KEY_SLASH = 0x002F;
constexpr KeyCode KEY_UPPER_N = 0x004E;
constexpr KeyCode KEY_UPPER_Q = 0x0051;
constexpr KeyCode KEY_LOWER_B = 0x0062;
constexpr KeyCode KEY_LOWER_N = 0x006E;
constexpr KeyCode KEY_LOWER_Q = 0x0071;
constexpr KeyCode KEY_F1 = 0x3B20;
constexpr KeyCode KEY_F3 = 0x3D20;
constexpr KeyCode KEY_HOME = 0x4720;
constexpr KeyCode KEY_UP = 0x4820;
constexpr KeyCode KEY_PGUP = 0x4920;
constexpr KeyCode KEY_LEFT = 0x4B20;
constexpr KeyCode KEY_RIGHT = 0x4D20;
constexpr KeyCode KEY_END = 0x4F20;
constexpr KeyCode KEY_DOWN = 0x5020;
constexpr KeyCode KEY_PGDN = 0x5120;
constexpr KeyCode KEY_SHIFT_F3 = 0x5620;
constexpr KeyCode KEY_CTRL_END = 0x7520;
constexpr KeyCode KEY_CTRL_PGDN = 0x7620;
constexpr KeyCode KEY_CTRL_HOME = 0x7720;
constexpr KeyCode KEY_CTRL_PGUP = 0x8420;
constexpr KeyCode KEY_CTRL_UP = 0x8D20;
constexpr KeyCode KEY_CTRL_DOWN = 0x9120;

// Waits for a keystroke, takes it out of the BIOS buffer and returns its key code. The wait is
// the platform's (it uses no processor time on a real machine). A Ctrl-Break word of 0 is
// taken out and skipped, so it never stalls the wait.
KeyCode getKey();

// Nonzero (the raw BIOS word) when a keystroke is waiting; the keystroke stays in the buffer.
uint16_t keyPoll();

// ASCII upper-case for 33..127; for characters widened from a signed 8-bit value, the accented
// letters of code page 437 through the national tables; everything else unchanged.
int16_t toUpperNational(int16_t c);

// The two national tables, 25 entries each and a terminating 0.
extern const uint8_t nationalLowerChars[26];
extern const uint8_t nationalUpperChars[26];
