// The printer: bytes to LPT1-LPT3 with an error dialog that retries or cancels, and the page
// layout of text on printed pages.
#pragma once

#include <cstdint>

struct PrinterPort {
    char formFeed[16];     // sent to end a page, NUL-terminated
    int16_t column;        // running: 1-based column within the line's text
    int16_t line;          // running: 1-based line on the page
    uint8_t topMargin;     // the line on which a page's text begins
    uint8_t bottomMargin;  // a page ends when `line` reaches pageLength - bottomMargin
    uint8_t leftMargin;    // each line begins with leftMargin - 1 spaces
    int16_t pageLength;
    uint8_t cancelled;     // running: set by Esc in the error dialog
};

// LPT1, LPT2, LPT3.
extern PrinterPort printerPorts[3];

// Puts every port back to its start values (tests; a new run of the program).
void printerReset();

// A copy of the port's record; with newSettings, its settings replace the port's first
// (column, line and cancelled keep their values). An invalid port gives a zeroed record.
PrinterPort printerSettings(int16_t port, const PrinterPort* newSettings);
void printerSendByte(int16_t port, uint8_t byte);
void printerSendBytes(int16_t port, const uint8_t* bytes, int count);
void printerErrorDialog(int16_t port, uint8_t status);

void printerStartJob(int16_t port);
void printerPutChar(int16_t port, uint8_t ch);
void printerPrintf(int16_t port, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printerLineStart(int16_t port);
