#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/viewer.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "printer/printer.h"
#include "screen/screen.h"
#include "widgets/text_view.h"

namespace {

constexpr uint16_t kEscWord = 0x011B;
constexpr uint16_t kEnterWord = 0x1C0D;

std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') out += "<LF>";
        else if (c == '\r') out += "<CR>";
        else if (c == '\f') out += "<FF>";
        else if (c < 0x20 || c >= 0x7F) out += "<" + std::to_string(c) + ">";
        else out += static_cast<char>(c);
    }
    return out;
}

// Each page as a section print lays it: page start (three margin spaces, two top-margin line
// feeds), every line ended by CR LF and the next line's margin, then the form feed; the job
// start's margin comes first.
std::string expectedJob(const std::vector<std::vector<std::string>>& pages) {
    std::string out = "   ";
    for (const auto& page : pages) {
        out += "   \n\n";
        for (const std::string& l : page) out += l + "\r\n   ";
        out += "\f";
    }
    return out;
}

// The 0-based screen row holding `text`, or -1.
int rowWith(const VirtualMachine& vm, const std::string& text) {
    for (int r = 0; r < 25; ++r) {
        if (vm.rowText(r).find(text) != std::string::npos) return r;
    }
    return -1;
}

class PrintSection : public ::testing::Test {
protected:
    void SetUp() override {
        printerReset();
        scrInit();
        // A stand-in for the topic viewer's window, at the top of the screen so that the
        // printer error dialog further down does not cover the print dialog.
        ASSERT_TRUE(winOpen(1, 1, 80, 8, 0x0F | WIN_NO_ANIMATION));
        winPuts(1, 3, 0x07, "the topic text as the viewer shows it, right under the dialog");
        viewerWindow = currentWindow;
    }
    void TearDown() override {
        heapFailAfter(-1);
        if (loaded) textViewFree(&view);
        scrReset();
        printerReset();
    }

    void load(const std::string& text) {
        source = text;
        view = TextView{};
        view.source = source.c_str();
        view.column = 1;
        view.row = 1;
        view.width = 60;
        view.height = 5;
        view.textAttr = 0x07;
        view.tabWidth = 4;
        view.displayMode = 255;
        textViewLoad(&view);
        loaded = true;
    }

    ScopedVirtualMachine pc;
    Window* viewerWindow = nullptr;
    std::string source;
    TextView view{};
    bool loaded = false;
};

TEST_F(PrintSection, EscAtThePromptSendsNothing) {
    load("AB\nZ\n");
    const std::vector<uint8_t> before = pc.vm.screenCells();
    const int cursorColumn = pc.vm.cursorColumn();
    const int cursorRow = pc.vm.cursorRow();
    pc.vm.pressKey(kEscWord);
    printSection(&view);

    EXPECT_EQ(pc.vm.printAttempts(0), 0);
    EXPECT_EQ(printerPorts[0].pageLength, 66);  // the job's settings were never made
    EXPECT_EQ(currentWindow, viewerWindow);
    EXPECT_EQ(pc.vm.screenCells(), before) << pc.vm.screenText();
    EXPECT_EQ(pc.vm.cursorColumn(), cursorColumn);
    EXPECT_EQ(pc.vm.cursorRow(), cursorRow);
}

TEST_F(PrintSection, PromptAsksForAReadyPrinter) {
    load("AB\n");
    pc.vm.clearPauses();
    EXPECT_THROW(printSection(&view), VirtualMachine::NoKeyError);  // waiting at the prompt
    const std::string screen = pc.vm.screenText();
    // A 50 x 3 frame centred on the viewer's 80 x 8 frame: 0-based columns 15 to 64, rows 2 to
    // 4, in the first frame style and bright, after an opening animation.
    const struct {
        int column, row;
        uint8_t ch;
    } corners[] = {{15, 2, 0xD5}, {64, 2, 0xB8}, {15, 4, 0xD4}, {64, 4, 0xBE}};
    for (const auto& c : corners) {
        EXPECT_EQ(pc.vm.charAt(c.column, c.row), c.ch) << c.column << "," << c.row << "\n" << screen;
        EXPECT_EQ(pc.vm.attrAt(c.column, c.row), 0x0F) << c.column << "," << c.row;
    }
    EXPECT_FALSE(pc.vm.pauses().empty());
    const int titleRow = rowWith(pc.vm, " Print this section ");
    const int promptRow = rowWith(pc.vm, "Ready printer and press a key (ESC to cancel)");
    ASSERT_GE(titleRow, 0) << screen;
    EXPECT_EQ(promptRow, titleRow + 1) << screen;
    const auto promptAt = pc.vm.rowText(promptRow).find("Ready");
    EXPECT_EQ(pc.vm.attrAt(static_cast<int>(promptAt), promptRow), 0x0F);
    EXPECT_EQ(pc.vm.printAttempts(0), 0);
}

TEST_F(PrintSection, AnyKeyButEscPrintsTheWholeTopic) {
    const uint16_t keys[] = {kEnterWord, 0x1950 /* P */, 0x1970 /* p */, 0x3B00 /* F1 */,
                             0x2D78 /* x */};
    load("AB\nZ\n");
    const std::vector<uint8_t> before = pc.vm.screenCells();
    // The document ends with an empty line, and that line is printed too.
    const std::string job = expectedJob({{"AB", "Z", ""}});
    std::size_t sent = 0;
    for (uint16_t key : keys) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << key);
        pc.vm.pressKey(key);
        printSection(&view);
        EXPECT_EQ(visible(pc.vm.printedText(0).substr(sent)), visible(job));
        sent = pc.vm.printed(0).size();
        EXPECT_EQ(currentWindow, viewerWindow);
        EXPECT_EQ(pc.vm.screenCells(), before) << pc.vm.screenText();
    }
    // The view is as it was: same lines, same current line.
    EXPECT_EQ(view.lineCount, 3);
    EXPECT_EQ(view.current, view.lines.first);

    const PrinterPort lpt1 = printerSettings(0, nullptr);
    EXPECT_EQ(lpt1.pageLength, 64);
    EXPECT_EQ(lpt1.topMargin, 3);
    EXPECT_EQ(lpt1.bottomMargin, 3);
    EXPECT_EQ(lpt1.leftMargin, 4);
    EXPECT_STREQ(lpt1.formFeed, "\f");
}

TEST_F(PrintSection, TopicsPrintLineForLine) {
    std::string twelveLineFeeds;
    std::vector<std::string> thirteen;
    for (int i = 1; i <= 12; ++i) {
        twelveLineFeeds += "l" + std::to_string(i) + "\n";
        thirteen.push_back("l" + std::to_string(i));
    }
    thirteen.push_back("");
    std::string hundred;
    std::vector<std::string> page1, page2;
    for (int i = 1; i <= 100; ++i) {
        const std::string l = "line " + std::to_string(i);
        hundred += l + (i < 100 ? "\n" : "");
        (i <= 58 ? page1 : page2).push_back(l);
    }

    struct Case {
        const char* name;
        std::string text;
        std::string sent;
    } cases[] = {
        {"twelve line feeds", twelveLineFeeds, expectedJob({thirteen})},
        {"a hundred lines", hundred, expectedJob({page1, page2})},
        {"markup bytes as they stand", "\x01" "bold\x01 and \x02" "reverse\x02\n",
         expectedJob({{"\x01" "bold\x01 and \x02" "reverse\x02", ""}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t sent = pc.vm.printed(0).size();
        if (loaded) textViewFree(&view);
        load(c.text);
        pc.vm.pressKey(kEnterWord);
        printSection(&view);
        EXPECT_EQ(visible(pc.vm.printedText(0).substr(sent)), visible(c.sent));
    }
}

TEST_F(PrintSection, DialogSaysPrintingWhileThePrinterWorks) {
    load("AB\n");
    pc.vm.pressKey(kEnterWord);
    pc.vm.scriptPrinterStatus(0, {0x01});
    // The printer refuses the first byte; its error dialog then waits for a key that never comes.
    EXPECT_THROW(printSection(&view), VirtualMachine::NoKeyError);
    const std::string screen = pc.vm.screenText();
    const int titleRow = rowWith(pc.vm, " Print this section ");
    ASSERT_GE(titleRow, 0) << screen;
    EXPECT_NE(pc.vm.rowText(titleRow + 1).find("---- Printing ----"), std::string::npos) << screen;
    EXPECT_EQ(rowWith(pc.vm, "Ready printer"), -1) << screen;
    EXPECT_GE(rowWith(pc.vm, "Printer error"), 0) << screen;
}

TEST_F(PrintSection, CancelInTheErrorDialogEndsTheJobQuietly) {
    load("AB\nZ\n");
    const std::vector<uint8_t> before = pc.vm.screenCells();
    pc.vm.pressKeys({kEnterWord, kEscWord});
    pc.vm.scriptPrinterStatus(0, {0x90, 0x90, 0x90, 0x21});
    printSection(&view);  // a second error dialog would find no key and fail the test

    EXPECT_EQ(pc.vm.printedText(0), "   ");
    EXPECT_EQ(pc.vm.printAttempts(0), 4);
    EXPECT_EQ(currentWindow, viewerWindow);
    EXPECT_EQ(pc.vm.screenCells(), before) << pc.vm.screenText();
}

TEST_F(PrintSection, NoDialogNoPrinting) {
    load("AB\n");
    heapFailAfter(0);
    printSection(&view);  // no key is scripted: nothing may wait for one
    heapFailAfter(-1);
    EXPECT_EQ(pc.vm.printAttempts(0), 0);
    EXPECT_EQ(currentWindow, viewerWindow);
}

}  // namespace
