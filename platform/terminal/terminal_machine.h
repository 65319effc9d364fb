// The terminal machine: the PC services on a real terminal, through ncursesw (terminfo).
//
// The video memory is shown in the terminal's top-left corner whenever the program waits (for
// a key, or in an animation pause); keys are decoded into BIOS keystrokes; LPT1-LPT3 print
// through the destinations README_LPT1..3 name. The terminal is taken at the first use of the
// screen or the keyboard, not before, so that a program that ends before that (no help data)
// leaves it alone, and it is given back as it was found on every way out.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/printer_destination.h"
#include "platform/terminal/printer_prompt.h"
#include "platform/terminal/terminal_caps.h"

class CellFlush;

class TerminalMachine : public Machine {
public:
    // inFd and outFd: the terminal (standard input and output).
    TerminalMachine(int inFd = 0, int outFd = 1);
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    // Ends the run: gives the terminal back, hands the print jobs over, and reports on
    // standard error every print job that failed, with the reason. Runs once; the destructor
    // calls it too.
    void finish();

    // --- Machine -----------------------------------------------------------------------------
    std::span<uint8_t> videoMemory(uint16_t segment) override;
    uint16_t biosColumns() override { return 80; }
    uint32_t biosTicks() override;
    uint16_t equipmentWord() override { return 0x0020; }  // 80-column colour adapter
    uint8_t videoMode() override;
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
    void start();
    void flush();
    void takeSignalEvents();
    void readInput(int timeoutMs);
    void handOverPrintJobs();
    void pumpPrintJobs();
    void answerPrinterPrompt(uint16_t key);
    int printWaitMs(int timeoutMs) const;
    void waitPrintJobs(std::chrono::milliseconds limit);
    void showNote(const std::string& text, bool takesKey);
    void noteFailure(int port, const std::string& why);

    int in_;
    int out_;
    bool started_ = false;
    bool finished_ = false;
    bool inputClosed_ = false;
    bool utf8_ = false;  // the locale reads UTF-8
    std::vector<uint8_t> colour_;
    std::vector<uint8_t> mono_;
    uint16_t activeSegment_ = kColourSegment;
    CursorState cursor_{0, 0, 0x0607};

    TerminalCaps caps_;
    std::unique_ptr<CellFlush> flush_;
    KeyDecoder decoder_;
    std::deque<uint16_t> keys_;
    std::chrono::steady_clock::time_point heldSince_;
    int escDelayMs_ = 100;

    std::chrono::steady_clock::time_point startTime_;
    uint32_t startTicks_ = 0;

    std::array<PrinterOutput, 3> printers_;
    std::array<Destination, 3> destinations_;
    // Key waits that found no key queued (the error dialog's answer is one), and their count
    // when each port's last byte failed: a job stays open until the answer has come.
    uint64_t keyWaits_ = 0;
    std::array<uint64_t, 3> failedAtWait_{};
    std::vector<std::string> printFailures_;
    // A job handed over in the background that stalled or failed: the port whose question the
    // machine's own " Printer error " window asks (-1: none).
    PrinterPrompt prompt_;
    int promptPort_ = -1;
    // The note on the bottom row: a late failure takes the next key for itself; the reason
    // beside a printer error goes with the key that answers the question.
    bool noteTakesKey_ = true;
};
