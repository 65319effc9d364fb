#include "platform/terminal/glyphs.h"

#include "platform/cp437.h"

namespace {

// ASCII stand-ins for the bytes that are not ASCII themselves: 0x00-0x1F, then 0x7F-0xFF.
constexpr char kLowStandIns[33] = " oo*****#oooodd*><|!PS-|^v><L-^v";
constexpr char kHighStandIns[130] =
    "^"                                  // 7F ⌂
    "CueaaaaceeeiiiAA"                   // 80
    "EaAooouuyOUcLYPf"                   // 90
    "aiounNao?--24!<>"                   // A0
    ".:#|++++++|+++++"                   // B0
    "++++-++++++++=++"                   // C0
    "+++++++++++#####"                   // D0
    "aBGpSsutFTOd8fen"                   // E0
    "=+><()/~o..vn2# ";                  // F0

}  // namespace

void appendGlyph(std::string& out, uint8_t byte, bool utf8) {
    if (utf8) {
        appendUtf8(out, cp437ToUnicode(byte));
    } else if (byte < 0x20) {
        out += kLowStandIns[byte];
    } else if (byte < 0x7F) {
        out += static_cast<char>(byte);
    } else {
        out += kHighStandIns[byte - 0x7F];
    }
}
