// An in-memory, deterministic PC for tests: the program runs against it exactly as on a real
// machine, and the test sets the hardware, scripts the user and reads back what happened.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

class VirtualMachine : public Machine {
public:
    // What happens when the program waits for a key and none is scripted.
    enum class OnNoKey {
        Fail,    // throw NoKeyError: the test fails at once with the screen in the message
        Escape,  // press Esc (fuzzing and whole-program runs: every loop of the viewer ends on Esc)
    };

    struct NoKeyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    struct Pause {
        uint32_t passes;
        std::string screen;  // screenText() at that moment
    };

    VirtualMachine();

    // --- Machine -----------------------------------------------------------------------------
    std::span<uint8_t> videoMemory(uint16_t segment) override;
    uint16_t biosColumns() override { return columns_; }
    uint32_t biosTicks() override;
    uint16_t equipmentWord() override { return equipment_; }
    uint8_t videoMode() override { return videoMode_; }
    CursorState readCursor() override { return cursor_; }
    void setCursor(uint8_t column, uint8_t row) override;
    void setCursorShape(uint16_t shape) override { cursor_.shape = shape; }
    uint16_t readKey() override;
    std::optional<uint16_t> peekKey() override;
    uint8_t printChar(int port, uint8_t byte) override;
    void animationPause(uint32_t passes, uint32_t nanosPerPass) override;
    std::optional<std::string> getEnv(std::string_view name) override;
    void writeStdout(std::string_view text) override { stdout_ += text; }
    void writeStderr(std::string_view text) override { stderr_ += text; }

    // --- Hardware set-up ---------------------------------------------------------------------
    void setEquipmentWord(uint16_t word) { equipment_ = word; }
    void setVideoMode(uint8_t mode) { videoMode_ = mode; }
    void setColumns(uint16_t columns) { columns_ = columns; }
    void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    void unsetEnv(const std::string& name) { env_.erase(name); }

    // Timer: the tick count, and how far it advances on every read (0: it stands still).
    void setTicks(uint32_t ticks) { ticks_ = ticks; }
    void setTickStep(uint32_t step) { setTickRate(step, 1); }
    // Advance by `step` on every `readsPerStep`-th read, counted from this call.
    void setTickRate(uint32_t step, uint32_t readsPerStep);
    uint32_t tickReads() const { return tickReads_; }

    // --- The user at the keyboard ------------------------------------------------------------
    // A key the user presses when the program next waits for one (scan code high, character low).
    void pressKey(uint16_t biosWord) { pressed_.push_back(biosWord); }
    void pressKeys(std::initializer_list<uint16_t> words);
    // A printable character or control key pressed: its ASCII code with a plausible scan code.
    void pressChar(char ch);
    void pressText(std::string_view text);
    // A key given as the viewer's KeyCode (a character, or scan code high and 0x20 low for an
    // extended key), turned back into the BIOS word that produces it.
    void pressKeyCode(uint16_t keyCode);
    // A key already waiting in the BIOS buffer (typed ahead): peekKey sees it.
    void typeAhead(uint16_t biosWord) { buffer_.push_back(biosWord); }
    void setOnNoKey(OnNoKey mode) { onNoKey_ = mode; }
    std::size_t keysLeft() const { return pressed_.size() + buffer_.size(); }
    int keyWaits() const { return keyWaits_; }

    // --- Printer ------------------------------------------------------------------------------
    // Status bytes that the next prints on a port return, in order; once used up, prints
    // succeed with status 0x90 (selected, not busy).
    void scriptPrinterStatus(int port, std::vector<uint8_t> statuses);
    // Every byte a port accepted (status without the time-out bit).
    const std::vector<uint8_t>& printed(int port) const { return printed_.at(port); }
    std::string printedText(int port) const;
    int printAttempts(int port) const { return attempts_.at(port); }

    // --- Reading the screen --------------------------------------------------------------------
    const std::vector<Pause>& pauses() const { return pauses_; }
    void clearPauses() { pauses_.clear(); }
    const std::string& standardOutput() const { return stdout_; }
    const std::string& standardError() const { return stderr_; }

    // Which segment the program last asked for (the one a display would show).
    uint16_t activeSegment() const { return activeSegment_; }
    // Cells of the active segment, 0-based, in a grid of biosColumns() columns.
    uint8_t charAt(int column, int row) const;
    uint8_t attrAt(int column, int row) const;
    // One row, or the whole 25-row screen (rows joined by '\n'), as UTF-8 with code page 437
    // shown as Unicode: for readable assertions and failure messages.
    std::string rowText(int row) const;
    std::string screenText() const;
    // The attributes of one row as two hex digits a cell, e.g. "07 07 70".
    std::string rowAttrs(int row) const;
    // A copy of the visible cells (25 rows of biosColumns()) of the active segment.
    std::vector<uint8_t> screenCells() const;
    int cursorColumn() const { return cursor_.column; }  // 0-based
    int cursorRow() const { return cursor_.row; }        // 0-based
    uint16_t cursorShape() const { return cursor_.shape; }

    // Raw segment memory, for tests that check nothing was written outside the screen.
    const std::vector<uint8_t>& segmentBytes(uint16_t segment) const;

private:
    std::vector<uint8_t>& memoryFor(uint16_t segment);

    std::vector<uint8_t> colour_;
    std::vector<uint8_t> mono_;
    uint16_t activeSegment_ = kColourSegment;
    uint16_t columns_ = 80;
    uint16_t equipment_ = 0x0020;  // 80-column colour adapter
    uint8_t videoMode_ = 3;
    CursorState cursor_{0, 0, 0x0607};
    uint32_t ticks_ = 0;
    uint32_t tickStep_ = 0;
    uint32_t readsPerStep_ = 1;
    uint32_t tickReads_ = 0;
    std::deque<uint16_t> buffer_;
    std::deque<uint16_t> pressed_;
    OnNoKey onNoKey_ = OnNoKey::Fail;
    int keyWaits_ = 0;
    std::array<std::deque<uint8_t>, 3> statusScript_;
    std::array<std::vector<uint8_t>, 3> printed_;
    std::array<int, 3> attempts_{};
    std::vector<Pause> pauses_;
    std::map<std::string, std::string, std::less<>> env_;
    std::string stdout_;
    std::string stderr_;
};

// Installs a VirtualMachine as the current machine for the lifetime of the object.
struct ScopedVirtualMachine {
    VirtualMachine vm;
    ScopedVirtualMachine() { setMachine(&vm); }
    ~ScopedVirtualMachine() { setMachine(nullptr); }
    ScopedVirtualMachine(const ScopedVirtualMachine&) = delete;
    ScopedVirtualMachine& operator=(const ScopedVirtualMachine&) = delete;
};
