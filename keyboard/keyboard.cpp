#include "keyboard/keyboard.h"

#include "platform/machine.h"

const uint8_t nationalLowerChars[26] = {
    0x84, 0x82, 0x94, 0x81, 0x8A, 0xA4, 0x87, 0x8C, 0x86, 0x85, 0xA0, 0x91, 0x88,
    0x83, 0x89, 0x8B, 0x8D, 0x93, 0x95, 0x96, 0x97, 0x98, 0xA1, 0xA2, 0xA3, 0x00,
};
const uint8_t nationalUpperChars[26] = {
    0x8E, 0x90, 0x99, 0x9A, 0x45, 0xA5, 0x80, 0x49, 0x8F, 0x41, 0x41, 0x92, 0x45,
    0x41, 0x45, 0x49, 0x49, 0x4F, 0x4F, 0x55, 0x55, 0x59, 0x49, 0x4F, 0x55, 0x00,
};

KeyCode getKey() {
    for (;;) {
        uint16_t word = machine().readKey();
        if (word == 0) continue;  // Ctrl-Break: consumed, never returned
        uint8_t ch = word & 0xFF;
        if (ch != 0) return ch;
        return static_cast<KeyCode>((word & 0xFF00) | 0x20);
    }
}

uint16_t keyPoll() {
    auto word = machine().peekKey();
    return word ? *word : 0;
}

int16_t toUpperNational(int16_t c) {
    if (c >= 33 && c <= 127) return (c >= 'a' && c <= 'z') ? static_cast<int16_t>(c - 32) : c;
    if (c >= 256) return c;
    // The tables hold bytes of code page 437; a character taken from a string arrives widened
    // from a signed 8-bit value, so the entries are widened the same way before comparing.
    for (int i = 0; nationalLowerChars[i] != 0; ++i) {
        if (static_cast<int8_t>(nationalLowerChars[i]) == c) {
            return static_cast<int8_t>(nationalUpperChars[i]);
        }
    }
    return c;
}
