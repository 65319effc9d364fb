// The web machine: the PC services in a browser page, for the viewer compiled to WebAssembly.
//
// The page shows the video memory on its cell grid whenever the program waits (for a key, or in
// an animation pause), and the program is suspended there (Asyncify) until the browser has a
// key for it or the pause is over, so every wait stays a call into the platform. Keys come from
// the page's key events (browser_keys.h); what LPT1 prints goes to the browser's print dialog
// as the job's pages when the program next waits for a key.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

class WebMachine : public Machine {
public:
    WebMachine();

    // A key event from the page; true when it is a keystroke of the PC (queued for the program),
    // false when the page should leave it to the browser.
    bool pressKey(std::string_view key, int modifiers);
    // A keystroke word queued as it stands.
    void pressWord(uint16_t word) { keys_.push_back(word); }
    void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    // Draws the active video memory and the cursor in the page now.
    void flush();

    // --- Machine -----------------------------------------------------------------------------
    std::span<uint8_t> videoMemory(uint16_t segment) override;
    uint16_t biosColumns() override { return 80; }
    uint32_t biosTicks() override;
    uint16_t equipmentWord() override { return 0x0020; }  // 80-column colour adapter
    uint8_t videoMode() override { return 3; }            // 80 x 25 colour text
    CursorState readCursor() override { return cursor_; }
    void setCursor(uint8_t column, uint8_t row) override;
    void setCursorShape(uint16_t shape) override { cursor_.shape = shape; }
    uint16_t readKey() override;
    std::optional<uint16_t> peekKey() override;
    uint8_t printChar(int port, uint8_t byte) override;
    void animationPause(uint32_t passes, uint32_t nanosPerPass) override;
    std::optional<std::string> getEnv(std::string_view name) override;
    void writeStdout(std::string_view text) override;

private:
    void handOverPrintJob();

    std::vector<uint8_t> colour_;
    std::vector<uint8_t> mono_;
    uint16_t activeSegment_ = kColourSegment;
    CursorState cursor_{0, 0, 0x0607};
    std::deque<uint16_t> keys_;
    std::map<std::string, std::string, std::less<>> env_;
    std::vector<uint8_t> printJob_;
    std::chrono::steady_clock::time_point startTime_;
    uint32_t startTicks_ = 0;
};
