// Page layout: text laid on printed pages one character at a time, with a left margin, a top
// margin of line feeds, and a form feed when the page is full or the text asks for one.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/heap.h"
#include "printer/printer.h"

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kSpace = 0x20;

constexpr int kTabStop = 8;
// `column` stops counting here on a line that never ends: a multiple of the tab stop, so that
// a tab there sends nothing instead of looping on a counter that cannot move.
constexpr int16_t kColumnLimit = 0x7FF8;

// Bytes a line is formatted into before the heap is needed: 135 characters and the NUL.
constexpr int kPrintfBuffer = 136;

PrinterPort* portRecord(int16_t port) {
    return port >= 0 && port < 3 ? &printerPorts[port] : nullptr;
}

void advanceColumn(PrinterPort& p) {
    if (p.column < kColumnLimit) ++p.column;
}

void layText(int16_t port, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) printerPutChar(port, static_cast<uint8_t>(*c));
}

}  // namespace

void printerLineStart(int16_t port) {
    PrinterPort* p = portRecord(port);
    if (p == nullptr) return;
    if (p->column > 1) printerSendByte(port, kCarriageReturn);
    for (int i = 1; i < p->leftMargin; ++i) printerSendByte(port, kSpace);
    p->column = 1;
}

void printerStartJob(int16_t port) {
    PrinterPort* p = portRecord(port);
    if (p == nullptr) return;
    p->line = 1;
    p->column = 1;
    p->cancelled = 0;
    printerLineStart(port);
}

void printerPutChar(int16_t port, uint8_t ch) {
    PrinterPort* p = portRecord(port);
    if (p == nullptr) return;

    if (p->line == 1 && p->column == 1) printerLineStart(port);
    while (p->line < p->topMargin) {
        printerSendByte(port, kLineFeed);
        ++p->line;
    }

    switch (ch) {
    case kBackspace:
        if (p->column > 1) {
            printerSendByte(port, kBackspace);
            --p->column;
        }
        break;
    case kTab:
        while (p->column % kTabStop != 0) {
            printerSendByte(port, kSpace);
            advanceColumn(*p);
        }
        break;
    case kLineFeed:
        printerSendByte(port, kCarriageReturn);
        p->column = 1;
        printerSendByte(port, kLineFeed);
        printerLineStart(port);
        ++p->line;
        break;
    case kFormFeed:
        break;  // the page ends below
    case kCarriageReturn:
        printerLineStart(port);
        break;
    default:
        printerSendByte(port, ch);
        advanceColumn(*p);
        break;
    }

    if (p->line >= p->pageLength - p->bottomMargin || ch == kFormFeed) {
        // formFeed is meant to hold its NUL; a record that lacks one still ends at 15 bytes.
        const auto length = static_cast<int>(strnlen(p->formFeed, sizeof p->formFeed - 1));
        printerSendBytes(port, reinterpret_cast<const uint8_t*>(p->formFeed), length);
        p->line = 1;
        p->column = 1;
    }
}

void printerPrintf(int16_t port, const char* format, ...) {
    char buffer[kPrintfBuffer];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    if (length < 0) {
        va_end(again);
        return;  // the format could not be applied: nothing to lay
    }
    if (length < kPrintfBuffer) {
        va_end(again);
        layText(port, buffer);
        return;
    }

    // Longer text is formatted again into a block of its exact size, so that no line is cut.
    auto* text = static_cast<char*>(heapAlloc(static_cast<std::size_t>(length) + 1));
    if (text == nullptr) {
        va_end(again);
        layText(port, buffer);  // out of memory: the first 135 characters still go out
        return;
    }
    std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, again);
    va_end(again);
    layText(port, text);
    heapFree(text);
}
