#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "printer/printer.h"
#include "screen/screen.h"

namespace {

// The bytes the printer was sent, with control bytes spelled out so that a failure shows them.
std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') out += "<LF>";
        else if (c == '\r') out += "<CR>";
        else if (c == '\f') out += "<FF>";
        else if (c == '\b') out += "<BS>";
        else if (c < 0x20 || c >= 0x7F) out += "<" + std::to_string(c) + ">";
        else out += static_cast<char>(c);
    }
    return out;
}

#define EXPECT_BYTES(actual, expected) \
    EXPECT_EQ(visible(actual), visible(expected))

class PageLayout : public ::testing::Test {
protected:
    void SetUp() override {
        printerReset();
        scrInit();
    }
    void TearDown() override {
        heapFailAfter(-1);
        scrReset();
        printerReset();
    }

    // The page settings a section print uses on LPT1.
    static void useSectionSettings() {
        PrinterPort s = printerSettings(0, nullptr);
        s.pageLength = 64;
        s.topMargin = 3;
        s.bottomMargin = 3;
        s.leftMargin = 4;
        std::fill(std::begin(s.formFeed), std::end(s.formFeed), '\0');
        s.formFeed[0] = '\f';
        printerSettings(0, &s);
    }

    // One section print job of these lines, as section printing runs it.
    std::string printJob(const std::vector<std::string>& lines) {
        const std::size_t before = pc.vm.printed(0).size();
        useSectionSettings();
        printerStartJob(0);
        for (const std::string& l : lines) printerPrintf(0, "%s\n", l.c_str());
        printerPutChar(0, 12);
        return sentSince(before);
    }

    std::string sentSince(std::size_t before) const { return pc.vm.printedText(0).substr(before); }

    ScopedVirtualMachine pc;
};

// The job start's margin, then each page: its start (margin and the two top-margin line
// feeds), each line followed by CR LF and the next line's margin, and the form feed.
std::string expectedJob(const std::vector<std::vector<std::string>>& pages) {
    std::string out = "   ";
    for (const auto& page : pages) {
        out += "   \n\n";
        for (const std::string& l : page) out += l + "\r\n   ";
        out += "\f";
    }
    return out;
}

std::vector<std::string> numberedLines(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

TEST_F(PageLayout, TwoLineDocument) {
    EXPECT_BYTES(printJob({"AB", "Z"}), std::string("      \n\nAB\r\n   Z\r\n   \f"));
}

TEST_F(PageLayout, EmptyJobIsOneBlankPage) {
    EXPECT_BYTES(printJob({}), std::string("      \n\n\f"));
}

TEST_F(PageLayout, FiftyEightLinesToAPage) {
    struct Case {
        int lines;
        std::vector<std::vector<std::string>> pages;
    } cases[] = {
        {13, {numberedLines(1, 13)}},
        // A full page is ejected by its last line feed; the final form feed then ejects a
        // blank page of its own.
        {58, {numberedLines(1, 58), {}}},
        {59, {numberedLines(1, 58), numberedLines(59, 59)}},
        {100, {numberedLines(1, 58), numberedLines(59, 100)}},
    };
    for (const Case& c : cases) {
        EXPECT_BYTES(printJob(numberedLines(1, c.lines)), expectedJob(c.pages)) << c.lines << " lines";
    }
}

TEST_F(PageLayout, ControlBytesInsideALine) {
    struct Case {
        const char* name;
        std::string text;
        std::string sent;  // after the page start
    } cases[] = {
        {"tab at column 1", "\tX", "       X"},
        {"tab at column 8", "1234567\tX", "1234567X"},
        {"tab at column 9", "12345678\tX", "12345678       X"},
        {"backspace at column 1", "\bX", "X"},
        {"backspace moves the column back", "AB\b\tX", "AB\b      X"},
        {"carriage return overprints", "AB\rCD", "AB\r   CD"},
        {"carriage return at column 1", "\rX", "   X"},
        {"markup bytes pass and count", "\x01" "A\x02\tX", "\x01" "A\x02    X"},
        {"high bytes pass", "\x80\xFF", "\x80\xFF"},
        {"form feed ends the page at once", "AB\fCD\n", "AB\f   \n\nCD\r\n   "},
    };
    useSectionSettings();
    for (const Case& c : cases) {
        const std::size_t before = pc.vm.printed(0).size();
        printerStartJob(0);
        printerPrintf(0, "%s", c.text.c_str());
        EXPECT_BYTES(sentSince(before), "      \n\n" + c.sent) << c.name;
    }
}

TEST_F(PageLayout, NulByteIsSentAndCounted) {
    useSectionSettings();
    printerStartJob(0);
    printerPutChar(0, 0);
    printerPutChar(0, 9);
    EXPECT_BYTES(pc.vm.printedText(0), std::string("      \n\n") + '\0' + "      ");
}

TEST_F(PageLayout, StartValuesGiveNoMarginsAndNoFormFeed) {
    struct Case {
        uint8_t leftMargin;
        const char* sent;
    } cases[] = {
        {0, "A\r\nB"},
        {1, "A\r\nB"},
        {2, " A\r\n B"},
    };
    for (const Case& c : cases) {
        const std::size_t before = pc.vm.printed(0).size();
        PrinterPort s = printerSettings(0, nullptr);
        s.leftMargin = c.leftMargin;
        printerSettings(0, &s);
        printerStartJob(0);
        printerPrintf(0, "A\nB");
        // Top margin 1 sends no line feeds; the page start repeats the job start's margin.
        EXPECT_BYTES(sentSince(before), std::string(c.leftMargin > 1 ? " " : "") + c.sent)
            << "leftMargin " << int(c.leftMargin);
    }
}

TEST_F(PageLayout, LongTextIsNeitherCutNorWrapped) {
    const std::string longLine(300, 'x');
    useSectionSettings();
    printerStartJob(0);
    printerPrintf(0, "%s|%200d\n", longLine.c_str(), 7);
    EXPECT_BYTES(pc.vm.printedText(0),
                 "      \n\n" + longLine + "|" + std::string(199, ' ') + "7\r\n   ");
    EXPECT_EQ(printerPorts[0].line, 4);
}

TEST_F(PageLayout, LongTextWithoutMemoryStillPrintsWhatFits) {
    useSectionSettings();
    printerStartJob(0);
    heapFailAfter(0);
    printerPrintf(0, "%s", std::string(300, 'x').c_str());
    EXPECT_BYTES(pc.vm.printedText(0), "      \n\n" + std::string(135, 'x'));
}

TEST_F(PageLayout, ColumnKeepsCountingOnAnEndlessLine) {
    useSectionSettings();
    printerStartJob(0);
    for (int i = 0; i < 40000; ++i) printerPutChar(0, 'x');
    printerPutChar(0, 9);   // must end even where the count stops
    printerPutChar(0, 13);  // still past column 1: the head must return
    const std::string sent = pc.vm.printedText(0);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_BYTES(sent.substr(sent.size() - 4), std::string("\r   "));
    EXPECT_EQ(printerPorts[0].column, 1);
}

TEST_F(PageLayout, PortsOutsideLpt1ToLpt3DoNothing) {
    for (int16_t port : {int16_t(-1), int16_t(3), int16_t(300)}) {
        printerStartJob(port);
        printerPutChar(port, 'A');
        printerPrintf(port, "B\n");
        printerLineStart(port);
    }
    for (int p = 0; p < 3; ++p) EXPECT_EQ(pc.vm.printAttempts(p), 0) << "LPT" << p + 1;
}

TEST_F(PageLayout, CancelledJobStillCountsLinesButSendsNothing) {
    useSectionSettings();
    printerStartJob(0);
    printerPorts[0].cancelled = 1;
    printerPrintf(0, "A\nB\n");
    EXPECT_EQ(printerPorts[0].line, 5);
    EXPECT_EQ(pc.vm.printAttempts(0), 3);  // only the job start's margin went out
    // The next job starts afresh.
    printerStartJob(0);
    printerPutChar(0, 'C');
    EXPECT_BYTES(pc.vm.printedText(0), std::string("         \n\nC"));
}

}  // namespace
