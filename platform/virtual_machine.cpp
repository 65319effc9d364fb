/*
 * Implements the test machine's services over two in-memory video segments, a scripted keyboard,
 * scripted printer ports and a clock driven by read counts. videoMemory records which segment the
 * program asked for last. Every screen reader (charAt, attrAt, rowText, screenText, rowAttrs,
 * screenCells) reads that segment, laid out with the current column count. Keys come first from
 * the typed-ahead buffer, then from pressed keys. animationPause and a key wait with nothing left
 * both capture screenText, so a test sees the screen as it was at that moment.
 */
#include "platform/virtual_machine.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace {
constexpr int kScreenRows = 25;
constexpr uint8_t kStatusOk = 0x90;  // not busy, selected
}  // namespace

// Both segments hold character/attribute byte pairs; the i + 1 bound keeps the last write inside
// the vector.
VirtualMachine::VirtualMachine() : colour_(kVideoMemoryBytes), mono_(kVideoMemoryBytes) {
    // A PC starts with a blank screen: spaces in light grey on black.
    for (std::size_t i = 0; i + 1 < kVideoMemoryBytes; i += 2) {
        colour_[i] = mono_[i] = ' ';
        colour_[i + 1] = mono_[i + 1] = 0x07;
    }
}

// Any segment other than kMonoSegment maps to the colour memory, so an unexpected segment value
// still gets a valid buffer.
std::vector<uint8_t>& VirtualMachine::memoryFor(uint16_t segment) {
    return segment == kMonoSegment ? mono_ : colour_;
}

const std::vector<uint8_t>& VirtualMachine::segmentBytes(uint16_t segment) const {
    return segment == kMonoSegment ? mono_ : colour_;
}

std::span<uint8_t> VirtualMachine::videoMemory(uint16_t segment) {
    // Normalised to one of the two constants, so activeSegment() reports only kMonoSegment or
    // kColourSegment.
    activeSegment_ = segment == kMonoSegment ? kMonoSegment : kColourSegment;
    return memoryFor(segment);
}

// Returns the count from before this read, then maybe advances it. With setTickRate(5, 3) from
// ticks 0, reads return 0, 0, 0, 5, 5, 5, 10.
uint32_t VirtualMachine::biosTicks() {
    uint32_t now = ticks_;
    ++tickReads_;
    if (tickStep_ != 0 && tickReads_ % readsPerStep_ == 0) ticks_ += tickStep_;
    return now;
}

void VirtualMachine::setTickRate(uint32_t step, uint32_t readsPerStep) {
    tickStep_ = step;
    // Zero would make the modulo in biosTicks divide by zero. Resetting tickReads_ makes counting
    // start at this call.
    readsPerStep_ = readsPerStep == 0 ? 1 : readsPerStep;
    tickReads_ = 0;
}

void VirtualMachine::setCursor(uint8_t column, uint8_t row) {
    cursor_.column = column;
    cursor_.row = row;
}

// keyWaits_ counts every call, including ones answered from the buffer. Typed-ahead keys go before
// pressed ones. The Esc word 0x011B is scan code 0x01 with character 0x1B.
uint16_t VirtualMachine::readKey() {
    ++keyWaits_;
    if (!buffer_.empty()) {
        uint16_t word = buffer_.front();
        buffer_.pop_front();
        return word;
    }
    if (!pressed_.empty()) {
        uint16_t word = pressed_.front();
        pressed_.pop_front();
        return word;
    }
    if (onNoKey_ == OnNoKey::Escape) return 0x011B;
    throw NoKeyError("the program waits for a key, but the test scripted no more keys; screen:\n" +
                     screenText());
}

// Sees only typed-ahead keys; pressed keys reach the program only when it waits in readKey.
std::optional<uint16_t> VirtualMachine::peekKey() {
    if (buffer_.empty()) return std::nullopt;
    return buffer_.front();
}

void VirtualMachine::pressKeys(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) pressKey(w);
}

// Only Enter, Ctrl-Enter, Esc and Backspace get a scan code; any other character has scan 0, so
// 'a' becomes 0x0061.
void VirtualMachine::pressChar(char ch) {
    auto c = static_cast<uint8_t>(ch);
    uint16_t scan = 0;
    if (c == 13) scan = 0x1C;
    if (c == 10) scan = 0x1C;  // Ctrl-Enter
    if (c == 27) scan = 0x01;
    if (c == 8) scan = 0x0E;
    pressKey(static_cast<uint16_t>(scan << 8 | c));
}

void VirtualMachine::pressText(std::string_view text) {
    for (char ch : text) pressChar(ch);
}

void VirtualMachine::pressKeyCode(uint16_t keyCode) {
    // An extended KeyCode such as 0x4820 becomes the BIOS word 0x4800. A plain space, 0x0020, has
    // a zero high byte and goes through pressChar as 0x0020.
    if ((keyCode & 0xFF) == 0x20 && (keyCode >> 8) != 0) {
        pressKey(static_cast<uint16_t>(keyCode & 0xFF00));
    } else {
        pressChar(static_cast<char>(keyCode & 0xFF));
    }
}

void VirtualMachine::scriptPrinterStatus(int port, std::vector<uint8_t> statuses) {
    // at() throws std::out_of_range for a port outside 0 to 2. Any statuses left from an earlier
    // script are replaced.
    statusScript_.at(port).assign(statuses.begin(), statuses.end());
}

uint8_t VirtualMachine::printChar(int port, uint8_t byte) {
    // Ports outside 0 to 2 count no attempt and record nothing.
    if (port < 0 || port > 2) return kPrinterTimeOut;
    ++attempts_[port];
    uint8_t status = kStatusOk;
    if (!statusScript_[port].empty()) {
        status = statusScript_[port].front();
        statusScript_[port].pop_front();
    }
    // Attempts count even when the status carries the time-out bit; only accepted bytes are kept.
    if ((status & kPrinterTimeOut) == 0) printed_[port].push_back(byte);
    return status;
}

std::string VirtualMachine::printedText(int port) const {
    const auto& bytes = printed_.at(port);
    return std::string(bytes.begin(), bytes.end());
}

// The pause takes no time here; only the pass count and the screen are recorded.
void VirtualMachine::animationPause(uint32_t passes, uint32_t /*nanosPerPass*/) {
    pauses_.push_back(Pause{passes, screenText()});
}

std::optional<std::string> VirtualMachine::getEnv(std::string_view name) {
    auto it = env_.find(name);
    if (it == env_.end()) return std::nullopt;
    return it->second;
}

uint8_t VirtualMachine::charAt(int column, int row) const {
    // Cells are row-major, two bytes each: column 3, row 2 at 80 columns is byte 2 * (160 + 3) =
    // 326. Positions past the segment read as 0.
    std::size_t at = 2 * (static_cast<std::size_t>(row) * columns_ + column);
    const auto& mem = segmentBytes(activeSegment_);
    return at < mem.size() ? mem[at] : 0;
}

uint8_t VirtualMachine::attrAt(int column, int row) const {
    std::size_t at = 2 * (static_cast<std::size_t>(row) * columns_ + column) + 1;
    const auto& mem = segmentBytes(activeSegment_);
    return at < mem.size() ? mem[at] : 0;
}

std::string VirtualMachine::rowText(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) appendUtf8(out, cp437ToUnicode(charAt(c, row)));
    return out;
}

std::string VirtualMachine::screenText() const {
    std::string out;
    for (int r = 0; r < kScreenRows; ++r) {
        out += rowText(r);
        out += '\n';
    }
    return out;
}

std::string VirtualMachine::rowAttrs(int row) const {
    std::string out;
    char hex[4];
    for (int c = 0; c < columns_; ++c) {
        // Four bytes hold the two hex digits of any byte value plus the terminator.
        std::snprintf(hex, sizeof hex, "%02X", attrAt(c, row));
        if (c) out += ' ';
        out += hex;
    }
    return out;
}

std::vector<uint8_t> VirtualMachine::screenCells() const {
    const auto& mem = segmentBytes(activeSegment_);
    // Clamped to the segment size; at 80 columns this is 4000 bytes.
    std::size_t n = std::min<std::size_t>(mem.size(), 2u * columns_ * kScreenRows);
    return std::vector<uint8_t>(mem.begin(), mem.begin() + static_cast<std::ptrdiff_t>(n));
}
