// Printer port output: bytes to LPT1-LPT3 through the BIOS printer service, with the modal
// " Printer error " dialog that retries a refused byte or cancels the rest of the job.
#include <cstring>

#include "keyboard/keyboard.h"
#include "platform/machine.h"
#include "printer/printer.h"
#include "screen/screen.h"

namespace {

constexpr int16_t kPortCount = 3;

constexpr PrinterPort kPortStart = {
    {},  // formFeed: empty
    1,   // column
    1,   // line
    1,   // topMargin
    0,   // bottomMargin
    0,   // leftMargin
    66,  // pageLength
    0,   // cancelled
};

// The condition the dialog names, by status bit; later rows win, so "off line" beats
// "out of paper" when both bits are set.
struct StatusText {
    uint8_t bit;
    const char* text;
};
constexpr StatusText kConditions[] = {
    {kPrinterOutOfPaper, "out of paper"},
    {kPrinterOffLine, "off line"},
};

bool validPort(int16_t port) { return port >= 0 && port < kPortCount; }

const char* conditionText(uint8_t status) {
    const char* text = "confused";
    for (const StatusText& c : kConditions) {
        if (status & c.bit) text = c.text;
    }
    return text;
}

}  // namespace

PrinterPort printerPorts[3] = {kPortStart, kPortStart, kPortStart};

void printerReset() {
    for (PrinterPort& p : printerPorts) p = kPortStart;
}

PrinterPort printerSettings(int16_t port, const PrinterPort* newSettings) {
    if (!validPort(port)) return PrinterPort{};
    PrinterPort& p = printerPorts[port];
    if (newSettings != nullptr) {
        // The running state belongs to the job in progress, not to the caller's copy.
        const int16_t column = p.column;
        const int16_t line = p.line;
        const uint8_t cancelled = p.cancelled;
        p = *newSettings;
        p.column = column;
        p.line = line;
        p.cancelled = cancelled;
    }
    return p;
}

void printerSendByte(int16_t port, uint8_t byte) {
    if (!validPort(port)) return;
    // No retry limit: the user ends the loop by mending the printer or pressing Esc.
    while (!printerPorts[port].cancelled) {
        const uint8_t status = machine().printChar(port, byte);
        if ((status & kPrinterTimeOut) == 0) return;  // other bits never stop output
        printerErrorDialog(port, status);
    }
}

void printerSendBytes(int16_t port, const uint8_t* bytes, int count) {
    if (bytes == nullptr) return;
    for (int i = 0; i < count; ++i) printerSendByte(port, bytes[i]);
}

void printerErrorDialog(int16_t port, uint8_t status) {
    if (!validPort(port)) return;
    if (!winOpen(20, 7, 40, 9, screenBrightAttr)) {
        // Nobody can be asked, and retrying unasked would spin for ever on a dead printer.
        printerPorts[port].cancelled = 1;
        return;
    }
    winTitle(" Printer error ");
    winPrintf(0, 2, static_cast<AttrWord>(screenNormalAttr | ATTR_CENTRE),
              "The printer on LPT%d: is", port + 1);
    winPuts(0, 3, static_cast<AttrWord>(screenBrightAttr | ATTR_CENTRE), conditionText(status));
    winPuts(0, 5, static_cast<AttrWord>(screenNormalAttr | ATTR_CENTRE), "Correct then press a key");
    winPuts(0, 6, static_cast<AttrWord>(screenNormalAttr | ATTR_CENTRE),
            "or hit <ESC> to cancel print");

    // Keys typed before the printer failed were meant for something else: they must not
    // answer the dialog.
    while (keyPoll()) getKey();
    if (getKey() == KEY_ESC) printerPorts[port].cancelled = 1;
    winClose();
}
