// What the real machines (terminal, web page) share of the PC they stand in for: the scan codes
// a US keyboard gives its printable characters, and the BIOS timer's tick rate and count.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

namespace pc {

// Scan codes of the printable ASCII characters on a US keyboard; a shifted character shares the
// scan code of its key. 0 for characters no key types alone.
constexpr std::array<uint8_t, 128> makeScanTable() {
    std::array<uint8_t, 128> t{};
    struct Row {
        const char* plain;
        const char* shifted;
        uint8_t firstScan;
    };
    constexpr Row rows[] = {
        {"1234567890-=", "!@#$%^&*()_+", 0x02},
        {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
        {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
    };
    for (const Row& row : rows) {
        for (int i = 0; row.plain[i] != 0; ++i) {
            t[static_cast<uint8_t>(row.plain[i])] = static_cast<uint8_t>(row.firstScan + i);
            t[static_cast<uint8_t>(row.shifted[i])] = static_cast<uint8_t>(row.firstScan + i);
        }
    }
    t['\\'] = t['|'] = 0x2B;
    t[' '] = 0x39;
    return t;
}
inline constexpr std::array<uint8_t, 128> kScanOfChar = makeScanTable();

// The PC timer: 1,193,182 Hz divided by 65,536, about 18.2 ticks a second.
inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// The BIOS tick count of the local time of day, as the PC's clock starts the day.
inline uint32_t ticksSinceMidnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return static_cast<uint32_t>(seconds * kTicksPerSecond);
}

}  // namespace pc
