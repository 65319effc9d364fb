/*
 * Tests the text view widget on a virtual machine screen: loading a source text into a list of
 * numbered lines, drawing it into an area, and moving the current line, cursor and sideways
 * offset. The fixture fills the screen with '#' and puts the view at column 3, row 2 at root
 * level, so helpers can read an area row straight from screen cells and compare it with the
 * expected line. Each test loads first, and later calls work on what that load left in view_.
 * TearDown lifts any heap limit, then frees the view only if something was loaded. Cases cover
 * lines longer than TEXT_LINE_MAX, heap failure during load, and texts of 65519 bytes paged from
 * end to end.
 */
#include "widgets/text_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/virtual_machine.h"

namespace {

// Walks the list from first and copies each line's bytes by its stored length, so markup and
// carriage-return bytes are kept and no terminator is relied on.
std::vector<std::string> linesOf(TextView& view) {
    std::vector<std::string> out;
    for (StringNode* n = view.lines.first; n != nullptr; n = n->next) {
        TextLine* line = textLineOf(n);
        out.emplace_back(line->text, static_cast<size_t>(line->length));
    }
    return out;
}

// Collects each line's stored number in list order, so a test can check the numbers run 1, 2, 3 up
// to lineCount.
std::vector<int32_t> numbersOf(TextView& view) {
    std::vector<int32_t> out;
    for (StringNode* n = view.lines.first; n != nullptr; n = n->next) {
        out.push_back(textLineOf(n)->lineNumber);
    }
    return out;
}

// Gives 0 when no line is current, as after a load that could store no line.
int32_t currentNumber(const TextView& view) {
    return view.current == nullptr ? 0 : textLineOf(view.current)->lineNumber;
}

std::string numbered(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "Line %03d", n);
    return text;
}

// Lines "Line 001" .. joined by line feeds, without a final one.
std::string numberedText(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) text += '\n';
        text += numbered(i);
    }
    return text;
}

// A line of `length` visible bytes that differ from column to column.
std::string ruler(int length, char first = 'A') {
    std::string text;
    // Each byte is first plus the column mod 26, so ruler(28) is the alphabet followed by "AB".
    for (int i = 0; i < length; ++i) text += static_cast<char>(first + i % 26);
    return text;
}

// The view is a text area at root level, so window and screen positions coincide: 1-based
// window column c is 0-based screen column c - 1.
class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scrInit();
        junk();
    }
    void TearDown() override {
        // Lifts any allocation limit a case set, so the free and the next test run with a working
        // heap.
        heapFailAfter(-1);
        // view_ starts zeroed, so a test that never loaded has nothing to free.
        if (loaded_) textViewFree(&view_);
        scrReset();
    }

    // Fills the screen with '#', so that cells the view blanks or leaves alone can be told apart.
    void junk() {
        for (int r = 0; r < 25; ++r) scrFillRun('#', 0x07, 0, static_cast<int16_t>(r), 80);
    }

    // source_ keeps the text alive as long as the view, which is only given its pointer.
    void load(const std::string& text, int width = 19, int height = 20, bool draw = true,
              int8_t tabWidth = 4) {
        source_ = text;
        loadSource(source_.c_str(), width, height, draw, tabWidth);
    }
    // Frees any earlier view before resetting view_, so tests that load again in a loop don't
    // leak. A displayMode of 255 asks the load not to draw, and 0 lets it draw.
    void loadSource(const char* source, int width, int height, bool draw, int8_t tabWidth = 4) {
        if (loaded_) textViewFree(&view_);
        view_ = TextView{};
        view_.source = source;
        view_.column = kColumn;
        view_.row = kRow;
        view_.width = static_cast<int16_t>(width);
        view_.height = static_cast<int16_t>(height);
        view_.textAttr = 0x07;
        view_.tabWidth = tabWidth;
        view_.displayMode = draw ? 0 : 255;
        textViewLoad(&view_);
        loaded_ = true;
    }

    // Steps number - 1 links from the first node; number is 1-based and must not exceed the line
    // count, as a null node is not checked for.
    StringNode* lineNode(int number) {
        StringNode* node = view_.lines.first;
        for (int i = 1; i < number; ++i) node = node->next;
        return node;
    }
    // Makes a line current as the topic viewer does: the node and its copy in lineBuffer.
    void setCurrent(int number, int row) {
        // strcpy needs the line's text to be NUL-terminated and to fit lineBuffer. Nothing is
        // drawn here; tests call textViewShow afterwards.
        view_.current = lineNode(number);
        std::strcpy(view_.lineBuffer, textLineOf(view_.current)->text);
        view_.cursorRow = static_cast<int16_t>(row);
    }

    // The cells of the text area's row i, and the one cell after it.
    std::string areaRow(int i) const {
        std::string text;
        // Reads displayWidth cells, which the load sets one above width: width 19 gives 20 cells.
        for (int c = 0; c < view_.displayWidth; ++c) {
            text += static_cast<char>(vm().charAt(kColumn - 1 + c, kRow - 1 + i));
        }
        return text;
    }
    // The cell right of the area, used to check drawing stops at displayWidth.
    char afterArea(int i) const {
        return static_cast<char>(vm().charAt(kColumn - 1 + view_.displayWidth, kRow - 1 + i));
    }
    // What a row should show for a line scrolled by offset: the bytes from offset, blank-padded or
    // cut to displayWidth. An offset at or past the line's end gives an all-blank row.
    std::string shown(const std::string& line, int offset = 0) const {
        std::string text = offset < static_cast<int>(line.size()) ? line.substr(offset) : "";
        text.resize(view_.displayWidth, ' ');
        return text;
    }
    // The whole area shows the lines from `top` on (numbered lines), blank after the last.
    void expectNumberedRows(int top, int lineCount) {
        for (int i = 0; i < view_.height; ++i) {
            int n = top + i;
            EXPECT_EQ(areaRow(i), shown(n <= lineCount ? numbered(n) : "")) << "row " << i;
        }
    }
    void expectCursorAt(int column, int row) const {
        // column and row count from the area's top-left cell, so (0, 0) is screen cell (kColumn -
        // 1, kRow - 1).
        EXPECT_EQ(vm().cursorColumn(), kColumn - 1 + column);
        EXPECT_EQ(vm().cursorRow(), kRow - 1 + row);
    }
    VirtualMachine& vm() const { return svm_.vm; }

    static constexpr int kColumn = 3;
    static constexpr int kRow = 2;

    // mutable so that const helpers such as areaRow can reach the machine through vm().
    mutable ScopedVirtualMachine svm_;
    std::string source_;
    TextView view_{};
    bool loaded_ = false;
};

// --- The document ------------------------------------------------------------------------------

struct LinesCase {
    const char* source;
    std::vector<std::string> lines;
};

TEST_F(TextViewTest, LineEndsSplitTheTextIntoNumberedLines) {
    // A text of n line feeds loads as n + 1 lines, so a final line feed adds an empty line; an
    // empty or null source still gives one empty line.
    const std::vector<LinesCase> cases = {
        {"a", {"a"}},
        {"a\n", {"a", ""}},
        {"ab\ncd", {"ab", "cd"}},
        {"ab\n", {"ab", ""}},
        {"\n", {"", ""}},
        {"\n\n", {"", "", ""}},
        {"", {""}},
        {nullptr, {""}},
        // Carriage returns and markup bytes are kept as they come.
        {"a\r\n\x01" "b\x02\n", {"a\r", "\x01" "b\x02", ""}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.source == nullptr ? "null" : c.source);
        loadSource(c.source, 19, 5, false);
        EXPECT_EQ(linesOf(view_), c.lines);
        // ASSERT stops the case here, as the number check below is built from lineCount.
        ASSERT_EQ(view_.lineCount, static_cast<int32_t>(c.lines.size()));
        EXPECT_EQ(view_.lines.count, view_.lineCount);
        std::vector<int32_t> expectedNumbers;
        for (int32_t i = 1; i <= view_.lineCount; ++i) expectedNumbers.push_back(i);
        EXPECT_EQ(numbersOf(view_), expectedNumbers);
        // After any load the first line is current and its text and length are copied for the
        // cursor.
        EXPECT_EQ(view_.current, view_.lines.first);
        EXPECT_EQ(std::string(view_.lineBuffer), c.lines.front());
        EXPECT_EQ(textLineOf(view_.current)->length, static_cast<int16_t>(c.lines.front().size()));
    }
}

struct TabCase {
    int8_t tabWidth;
    const char* source;
    const char* line;
};

// With width 4 a tab after "a" fills columns 1 to 3, giving "a   b". The last case needs stops 8
// apart, so the tab after "d" at column 8 runs to column 15.
TEST_F(TextViewTest, TabsBecomeSpacesUpToTheNextStop) {
    const std::vector<TabCase> cases = {
        {4, "a\tb", "a   b"},
        {4, "abcd\te", "abcd    e"},  // a tab on a stop goes to the next one
        {0, "a\tb", "a   b"},
        {0, "abcd\te", "abcd    e"},
        {4, "\x01" "a\tb", "\x01" "a  b"},  // the markup byte counts as a column
        {4, "a\t", "a\t"},                  // the text's last byte is stored as it is
        {4, "\t\tx\n", "        x"},
        {1, "a\t\tb", "a  b"},
        {8, "abc\td\te", "abc     d       e"},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.source);
        loadSource(c.source, 19, 5, false, c.tabWidth);
        EXPECT_EQ(linesOf(view_).front(), c.line);
        // A tab width of 0 is stored as 4, and the expansion above uses 4 too.
        EXPECT_EQ(view_.tabWidth, c.tabWidth == 0 ? 4 : c.tabWidth);
    }
}

TEST_F(TextViewTest, ThreeHundredLinesAreNumberedInListOrder) {
    // Drawing held, so only the list is checked here.
    load(numberedText(300), 19, 20, false);
    ASSERT_EQ(view_.lineCount, 300);
    std::vector<int32_t> numbers = numbersOf(view_);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(numbers[i], i + 1);
    EXPECT_EQ(linesOf(view_).back(), "Line 300");
    EXPECT_EQ(currentNumber(view_), 1);
    EXPECT_EQ(view_.cursorRow, 0);
    EXPECT_EQ(view_.cursorColumn, 0);

    load(numberedText(300) + "\n", 19, 20, false);
    EXPECT_EQ(view_.lineCount, 301);
    EXPECT_EQ(textLineOf(view_.lines.last)->lineNumber, 301);
    EXPECT_EQ(textLineOf(view_.lines.last)->length, 0);
}

TEST_F(TextViewTest, LoadDrawsUnlessDisplayModeWas255) {
    // A snapshot of every cell, to show that a load with displayMode 255 changes none of them.
    std::vector<uint8_t> before = vm().screenCells();
    load("one\ntwo", 19, 4, false);
    EXPECT_EQ(vm().screenCells(), before);
    // The load leaves displayMode at 1 whether it drew or not, and displayWidth is width + 1.
    EXPECT_EQ(view_.displayMode, 1);
    EXPECT_EQ(view_.displayWidth, 20);

    load("one\ntwo", 19, 4, true);
    EXPECT_EQ(view_.displayMode, 1);
    EXPECT_EQ(areaRow(0), shown("one"));
}

// A source line longer than a line holds goes on as further lines of TEXT_LINE_MAX bytes, the
// rest on the last of them; no byte is lost and the following lines keep their order.
TEST_F(TextViewTest, LongSourceLinesGoOnAsFurtherLines) {
    // Each pair is a source line length and the lengths of the lines it must become; 10000 is 40
    // times 250, so no short piece is left.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {250, {250}},
        {251, {250, 1}},
        {500, {250, 250}},
        {501, {250, 250, 1}},
        {10000, std::vector<int>(40, 250)},
    };
    for (const auto& [length, pieces] : cases) {
        SCOPED_TRACE(length);
        std::string line = ruler(length);
        // The long line sits between "first" and "last" to show its neighbours keep their places
        // and order.
        load("first\n" + line + "\nlast", 19, 5, false);
        std::vector<std::string> lines = linesOf(view_);
        ASSERT_EQ(lines.size(), pieces.size() + 2);
        EXPECT_EQ(lines.front(), "first");
        EXPECT_EQ(lines.back(), "last");
        std::string joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(static_cast<int>(lines[i + 1].size()), pieces[i]);
            joined += lines[i + 1];
        }
        // Joining the pieces gives the source line back, so no byte is lost or doubled at a cut.
        EXPECT_EQ(joined, line);
        EXPECT_EQ(view_.lineCount, static_cast<int32_t>(lines.size()));
        EXPECT_EQ(numbersOf(view_).back(), view_.lineCount);
    }
}

TEST_F(TextViewTest, TabAcrossTheLineLimitKeepsItsStops) {
    // 248 bytes, then a tab at a stop: four spaces, two of which go on the next line.
    load(std::string(248, 'x') + "\ty\tz", 19, 5, false);
    // The 248 x's and two spaces make 250 bytes, so the tab is cut across the first line and the
    // second.
    std::vector<std::string> lines = linesOf(view_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(248, 'x') + "  ");
    // Stops are counted over the whole source line: 'y' stands at 252, the next stop is 256.
    EXPECT_EQ(lines[1], "  y   z");
}

struct NoMemoryCase {
    const char* name;
    long allocations;  // that succeed before the heap runs out
    std::vector<std::string> lines;
    bool hasBuffer;
};

// Load must leave a consistent view when the heap runs out. The cases expect no lineBuffer with no
// allocation, a buffer but no line with one, and two lines with three. Every move and show must
// then run on that view, and free must still return 0.
TEST_F(TextViewTest, LoadWithoutMemoryLeavesAViewEveryOperationAccepts) {
    const std::vector<NoMemoryCase> cases = {
        {"no line buffer", 0, {}, false},
        {"no line stored", 1, {}, true},
        {"two lines stored", 3, {"a", "b"}, true},
    };
    for (const NoMemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        junk();
        // Lifted right after the load, so later operations are not held to the limit.
        heapFailAfter(c.allocations);
        load("a\nb\nc\nd", 19, 5, true);
        heapFailAfter(-1);

        EXPECT_EQ(view_.lineBuffer != nullptr, c.hasBuffer);
        EXPECT_EQ(linesOf(view_), c.lines);
        EXPECT_EQ(view_.lineCount, static_cast<int32_t>(c.lines.size()));
        EXPECT_EQ(view_.current, view_.lines.first);
        // With nothing stored no line is current, and the drawn area is all blank.
        if (c.lines.empty()) {
            EXPECT_EQ(view_.current, nullptr);
            for (int i = 0; i < 5; ++i) EXPECT_EQ(areaRow(i), shown("")) << "row " << i;
        } else {
            EXPECT_EQ(numbersOf(view_), (std::vector<int32_t>{1, 2}));
            EXPECT_EQ(areaRow(1), shown("b"));
        }

        // Every operation runs on what was loaded.
        EXPECT_EQ(textViewLineDown(&view_), c.lines.empty() ? 0 : 1);
        textViewLineUp(&view_);
        textViewPageDown(&view_);
        textViewPageUp(&view_);
        textViewBottom(&view_);
        textViewTop(&view_);
        textViewLineEnd(&view_);
        textViewLineStart(&view_);
        for (int16_t mode : {0, 1, 2}) textViewShow(&view_, mode);
        // textViewTop was the last move, and the later calls change neither the line nor the row.
        EXPECT_EQ(view_.current, view_.lines.first);
        EXPECT_EQ(view_.cursorRow, 0);
        EXPECT_EQ(textViewFree(&view_), 0);
        loaded_ = false;
    }
}

// Free must empty the list, set storage back to SL_INLINE and clear lineBuffer and current, so a
// plain textViewLoad on the same struct works.
TEST_F(TextViewTest, FreeEmptiesTheViewAndItCanBeLoadedAgain) {
    load("one\ntwo\n", 19, 5, false);
    EXPECT_EQ(textViewFree(&view_), 0);
    EXPECT_EQ(view_.lines.first, nullptr);
    EXPECT_EQ(view_.lines.count, 0);
    EXPECT_EQ(view_.lines.storage, SL_INLINE);
    EXPECT_EQ(view_.lineBuffer, nullptr);
    EXPECT_EQ(view_.current, nullptr);

    // Only the source changes; column, row, width and the other fields from the first load are
    // kept.
    source_ = "three";
    view_.source = source_.c_str();
    textViewLoad(&view_);
    EXPECT_EQ(linesOf(view_), std::vector<std::string>{"three"});
}

// --- Drawing -----------------------------------------------------------------------------------

TEST_F(TextViewTest, ShortDocumentBlanksTheRowsBelowIt) {
    // The third line leaves exactly one cell of the area to blank.
    load("one\ntwo\n" + ruler(19), 19, 20, true);
    EXPECT_EQ(areaRow(0), shown("one"));
    EXPECT_EQ(areaRow(1), shown("two"));
    // ruler(19) fills 19 of the 20 cells, so only the last cell is blanked.
    EXPECT_EQ(areaRow(2), ruler(19) + " ");
    for (int i = 3; i < 20; ++i) EXPECT_EQ(areaRow(i), shown("")) << "row " << i;
    // Nothing right of the area or below its last row is touched.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(afterArea(i), '#') << "row " << i;
    EXPECT_EQ(vm().charAt(kColumn - 1, kRow + 19), '#');  // the row below the area
    EXPECT_EQ(vm().attrAt(kColumn - 1, kRow - 1), 0x07);
    // After the load the cursor stands at the start of the first line, and it is not hidden.
    expectCursorAt(0, 0);
    EXPECT_NE(vm().cursorShape(), kCursorHidden);
}

TEST_F(TextViewTest, RowsAboveTheDocumentStartLowerTheCursorRow) {
    load(numberedText(5), 19, 20, true);
    setCurrent(2, 10);  // as after the topic viewer's one-line scroll
    textViewShow(&view_, 2);
    EXPECT_EQ(view_.cursorRow, 1);
    expectNumberedRows(1, 5);
    expectCursorAt(0, 1);
}

TEST_F(TextViewTest, CursorRowBeyondTheAreaRedrawsWhateverTheMode) {
    // Current line, then the row it ends on and the line on the top row.
    for (int16_t mode : {0, 1, 2, 9}) {
        SCOPED_TRACE(mode);
        load(numberedText(30), 19, 20, true);
        setCurrent(25, 20);
        // Refills the screen so the row checks show that this call, not the load, drew every row.
        junk();
        textViewShow(&view_, mode);
        EXPECT_EQ(view_.cursorRow, 19);
        expectNumberedRows(6, 30);
        expectCursorAt(0, 19);

        load(numberedText(5), 19, 20, true);
        setCurrent(5, 20);
        textViewShow(&view_, mode);
        EXPECT_EQ(view_.cursorRow, 4);
        expectNumberedRows(1, 5);
    }
}

// Width 19 gives 20 cells, so each 60-byte line is cut at 20 and the cell after the area keeps its
// '#'.
TEST_F(TextViewTest, LongLineShowsExactlyTheDisplayWidth) {
    load(ruler(60) + "\n" + ruler(60, 'a'), 19, 3, true);
    EXPECT_EQ(areaRow(0), ruler(20));
    EXPECT_EQ(areaRow(1), ruler(20, 'a'));
    EXPECT_EQ(afterArea(0), '#');
    EXPECT_EQ(afterArea(1), '#');
    EXPECT_EQ(areaRow(2), shown(""));
}

// Inside a window, column and row count from the window's interior. left and top are its first
// interior cells, so window column 2 is screen column left + 1.
TEST_F(TextViewTest, SidewaysScrollInAWindowShowsBytesFromTheOffset) {
    ASSERT_EQ(winOpenFull(5, 3, 60, 12, WIN_NO_ANIMATION, 0x1F, ' '), 1);
    const int left = currentWindow->left;  // first interior column, 0-based
    const int top = currentWindow->top;
    source_ = ruler(100) + "\n" + ruler(30, 'a') + "\n" + ruler(5, 'a');
    view_ = TextView{};
    view_.source = source_.c_str();
    view_.column = 2;
    view_.row = 1;
    view_.width = 46;
    view_.height = 5;
    view_.textAttr = 0x1E;
    view_.tabWidth = 4;
    textViewLoad(&view_);
    loaded_ = true;
    auto rowText = [&](int i) {
        std::string text;
        for (int c = 0; c < 47; ++c) text += static_cast<char>(vm().charAt(left + 1 + c, top + i));
        return text;
    };
    auto cellAfterArea = [&](int i) { return vm().charAt(left + 1 + 47, top + i); };

    // The offset becomes cursorColumn minus displayWidth: 60 - 47 = 13.
    view_.cursorColumn = 60;
    textViewShow(&view_, 0);
    EXPECT_EQ(view_.leftColumn, 13);
    EXPECT_EQ(rowText(0), ruler(100).substr(13, 47));
    EXPECT_EQ(rowText(1), ruler(30, 'a').substr(13) + std::string(30, ' '));
    EXPECT_EQ(rowText(2), std::string(47, ' '));  // a line shorter than the offset
    EXPECT_EQ(rowText(3), std::string(47, ' '));
    // The cell right of the 47-cell area keeps the window's blank fill.
    EXPECT_EQ(cellAfterArea(0), ' ');  // the window's interior, untouched
    // The cursor stands just right of the last drawn column: window column 2 + 47.
    EXPECT_EQ(vm().cursorColumn(), left + (2 + 47) - 1);
    EXPECT_EQ(vm().cursorRow(), top);

    // Line start sets the offset back to 0 and redraws every row, so the 5-byte line shows again.
    textViewLineStart(&view_);
    EXPECT_EQ(view_.leftColumn, 0);
    EXPECT_EQ(rowText(0), ruler(100).substr(0, 47));
    EXPECT_EQ(rowText(2), ruler(5, 'a') + std::string(42, ' '));
    EXPECT_EQ(vm().cursorColumn(), left + 1);

    winClose();
}

TEST_F(TextViewTest, MarkupBeforeTheOffsetIsNotSeen) {
    // Bytes 0-4 'a', 0x01 at 5, 'b' at 6-19, the closing 0x01 at 20, then 'c'.
    std::string line = std::string(5, 'a') + "\x01" + std::string(14, 'b') + "\x01" +
                       std::string(30, 'c');
    load(line + "\n" + line, 19, 3, true);
    view_.cursorColumn = 30;  // 30 - 19 - 1: the offset becomes 10
    textViewShow(&view_, 0);
    ASSERT_EQ(view_.leftColumn, 10);
    for (int row : {0, 1}) {  // the current line, from lineBuffer, and another line
        SCOPED_TRACE(row);
        EXPECT_EQ(areaRow(row), std::string(10, 'b') + std::string(10, 'c'));
        // The opening 0x01 lies left of the offset and is not seen, so the 'b' bytes keep the text
        // attribute, while the next 0x01 starts the highlight on the 'c' bytes. The marker byte
        // itself takes no cell.
        for (int c = 0; c < 10; ++c) EXPECT_EQ(vm().attrAt(kColumn - 1 + c, kRow - 1 + row), 0x07);
        for (int c = 10; c < 20; ++c) EXPECT_EQ(vm().attrAt(kColumn - 1 + c, kRow - 1 + row), 0x0F);
    }
}

TEST_F(TextViewTest, DisplayModeZeroDrawsNothingButStillClamps) {
    load(numberedText(5), 19, 20, true);
    textViewSetDisplay(&view_, 0);
    setCurrent(3, 50);
    junk();
    scrGotoXY(70, 24);
    std::vector<uint8_t> before = vm().screenCells();
    textViewShow(&view_, 2);
    EXPECT_EQ(vm().screenCells(), before);
    EXPECT_EQ(vm().cursorColumn(), 69);
    EXPECT_EQ(vm().cursorRow(), 23);
    EXPECT_EQ(view_.cursorRow, 2);
}

// --- Moving ------------------------------------------------------------------------------------

TEST_F(TextViewTest, LineMovesStopAtBothEndsWithoutDrawing) {
    // Line moves that cannot go on return 0 and change no cell and not the hardware cursor.
    load("one\ntwo", 19, 5, true);
    std::vector<uint8_t> before = vm().screenCells();
    EXPECT_EQ(textViewLineUp(&view_), 0);
    EXPECT_EQ(vm().screenCells(), before);
    expectCursorAt(0, 0);

    EXPECT_EQ(textViewLineDown(&view_), 1);
    expectCursorAt(0, 1);
    before = vm().screenCells();
    scrGotoXY(70, 24);
    EXPECT_EQ(textViewLineDown(&view_), 0);
    EXPECT_EQ(vm().screenCells(), before);
    EXPECT_EQ(vm().cursorColumn(), 69);
    EXPECT_EQ(currentNumber(view_), 2);
}

TEST_F(TextViewTest, LineDownRedrawsOnlyTheNewCurrentRow) {
    load(numberedText(10), 19, 5, true);
    scrPutCell(kColumn - 1, kRow - 1 + 3, 0x07, '!');
    scrPutCell(kColumn - 1 + 12, kRow - 1 + 1, 0x07, '!');  // behind the text of line 2
    EXPECT_EQ(textViewLineDown(&view_), 1);
    EXPECT_EQ(areaRow(1), shown("Line 002"));
    EXPECT_EQ(vm().charAt(kColumn - 1, kRow - 1 + 3), '!');
    expectCursorAt(0, 1);

    // On the last row the text scrolls up by one line.
    for (int i = 0; i < 4; ++i) textViewLineDown(&view_);
    EXPECT_EQ(currentNumber(view_), 6);
    EXPECT_EQ(view_.cursorRow, 4);
    expectNumberedRows(2, 10);
}

// Operations as letters: D page down, U page up, B bottom, T top, j line down, k line up, and
// S makes line 30 current on the top row.
struct PageCase {
    const char* ops;
    int lineCount;
    int current;
    int row;
};

TEST_F(TextViewTest, PagingMovesByTheViewHeight) {
    const std::vector<PageCase> cases = {
        {"", 100, 1, 0},
        {"D", 100, 20, 19},
        {"DD", 100, 39, 19},
        {"DDDDDD", 100, 100, 19},  // the last page stops on the last line
        {"jjjD", 100, 20, 19},
        {"B", 100, 100, 19},
        {"BT", 100, 1, 0},
        {"BU", 100, 81, 0},
        {"BUU", 100, 62, 0},
        {"SU", 100, 11, 0},
        {"DDkkkU", 100, 20, 0},
        {"SUUU", 100, 1, 0},
        {"D", 5, 5, 4},
        {"B", 5, 5, 4},
        {"BU", 5, 1, 0},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.ops);
        SCOPED_TRACE(c.lineCount);
        load(numberedText(c.lineCount), 19, 20, true);
        for (const char* op = c.ops; *op != '\0'; ++op) {
            switch (*op) {
                case 'D': textViewPageDown(&view_); break;
                case 'U': textViewPageUp(&view_); break;
                case 'B': textViewBottom(&view_); break;
                case 'T': textViewTop(&view_); break;
                case 'j': textViewLineDown(&view_); break;
                case 'k': textViewLineUp(&view_); break;
                case 'S': setCurrent(30, 0); textViewShow(&view_, 2); break;
            }
        }
        EXPECT_EQ(currentNumber(view_), c.current);
        EXPECT_EQ(view_.cursorRow, c.row);
        // Every sequence leaves drawing on.
        EXPECT_EQ(view_.displayMode, 1);
        EXPECT_EQ(std::string(view_.lineBuffer), numbered(c.current));
        // The top row holds line current - row, and every row below follows from it.
        expectNumberedRows(c.current - c.row, c.lineCount);
        expectCursorAt(view_.cursorColumn, c.row);
    }
}

// Drawing is off before the page down, and the page down turns it on and draws the whole page.
TEST_F(TextViewTest, PagingTurnsDrawingBackOn) {
    load(numberedText(50), 19, 20, true);
    textViewSetDisplay(&view_, 0);
    textViewPageDown(&view_);
    EXPECT_EQ(view_.displayMode, 1);
    expectNumberedRows(1, 50);
    expectCursorAt(0, 19);
}

// A page down lands where moving down line by line with the drawing held lands, from any state:
// rows with no line above the cursor, a cursor row outside the area, a cursor column beyond the
// lines it passes, a text scrolled sideways, the end of the text.
struct PageDownFromCase {
    const char* name;
    int current, row, column, leftColumn;
};

// Lines of (i * 7) % 40 bytes give short, empty and long lines. Each line ends in a line feed, so
// the text loads as 61 lines, the last one empty.
TEST_F(TextViewTest, PageDownLandsWhereLineByLineLands) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += ruler((i * 7) % 40, static_cast<char>('A' + i % 5)) + "\n";
    const std::vector<PageDownFromCase> cases = {
        {"top", 1, 0, 0, 0},
        {"rows without lines above", 3, 15, 0, 0},
        {"row above the area", 40, -3, 0, 0},
        {"row below the area", 40, 25, 0, 0},
        {"column beyond shorter lines", 10, 5, 18, 0},
        {"scrolled sideways", 10, 5, 22, 3},
        {"column beyond the width", 10, 5, 30, 0},
        {"near the end", 55, 19, 4, 0},
        {"on the last line", 61, 19, 0, 0},
    };
    struct Outcome {
        int32_t current;
        int16_t row, column;
        uint8_t leftColumn;
        std::string buffer;
        std::vector<uint8_t> cells;
        int cursorColumn, cursorRow;
    };
    // Each run loads afresh, sets the state, fills the screen with '#', then pages, so both ways
    // start from the same screen and are compared cell by cell.
    auto run = [&](const PageDownFromCase& c, const std::function<void()>& page) {
        load(text, 19, 20, true);
        setCurrent(c.current, c.row);
        view_.cursorColumn = static_cast<int16_t>(c.column);
        view_.leftColumn = static_cast<uint8_t>(c.leftColumn);
        junk();
        page();
        return Outcome{currentNumber(view_), view_.cursorRow, view_.cursorColumn,
                       view_.leftColumn, view_.lineBuffer, vm().screenCells(),
                       vm().cursorColumn(), vm().cursorRow()};
    };
    for (const PageDownFromCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome lineByLine = run(c, [&] {
            const int lastRow = view_.height - 1;
            // From the last row a page is height - 1 lines; from any other row it is the distance
            // to the last row: row 5 gives 14 moves, row -3 gives 22. From row 25 the count is
            // negative and no move is made.
            const int moves = view_.cursorRow == lastRow ? lastRow : lastRow - view_.cursorRow;
            // Drawing is held during the moves, and one show with mode 2 then draws the result.
            textViewSetDisplay(&view_, 0);
            // The loop stops early when line down returns 0 on the last line.
            for (int i = 0; i < moves && textViewLineDown(&view_) != 0; ++i) {
            }
            textViewSetDisplay(&view_, 1);
            textViewShow(&view_, 2);
        });
        const Outcome paged = run(c, [&] { textViewPageDown(&view_); });
        EXPECT_EQ(paged.current, lineByLine.current);
        EXPECT_EQ(paged.row, lineByLine.row);
        EXPECT_EQ(paged.column, lineByLine.column);
        EXPECT_EQ(paged.leftColumn, lineByLine.leftColumn);
        EXPECT_EQ(paged.buffer, lineByLine.buffer);
        EXPECT_TRUE(paged.cells == lineByLine.cells) << "the screens differ";
        EXPECT_EQ(paged.cursorColumn, lineByLine.cursorColumn);
        EXPECT_EQ(paged.cursorRow, lineByLine.cursorRow);
    }
}

// LineEnd puts the column at 40. The 10-byte line cuts it to 10, and the next 40-byte line keeps
// 10, so no wanted column is remembered.
TEST_F(TextViewTest, CursorColumnKeepsNoWantedColumn) {
    // Width 60 gives 61 cells, so 40-byte lines need no sideways offset.
    load(ruler(40) + "\n" + ruler(10) + "\n" + ruler(40), 60, 5, true);
    textViewLineEnd(&view_);
    EXPECT_EQ(view_.cursorColumn, 40);
    expectCursorAt(40, 0);
    textViewLineDown(&view_);
    EXPECT_EQ(view_.cursorColumn, 10);
    textViewLineDown(&view_);
    EXPECT_EQ(view_.cursorColumn, 10);
    expectCursorAt(10, 2);
    textViewLineUp(&view_);
    EXPECT_EQ(view_.cursorColumn, 10);
    EXPECT_EQ(view_.leftColumn, 0);
}

TEST_F(TextViewTest, LineEndScrollsSidewaysAndBottomTopComeBack) {
    // Width 46 gives 47 cells. At the end of the 100-byte line the offset becomes 100 - 47 = 53
    // and the cursor stands on area column 47, just right of the last cell.
    load("short\n" + ruler(100) + "\n" + ruler(120, 'a'), 46, 5, true);
    textViewLineDown(&view_);
    textViewLineEnd(&view_);
    EXPECT_EQ(view_.cursorColumn, 100);
    EXPECT_EQ(view_.leftColumn, 100 - 47);
    EXPECT_EQ(areaRow(1), shown(ruler(100), 53));
    EXPECT_EQ(areaRow(0), shown(""));  // "short" lies left of the offset
    expectCursorAt(47, 1);
    textViewLineStart(&view_);
    EXPECT_EQ(view_.leftColumn, 0);
    EXPECT_EQ(areaRow(0), shown("short"));
    expectCursorAt(0, 1);

    // Bottom goes to the last line and to its end: 120 bytes give an offset of 73, and with three
    // lines it is on row 2.
    textViewBottom(&view_);
    EXPECT_EQ(view_.cursorColumn, 120);
    EXPECT_EQ(view_.cursorRow, 2);
    EXPECT_EQ(view_.leftColumn, 120 - 47);
    EXPECT_EQ(areaRow(2), shown(ruler(120, 'a'), 73));
    // Top sets the line, column, row and offset back to the start.
    textViewTop(&view_);
    EXPECT_EQ(currentNumber(view_), 1);
    EXPECT_EQ(view_.cursorColumn, 0);
    EXPECT_EQ(view_.cursorRow, 0);
    EXPECT_EQ(view_.leftColumn, 0);
    EXPECT_EQ(areaRow(0), shown("short"));
    expectCursorAt(0, 0);
}

// --- Large texts -------------------------------------------------------------------------------

// What the document must hold for a text: each source line, cut into pieces of TEXT_LINE_MAX.
std::vector<std::string> expectedLines(const std::string& text) {
    // An empty source line gives one empty line, and a longer one gives pieces of at most
    // TEXT_LINE_MAX bytes. A final line feed leaves an empty last substring, so "ab\n" gives "ab"
    // and "".
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.empty()) out.push_back("");
        for (size_t i = 0; i < line.size(); i += TEXT_LINE_MAX) out.push_back(line.substr(i, TEXT_LINE_MAX));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Pages to the end and back, checking the line number and the top and bottom rows each time.
void pageThrough(TextView& view, const std::vector<std::string>& lines,
                 const std::function<std::string(int)>& areaRow,
                 const std::function<std::string(const std::string&)>& shown) {
    // The line on the top row is the current number minus cursorRow and must be at least 1. A
    // bottom row past the last line must be blank.
    const int32_t count = static_cast<int32_t>(lines.size());
    auto check = [&] {
        int32_t number = textLineOf(view.current)->lineNumber;
        int32_t top = number - view.cursorRow;
        ASSERT_GE(top, 1);
        ASSERT_EQ(areaRow(0), shown(lines[top - 1])) << "line " << number;
        int32_t bottom = top + view.height - 1;
        ASSERT_EQ(areaRow(view.height - 1), shown(bottom <= count ? lines[bottom - 1] : ""));
    };
    int32_t previous = 1;
    int pages = 0;
    // Each page down must raise the line number. The page count must stay below the line count, so
    // a page that stops moving fails here and does not loop for ever.
    while (view.current != view.lines.last) {
        textViewPageDown(&view);
        ASSERT_GT(textLineOf(view.current)->lineNumber, previous);
        previous = textLineOf(view.current)->lineNumber;
        check();
        ASSERT_LT(++pages, count);
    }
    EXPECT_EQ(previous, count);
    // On the way back each page up must lower the number, bounded the same way.
    while (view.current != view.lines.first) {
        textViewPageUp(&view);
        ASSERT_LT(textLineOf(view.current)->lineNumber, previous);
        previous = textLineOf(view.current)->lineNumber;
        check();
        ASSERT_GT(--pages, -count);
    }
    // Back on the first line, it must stand on the top row.
    EXPECT_EQ(view.cursorRow, 0);
}

TEST_F(TextViewTest, LargestTextWithLinesOfEveryLengthLoadsDrawsAndPages) {
    constexpr size_t kSize = 65519;
    std::string text;
    auto addLine = [&](int length) {
        text += ruler(length, static_cast<char>('A' + text.size() % 26));
        text += '\n';
    };
    // Lines of 10000, 250 and 251 bytes check the cutting; lines of 0, 1, 2 bytes and so on follow
    // while 400 bytes are left, and one last line fills the text to exactly kSize (the -1 leaves
    // room for its line feed).
    addLine(10000);
    addLine(250);
    addLine(251);
    for (int length = 0; text.size() + length + 1 <= kSize - 400; ++length) addLine(length);
    addLine(static_cast<int>(kSize - text.size() - 1));
    ASSERT_EQ(text.size(), kSize);

    // Width 76 gives 77 cells per row.
    load(text, 76, 20, true);
    std::vector<std::string> lines = expectedLines(text);
    ASSERT_EQ(view_.lineCount, static_cast<int32_t>(lines.size()));
    ASSERT_EQ(linesOf(view_), lines);
    EXPECT_EQ(numbersOf(view_).back(), view_.lineCount);

    pageThrough(view_, lines, [&](int i) { return areaRow(i); },
                [&](const std::string& s) { return shown(s); });
    textViewBottom(&view_);
    EXPECT_EQ(currentNumber(view_), view_.lineCount);
}

TEST_F(TextViewTest, TextOfOnlyLineFeedsCountsEveryLine) {
    // 65519 line feeds load as 65520 empty lines, and lineCount and the list's count must agree.
    load(std::string(65519, '\n'), 19, 20, true);
    ASSERT_EQ(view_.lineCount, 65520);
    EXPECT_EQ(view_.lines.count, 65520);
    std::vector<int32_t> numbers = numbersOf(view_);
    for (int32_t i = 0; i < 65520; ++i) ASSERT_EQ(numbers[i], i + 1);

    // All lines are empty, so every row checked while paging must be blank.
    pageThrough(view_, std::vector<std::string>(65520), [&](int i) { return areaRow(i); },
                [&](const std::string& s) { return shown(s); });
    textViewBottom(&view_);
    EXPECT_EQ(currentNumber(view_), 65520);
    // The last line ends on row 19, the area's last row.
    EXPECT_EQ(view_.cursorRow, 19);
}

}  // namespace
