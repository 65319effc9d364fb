// The PC services the viewer relies on, as one interface: a machine.
//
// Everything above the platform layer reaches the current machine through machine(); nothing else
// knows whether it runs in a test (VirtualMachine) or in a terminal (the terminal machine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Segments of the text-mode video memory.
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

// Each segment is backed by 32 KiB, the size of its address window on a PC, so that writes
// behind the visible screen land somewhere harmless. The screen layer never writes outside it.
constexpr std::size_t kVideoMemoryBytes = 0x8000;

// Cursor shape (start and end scan line) that hides the cursor.
constexpr uint16_t kCursorHidden = 0x2000;

// Status bits of the printer service.
constexpr uint8_t kPrinterTimeOut = 0x01;
constexpr uint8_t kPrinterOutOfPaper = 0x20;
constexpr uint8_t kPrinterOffLine = 0x80;

struct CursorState {
    uint8_t column;  // 0-based
    uint8_t row;     // 0-based
    uint16_t shape;  // start scan line in the high byte, end scan line in the low byte
};

class Machine {
public:
    virtual ~Machine() = default;

    // Text-mode video memory of a segment (kColourSegment or kMonoSegment; any other segment
    // gets the colour memory), kVideoMemoryBytes long: cell (c, r) is at byte
    // 2 * (r * columns + c), character first, then its attribute. Asking for a segment also
    // marks it as the one the program writes to, which a real display then shows.
    virtual std::span<uint8_t> videoMemory(uint16_t segment) = 0;

    // BIOS data area: the column count of the video mode, and the timer tick count
    // (ticks since midnight, about 18.2 a second).
    virtual uint16_t biosColumns() = 0;
    virtual uint32_t biosTicks() = 0;

    // Equipment word (bits 4-5 both set: 80-column monochrome adapter) and video mode
    // (2 is 80 x 25 black-and-white text).
    virtual uint16_t equipmentWord() = 0;
    virtual uint8_t videoMode() = 0;

    // Cursor on display page 0.
    virtual CursorState readCursor() = 0;
    virtual void setCursor(uint8_t column, uint8_t row) = 0;
    virtual void setCursorShape(uint16_t shape) = 0;

    // Keyboard. readKey waits for a keystroke and takes it out of the buffer: scan code in the
    // high byte, character in the low byte (0 for extended keys). A Ctrl-Break keystroke is the
    // word 0. Waiting is a call into the platform, so a machine may draw or suspend there.
    // peekKey tells whether a keystroke is waiting in the buffer, and leaves it there.
    virtual uint16_t readKey() = 0;
    virtual std::optional<uint16_t> peekKey() = 0;

    // Printer service: print one byte on port 0-2 (LPT1-LPT3); returns the status byte.
    virtual uint8_t printChar(int port, uint8_t byte) = 0;

    // An animation pause of `passes` passes of the delay loop; one pass took nanosPerPass
    // nanoseconds when the delay was calibrated. A real machine waits that long.
    virtual void animationPause(uint32_t passes, uint32_t nanosPerPass) = 0;

    // The environment, and standard output (the viewer's one message outside the screen).
    virtual std::optional<std::string> getEnv(std::string_view name) = 0;
    virtual void writeStdout(std::string_view text) = 0;
    // Standard error: why the program ended before it showed anything. By default the text goes
    // straight to the process's standard error.
    virtual void writeStderr(std::string_view text);
};

// The current machine. Set once by the program's entry point or by a test.
Machine& machine();
void setMachine(Machine* m);
bool hasMachine();
