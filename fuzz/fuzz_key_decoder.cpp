// Fuzz target: the terminal key decoder. The input is what a terminal sends. Byte 0 picks the
// encoding (bit 0: UTF-8) and where the bytes are cut into reads (the rest of the byte seeds
// the cuts); a read may be followed by the wait after a lone Esc running out (bit 1).
//
// Besides the sanitizers, one property is checked: the keys do not depend on how the bytes are
// cut into reads, as long as the wait never runs out in between.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

std::vector<uint16_t> decodeInReads(std::string_view bytes, bool utf8, uint8_t seed,
                                    bool expireBetween) {
    KeyDecoder decoder(utf8);
    std::vector<uint16_t> keys;
    uint32_t state = seed | 1u;
    std::size_t at = 0;
    while (at < bytes.size()) {
        state = state * 1103515245u + 12345u;
        std::size_t n = 1 + (state >> 16) % 7;
        if (n > bytes.size() - at) n = bytes.size() - at;
        decoder.feed(bytes.substr(at, n), keys);
        at += n;
        if (expireBetween && (state & 0x100)) decoder.expire(keys);
    }
    decoder.expire(keys);
    if (decoder.pending()) __builtin_trap();  // nothing may stay held after the wait ran out
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    const bool utf8 = options & 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (!bytes.empty()) {
        // In one read, and in reads of 1 to 7 bytes, the keys must be the same.
        KeyDecoder once(utf8);
        std::vector<uint16_t> keys;
        once.feed(bytes, keys);
        once.expire(keys);
        std::vector<uint16_t> cut = decodeInReads(bytes, utf8, options, false);
        if (keys != cut) __builtin_trap();
    }
    // With the wait running out between reads the keys may differ, but nothing may go wrong.
    decodeInReads(bytes, utf8, options, true);
    return 0;
}
