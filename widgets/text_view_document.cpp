// The text view's document: a NUL-terminated text split into numbered line records.
#include <cstddef>
#include <cstring>

#include "platform/heap.h"
#include "widgets/text_view.h"

namespace {

// While loading, lineBuffer holds the line under construction as a complete line record: the
// header (line number, length, reserved) and then the text, so that one append stores it.
constexpr std::size_t kTextOffset = offsetof(TextLine, text);
static_assert(kTextOffset + TEXT_LINE_MAX + 1 <= TEXT_LINE_BUFFER,
              "a line record must fit the line buffer");

struct LineBuilder {
    TextView* view;
    int length;      // bytes of the line under construction
    int32_t column;  // bytes of the source line so far, after tab expansion: the tab stops
};

char* textOf(LineBuilder& b) { return b.view->lineBuffer + kTextOffset; }

// Stores the line under construction as the last line of the document, numbered one after the
// lines stored so far. When memory runs out the line is dropped and not counted; the load goes on
// with an empty line either way. The header's fields are written in place: building the header
// apart and copying it in costs a stalled store per line, and a text can have 65,520 lines.
void finishLine(LineBuilder& b) {
    TextView* view = b.view;
    const int32_t number = view->lineCount + 1;
    const auto length = static_cast<int16_t>(b.length);
    const int16_t reserved = 0;
    std::memcpy(view->lineBuffer + offsetof(TextLine, lineNumber), &number, sizeof number);
    std::memcpy(view->lineBuffer + offsetof(TextLine, length), &length, sizeof length);
    std::memcpy(view->lineBuffer + offsetof(TextLine, reserved), &reserved, sizeof reserved);
    textOf(b)[b.length] = '\0';
    if (stringListAppend(&view->lines, view->lineBuffer,
                         static_cast<uint16_t>(kTextOffset + b.length + 1)) != 0) {
        ++view->lineCount;
    }
    b.length = 0;
}

// Adds one byte. A line that already holds TEXT_LINE_MAX bytes is stored first and the byte
// begins the next line, so a long source line becomes several lines and loses nothing.
void addByte(LineBuilder& b, char c) {
    if (b.length == TEXT_LINE_MAX) finishLine(b);
    textOf(b)[b.length++] = c;
    ++b.column;
}

void addTab(LineBuilder& b) {
    // A tab at a stop moves to the next stop, so it always gives 1 to tabWidth spaces.
    int tab = b.view->tabWidth;
    int spaces = tab - static_cast<int>(b.column % tab);
    for (int i = 0; i < spaces; ++i) addByte(b, ' ');
}

}  // namespace

void textViewLoad(TextView* view) {
    stringListInit(&view->lines, 2, SL_INLINE, 0);
    bool drawAfterLoad = view->displayMode != 255;

    view->lineBuffer = static_cast<char*>(heapAlloc(TEXT_LINE_BUFFER));
    view->current = nullptr;
    view->leftColumn = 0;
    view->cursorRow = 0;
    view->cursorColumn = 0;
    if (view->tabWidth <= 0) view->tabWidth = 4;
    view->displayMode = 1;
    view->displayWidth = static_cast<uint8_t>(view->width + 1);
    view->lineCount = 0;

    // Without a line buffer no line can be built: the document stays empty, which every other
    // operation of the view accepts (no current line, lineCount 0).
    if (view->lineBuffer != nullptr) {
        std::memset(view->lineBuffer, 0, TEXT_LINE_BUFFER);
        LineBuilder b{view, 0, 0};
        bool endsWithLineEnd = false;
        bool anyLine = false;
        if (view->source != nullptr) {
            for (const char* p = view->source; *p != '\0'; ++p) {
                char c = p[0];
                bool last = p[1] == '\0';
                if (c == '\n' || last) {
                    if (last && c == '\n') endsWithLineEnd = true;
                    if (last && c != '\n') addByte(b, c);  // a final tab stays a tab
                    finishLine(b);
                    b.column = 0;
                    anyLine = true;
                } else if (c == '\t') {
                    addTab(b);
                } else {
                    addByte(b, c);
                }
            }
        }
        if (endsWithLineEnd || !anyLine) finishLine(b);

        view->current = view->lines.first;
        if (view->current != nullptr) {
            const TextLine* line = textLineOf(view->current);
            std::memcpy(view->lineBuffer, line->text, static_cast<std::size_t>(line->length) + 1);
        } else {
            view->lineBuffer[0] = '\0';
        }
    }

    if (drawAfterLoad) textViewShow(view, 2);
}

int textViewFree(TextView* view) {
    stringListFree(&view->lines);
    heapFree(view->lineBuffer);
    // Nothing points into the freed lines any more: a later show or move finds an empty view.
    view->lineBuffer = nullptr;
    view->current = nullptr;
    view->lineCount = 0;
    return 0;
}
