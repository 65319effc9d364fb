#include "platform/terminal/printer_prompt.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual_machine.h"
#include "printer/printer.h"
#include "screen/screen.h"

namespace {

// Shows the rows of a window-sized area as text, for failure messages.
std::string areaText(const std::vector<uint8_t>& cells) {
    std::string text;
    for (int r = PrinterPrompt::kTop; r < PrinterPrompt::kTop + PrinterPrompt::kHeight; ++r) {
        for (int c = PrinterPrompt::kLeft; c < PrinterPrompt::kLeft + PrinterPrompt::kWidth; ++c) {
            uint8_t ch = cells[2 * (r * 80 + c)];
            text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '#';
        }
        text += '\n';
    }
    return text;
}

// The machine's window must be the program's " Printer error " dialog, cell for cell, so that
// a question asked in the background looks like one asked while printing.
TEST(PrinterPrompt, LooksLikeTheProgramsDialogAndGivesTheCellsBack) {
    struct Case {
        int port;
        uint8_t status;
    } cases[] = {{0, 0x01}, {0, 0x21}, {0, 0x81}, {1, 0xA1}, {2, 0x29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LPT" << c.port + 1 << " status " << int(c.status));
        ScopedVirtualMachine pc;
        printerReset();
        scrInit();
        winPuts(1, 10, 0x1E, "text beneath the printer error dialog");
        const std::vector<uint8_t> beneath = pc.vm.screenCells();

        pc.vm.scriptPrinterStatus(c.port, {c.status});
        // With no key to answer, the dialog stops while it waits, fully drawn.
        EXPECT_THROW(printerSendByte(static_cast<int16_t>(c.port), 'A'), VirtualMachine::NoKeyError);
        const std::vector<uint8_t> dialog = pc.vm.screenCells();

        std::vector<uint8_t> cells = beneath;
        PrinterPrompt prompt;
        prompt.show(cells, c.port, c.status);
        EXPECT_TRUE(prompt.shown());
        EXPECT_EQ(cells, dialog) << "the machine's:\n" << areaText(cells) << "the program's:\n" << areaText(dialog);
        prompt.hide(cells);
        EXPECT_FALSE(prompt.shown());
        EXPECT_EQ(cells, beneath);
        scrReset();
        printerReset();
    }
}

}  // namespace
