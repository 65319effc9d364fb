// Turns the bytes a terminal sends for keys into BIOS keystrokes (scan code in the high byte,
// character in the low byte, character 0 for extended keys).
//
// Terminfo alone misses many keys (under tmux Ctrl-PgUp arrives as ESC [ 5 ; 5 ~ whatever TERM
// says), so the decoder knows the sequences of the terminal families itself: xterm (CSI n ~,
// CSI 1;m X, CSI n;m ~, SS3 X), VT220/screen/tmux (CSI 1~ / 4~), rxvt (CSI 7~ / 8~, CSI n ^ $ @)
// and the Linux console (CSI [ A..E). It reads no terminal and keeps no clock: bytes are fed in
// as they arrive, and the caller says when the short wait after a lone Esc has run out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KeyDecoder {
public:
    // utf8: typed characters arrive as UTF-8 (else as ISO 8859-1 bytes).
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Takes the next bytes read from the terminal; finished keystrokes are appended to `keys`.
    // Bytes that may still be the start of a sequence are held back.
    void feed(std::string_view bytes, std::vector<uint16_t>& keys);

    // True while bytes are held back waiting to see whether a sequence follows them.
    bool pending() const { return !held_.empty(); }

    // No more bytes came within the wait: what is held is given back as plain keys (a lone
    // Esc becomes the Esc key).
    void expire(std::vector<uint16_t>& keys);

private:
    void decode(std::vector<uint16_t>& keys, bool final);

    bool utf8_;
    std::string held_;
};

// BIOS keystroke words of a few keys the terminal machine itself produces.
constexpr uint16_t kBiosEsc = 0x011B;

// The BIOS word for a plain byte typed at the keyboard (a character or a control key), with
// the scan code of the key that types it on a US keyboard.
uint16_t biosWordForByte(uint8_t byte);
