// The " Printer error " window, drawn by the terminal machine itself when a print job that it
// hands over in the background stalls or fails with bytes not yet taken. The program's own
// dialog can only ask while the program sends a byte; this one asks the same question, in the
// same place and words, while the program waits for a key, and gives the cells beneath back
// when it is answered. The program never sees it: the program is not running meanwhile.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class PrinterPrompt {
public:
    // Draws the window over `cells` (80 x 25 cells, character then attribute), naming port
    // 0-2 and the condition of `status`, and keeps what was beneath it.
    void show(std::span<uint8_t> cells, int port, uint8_t status);
    // Puts back what was beneath.
    void hide(std::span<uint8_t> cells);
    bool shown() const { return shown_; }

    static constexpr int kLeft = 19;  // the frame's top-left corner, 0-based
    static constexpr int kTop = 6;
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 9;

private:
    std::array<uint8_t, 2 * kWidth * kHeight> beneath_{};
    bool shown_ = false;
};
