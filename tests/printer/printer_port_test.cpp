/*
 * Tests the printer port layer for LPT1 to LPT3 against the emulated PC. It checks each port's
 * page settings and running state, and how scripted BIOS statuses decide whether a byte is taken.
 * It also checks the error dialog drawn over the screen when a byte is refused: any key resends
 * the same byte, while Esc cancels the rest of the job until printerStartJob. Where no key is
 * scripted, a dialog that waits throws NoKeyError, which the tests use either to prove no dialog
 * opened or to stop one fully drawn. TearDown lifts any heap failure so it cannot leak into the
 * next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "printer/printer.h"
#include "screen/screen.h"

namespace {

// BIOS keyboard words: scan code in the high byte, character in the low byte.
constexpr uint16_t kEscWord = 0x011B;
constexpr uint16_t kEnterWord = 0x1C0D;

// The error dialog: a 40 x 9 window whose frame has its top-left corner at 1-based column 20,
// row 7, so its interior rows 1..7 are the 0-based screen rows 7..13.
int dialogScreenRow(int windowRow) { return 6 + windowRow; }

class PrinterPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        printerReset();
        scrInit();
        // Something on the screen for the dialog to cover and give back.
        winPuts(1, 10, 0x1E, "text beneath the printer error dialog");
        winGotoXY(5, 3);
    }
    void TearDown() override {
        heapFailAfter(-1);
        scrReset();
        printerReset();
    }

    ScopedVirtualMachine pc;
};

TEST_F(PrinterPortTest, StartValues) {
    for (int16_t port = 0; port < 3; ++port) {
        const PrinterPort p = printerSettings(port, nullptr);
        EXPECT_STREQ(p.formFeed, "");
        EXPECT_EQ(p.column, 1);
        EXPECT_EQ(p.line, 1);
        EXPECT_EQ(p.topMargin, 1);
        EXPECT_EQ(p.bottomMargin, 0);
        EXPECT_EQ(p.leftMargin, 0);
        EXPECT_EQ(p.pageLength, 66);
        EXPECT_EQ(p.cancelled, 0);
    }
}

// The running state is set to odd values so it can be told apart from what `wanted` asks for.
TEST_F(PrinterPortTest, SettingsReplaceSettingsButKeepTheRunningState) {
    printerPorts[1].column = 7;
    printerPorts[1].line = 5;
    printerPorts[1].cancelled = 1;

    PrinterPort wanted{};
    wanted.formFeed[0] = '\f';
    wanted.formFeed[1] = '\r';
    wanted.column = 1;
    wanted.line = 1;
    wanted.topMargin = 3;
    wanted.bottomMargin = 2;
    wanted.leftMargin = 4;
    wanted.pageLength = 72;
    wanted.cancelled = 0;
    // Only formFeed, the margins and pageLength are copied. Column, line and cancelled keep the
    // port's own values, and both the return value and the port show the result.
    const PrinterPort after = printerSettings(1, &wanted);

    for (const PrinterPort& p : {after, printerPorts[1]}) {
        EXPECT_STREQ(p.formFeed, "\f\r");
        EXPECT_EQ(p.topMargin, 3);
        EXPECT_EQ(p.bottomMargin, 2);
        EXPECT_EQ(p.leftMargin, 4);
        EXPECT_EQ(p.pageLength, 72);
        EXPECT_EQ(p.column, 7);
        EXPECT_EQ(p.line, 5);
        EXPECT_EQ(p.cancelled, 1);
    }
    // The other ports are untouched.
    EXPECT_EQ(printerPorts[0].pageLength, 66);
    EXPECT_EQ(printerPorts[2].pageLength, 66);
}

// For a port out of range the call returns an all-zero port and ignores `wanted`, so no real port
// takes the page length of 10.
TEST_F(PrinterPortTest, SettingsOfAPortOutsideLpt1ToLpt3AreZero) {
    PrinterPort wanted = printerPorts[0];
    wanted.pageLength = 10;
    for (int16_t port : {int16_t(-1), int16_t(3)}) {
        const PrinterPort p = printerSettings(port, &wanted);
        EXPECT_EQ(p.pageLength, 0);
        EXPECT_EQ(p.line, 0);
        EXPECT_STREQ(p.formFeed, "");
    }
    for (const PrinterPort& p : printerPorts) EXPECT_EQ(p.pageLength, 66);
}

TEST_F(PrinterPortTest, StatusWithoutTimeOutCountsAsSent) {
    // None of these statuses has its lowest bit set, unlike every status that opens a dialog in
    // the tests below, so all four bytes are taken.
    pc.vm.scriptPrinterStatus(0, {0x30, 0x90, 0x00, 0xFE});
    const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    printerSendBytes(0, bytes, 4);  // no key is scripted: a dialog would fail the test
    EXPECT_EQ(pc.vm.printedText(0), "abcd");
    EXPECT_EQ(pc.vm.printAttempts(0), 4);
    EXPECT_EQ(pc.vm.keyWaits(), 0);
}

// 0xA1 holds the bits of both 0x81 and 0x21 yet expects off line, so off line wins over out of
// paper; 0x29 shows an extra bit leaves out of paper unchanged.
TEST_F(PrinterPortTest, DialogNamesThePortAndTheCondition) {
    struct Case {
        int16_t port;
        uint8_t status;
        const char* portText;
        const char* condition;
    } cases[] = {
        {0, 0x01, "The printer on LPT1: is", "confused"},
        {0, 0x21, "The printer on LPT1: is", "out of paper"},
        {0, 0x81, "The printer on LPT1: is", "off line"},
        {0, 0xA1, "The printer on LPT1: is", "off line"},
        {0, 0x29, "The printer on LPT1: is", "out of paper"},
        {1, 0x01, "The printer on LPT2: is", "confused"},
        {2, 0x81, "The printer on LPT3: is", "off line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "LPT" << c.port + 1 << " status 0x" << std::hex
                                        << int(c.status));
        // A fresh screen per case, and cleared pauses, so each check sees only this case's dialog
        // and animation.
        scrReset();
        scrInit();
        pc.vm.scriptPrinterStatus(c.port, {c.status});
        pc.vm.clearPauses();
        // With no key to answer, the dialog stops the test while it waits, fully drawn.
        EXPECT_THROW(printerSendByte(c.port, 'A'), VirtualMachine::NoKeyError);
        const std::string screen = pc.vm.screenText();

        // A 40 x 9 frame from 1-based column 20, row 7 (0-based 19..58, 6..14), in the first
        // frame style and bright, after an opening animation.
        const struct {
            // 0-based columns 19..58 give the 40-column width and rows 6..14 the 9-row height.
            int column, row;
            uint8_t ch;
        } corners[] = {{19, 6, 0xD5}, {58, 6, 0xB8}, {19, 14, 0xD4}, {58, 14, 0xBE}};
        for (const auto& k : corners) {
            EXPECT_EQ(pc.vm.charAt(k.column, k.row), k.ch) << k.column << "," << k.row << "\n"
                                                           << screen;
            EXPECT_EQ(pc.vm.attrAt(k.column, k.row), 0x0F) << k.column << "," << k.row;
        }
        EXPECT_FALSE(pc.vm.pauses().empty());

        // dialogScreenRow(0) is screen row 6, the frame's top edge, which carries the title.
        EXPECT_NE(pc.vm.rowText(dialogScreenRow(0)).find(" Printer error "), std::string::npos)
            << screen;
        const std::string portRow = pc.vm.rowText(dialogScreenRow(2));
        const std::string conditionRow = pc.vm.rowText(dialogScreenRow(3));
        const auto portAt = portRow.find(c.portText);
        const auto conditionAt = conditionRow.find(c.condition);
        ASSERT_NE(portAt, std::string::npos) << screen;
        ASSERT_NE(conditionAt, std::string::npos) << screen;
        EXPECT_NE(pc.vm.rowText(dialogScreenRow(5)).find("Correct then press a key"),
                  std::string::npos) << screen;
        EXPECT_NE(pc.vm.rowText(dialogScreenRow(6)).find("or hit <ESC> to cancel print"),
                  std::string::npos) << screen;
        // The condition stands out in bright; the rest is in the normal attribute.
        EXPECT_EQ(pc.vm.attrAt(static_cast<int>(conditionAt), dialogScreenRow(3)), 0x0F);
        EXPECT_EQ(pc.vm.attrAt(static_cast<int>(portAt), dialogScreenRow(2)), 0x07);
        // The refused byte must not be logged as printed.
        EXPECT_TRUE(pc.vm.printed(c.port).empty());
    }
}

TEST_F(PrinterPortTest, AnyKeyRetriesTheSameByteUntilItIsTaken) {
    const std::vector<uint8_t> before = pc.vm.screenCells();
    const int cursorColumn = pc.vm.cursorColumn();
    const int cursorRow = pc.vm.cursorRow();

    // Three refusals with three different conditions, answered by three different keys. After the
    // script runs out the port takes A and then B.
    pc.vm.scriptPrinterStatus(0, {0x21, 0x01, 0x81});
    pc.vm.pressKeys({kEnterWord, 0x1970 /* p */, 0x3B00 /* F1 */});
    const uint8_t bytes[] = {'A', 'B'};
    printerSendBytes(0, bytes, 2);

    EXPECT_EQ(pc.vm.printedText(0), "AB");
    EXPECT_EQ(pc.vm.printAttempts(0), 5);  // A refused three times, then A and B taken
    EXPECT_EQ(pc.vm.keyWaits(), 3);         // a dialog for every refusal
    EXPECT_EQ(printerPorts[0].cancelled, 0);
    // After the last dialog closes, every cell and the cursor are as SetUp left them.
    EXPECT_EQ(pc.vm.screenCells(), before) << pc.vm.screenText();
    EXPECT_EQ(pc.vm.cursorColumn(), cursorColumn);
    EXPECT_EQ(pc.vm.cursorRow(), cursorRow);
}

TEST_F(PrinterPortTest, EscCancelsTheRestOfTheJobWithoutAnotherDialog) {
    const std::vector<uint8_t> before = pc.vm.screenCells();
    // 0x90 takes A and the first 0x01 refuses B. The two further 0x01 entries would refuse C and D
    // if they were ever sent.
    pc.vm.scriptPrinterStatus(0, {0x90, 0x01, 0x01, 0x01});
    pc.vm.pressKey(kEscWord);
    const uint8_t bytes[] = {'A', 'B', 'C', 'D'};
    printerSendBytes(0, bytes, 4);  // a second dialog would find no key and fail the test

    EXPECT_EQ(pc.vm.printedText(0), "A");
    EXPECT_EQ(pc.vm.printAttempts(0), 2);  // the dropped bytes never reach the BIOS
    EXPECT_EQ(printerPorts[0].cancelled, 1);
    EXPECT_EQ(pc.vm.screenCells(), before) << pc.vm.screenText();

    // Other ports go on printing; the next job on this one starts afresh.
    printerSendByte(1, 'x');
    EXPECT_EQ(pc.vm.printedText(1), "x");
    printerStartJob(0);
    EXPECT_EQ(printerPorts[0].cancelled, 0);
    // The unused 0x01 statuses are cleared; left in place they would refuse E.
    pc.vm.scriptPrinterStatus(0, {});
    printerSendByte(0, 'E');
    EXPECT_EQ(pc.vm.printedText(0), "AE");
}

TEST_F(PrinterPortTest, KeysTypedAheadDoNotAnswerTheDialog) {
    // Keys typed before the dialog opens are dropped. Only the Enter pressed while it waits
    // answers it, so the queued Esc does not cancel and the queue ends empty.
    pc.vm.typeAhead(kEscWord);
    pc.vm.typeAhead(0x1E61);  // a
    pc.vm.pressKey(kEnterWord);
    pc.vm.scriptPrinterStatus(0, {0x01});
    printerSendByte(0, 'A');

    EXPECT_EQ(printerPorts[0].cancelled, 0);
    EXPECT_EQ(pc.vm.printedText(0), "A");
    EXPECT_EQ(pc.vm.keysLeft(), 0u);
}

TEST_F(PrinterPortTest, BytesForAPortOutsideLpt1ToLpt3GoNowhere) {
    const uint8_t bytes[] = {'A'};
    for (int16_t port : {int16_t(-1), int16_t(3)}) {
        printerSendByte(port, 'A');
        printerSendBytes(port, bytes, 1);
    }
    // A null buffer or a negative count sends nothing either.
    printerSendBytes(0, nullptr, 3);
    printerSendBytes(0, bytes, -1);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(pc.vm.printAttempts(p), 0);
}

TEST_F(PrinterPortTest, DialogThatCannotOpenCancelsInsteadOfRetryingForEver) {
    pc.vm.scriptPrinterStatus(0, {0x01, 0x01, 0x01});
    // With every allocation failing the dialog cannot open. The port then cancels after one
    // attempt instead of waiting for a key or retrying.
    heapFailAfter(0);
    printerSendByte(0, 'A');  // no key is scripted: nothing may wait for one
    // Heap failure is lifted before the checks so a failed assertion leaves none behind.
    heapFailAfter(-1);

    EXPECT_EQ(printerPorts[0].cancelled, 1);
    EXPECT_EQ(pc.vm.printAttempts(0), 1);
    EXPECT_EQ(pc.vm.keyWaits(), 0);
}

}  // namespace
