// Section printing: the topic viewer's P key. Asks for a ready printer, then sends every line of
// the loaded topic to LPT1 through the page layout and ends the last page with a form feed.
#include <cstring>

#include "app/viewer.h"
#include "keyboard/keyboard.h"
#include "printer/printer.h"
#include "screen/screen.h"

namespace {

constexpr int16_t kPrintPort = 0;  // LPT1: the only port the viewer prints on

// The page settings of a section print job.
constexpr int16_t kPageLength = 64;
constexpr uint8_t kTopMargin = 3;
constexpr uint8_t kBottomMargin = 3;
constexpr uint8_t kLeftMargin = 4;
constexpr char kFormFeed[] = "\x0C";

}  // namespace

void printSection(TextView* view) {
    // Without its window the prompt would be invisible, and a key pressed for something else
    // would start a job the user never saw: print nothing.
    if (!winOpen(1, 1, 50, 3, static_cast<uint16_t>(screenBrightAttr | WIN_CENTRED))) return;
    winTitle(" Print this section ");
    winPuts(1, 1, static_cast<AttrWord>(screenBrightAttr | ATTR_CENTRE),
            "Ready printer and press a key (ESC to cancel)");

    if (getKey() != KEY_ESC) {
        winClear();
        winPuts(1, 1, static_cast<AttrWord>(screenBrightAttr | ATTR_CENTRE), "---- Printing ----");

        PrinterPort settings = printerSettings(kPrintPort, nullptr);
        settings.pageLength = kPageLength;
        settings.topMargin = kTopMargin;
        settings.bottomMargin = kBottomMargin;
        settings.leftMargin = kLeftMargin;
        std::memset(settings.formFeed, 0, sizeof settings.formFeed);
        std::memcpy(settings.formFeed, kFormFeed, sizeof kFormFeed);
        printerSettings(kPrintPort, &settings);

        printerStartJob(kPrintPort);
        if (view != nullptr) {
            for (StringNode* node = view->lines.first; node != nullptr; node = node->next) {
                printerPrintf(kPrintPort, "%s\n", textLineOf(node)->text);
            }
        }
        printerPutChar(kPrintPort, 12);
    }
    winClose();
}
