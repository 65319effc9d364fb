#include "platform/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <ctime>

#include "platform/pc_keyboard_clock.h"
#include "platform/web/browser_keys.h"
#include "platform/web/print_pages.h"

// The page's side (web_library.js). web_wait_key and web_sleep suspend the program until the
// page wakes it: a key came, or the pause is over.
extern "C" {
void web_draw(const uint8_t* cells, int column, int row, int cursorShape);
void web_wait_key();
void web_sleep(int milliseconds);
void web_print(const char* text, int length);
void web_stdout(const char* text, int length);
}

namespace {

// An animation pause never waits longer than this, whatever the calibration said.
constexpr uint64_t kMaxPauseNanos = 1000000000ULL;
// The printer's status for an accepted byte: selected, not busy.
constexpr uint8_t kPrinterReady = 0x90;


}  // namespace

WebMachine::WebMachine()
    : colour_(kVideoMemoryBytes),
      mono_(kVideoMemoryBytes),
      startTime_(std::chrono::steady_clock::now()),
      startTicks_(pc::ticksSinceMidnight()) {
    // A PC starts with a blank screen: spaces in light grey on black.
    for (std::size_t i = 0; i + 1 < kVideoMemoryBytes; i += 2) {
        colour_[i] = mono_[i] = ' ';
        colour_[i + 1] = mono_[i + 1] = 0x07;
    }
}

bool WebMachine::pressKey(std::string_view key, int modifiers) {
    uint16_t word = browserKeyWord(key, modifiers);
    if (word == 0) return false;
    keys_.push_back(word);
    return true;
}

std::span<uint8_t> WebMachine::videoMemory(uint16_t segment) {
    activeSegment_ = segment == kMonoSegment ? kMonoSegment : kColourSegment;
    return activeSegment_ == kMonoSegment ? std::span<uint8_t>(mono_) : std::span<uint8_t>(colour_);
}

uint32_t WebMachine::biosTicks() {
    // Counted from the time of day at start on the monotonic clock, so it never runs backwards.
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime_).count();
    return startTicks_ + static_cast<uint32_t>(elapsed * pc::kTicksPerSecond);
}

void WebMachine::setCursor(uint8_t column, uint8_t row) {
    cursor_.column = column;
    cursor_.row = row;
}

void WebMachine::flush() {
    const std::vector<uint8_t>& memory = activeSegment_ == kMonoSegment ? mono_ : colour_;
    web_draw(memory.data(), cursor_.column, cursor_.row, cursor_.shape);
}

uint16_t WebMachine::readKey() {
    handOverPrintJob();
    flush();
    while (keys_.empty()) web_wait_key();
    uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<uint16_t> WebMachine::peekKey() {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

uint8_t WebMachine::printChar(int port, uint8_t byte) {
    // LPT1 prints to the browser; LPT2 and LPT3 are not connected.
    if (port != 0) return kPrinterTimeOut;
    printJob_.push_back(byte);
    return kPrinterReady;
}

void WebMachine::handOverPrintJob() {
    // The program says nothing when a job ends; it has ended when the program waits for a key.
    if (printJob_.empty()) return;
    std::vector<std::string> pages = printPages(printJob_);
    printJob_.clear();
    std::string text;
    for (const std::string& page : pages) {
        text += page;
        text += '\f';
    }
    web_print(text.data(), static_cast<int>(text.size()));
}

void WebMachine::animationPause(uint32_t passes, uint32_t nanosPerPass) {
    flush();
    uint64_t nanos = std::min<uint64_t>(static_cast<uint64_t>(passes) * nanosPerPass, kMaxPauseNanos);
    web_sleep(static_cast<int>(nanos / 1000000));
}

std::optional<std::string> WebMachine::getEnv(std::string_view name) {
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
}

void WebMachine::writeStdout(std::string_view text) {
    web_stdout(text.data(), static_cast<int>(text.size()));
}
