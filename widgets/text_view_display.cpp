// The text view's display: the lines from the top of the view down, shifted left by the
// horizontal offset, and the hardware cursor on the cursor position.
#include <cstring>

#include "widgets/text_view.h"
#include "widgets/text_view_internal.h"

namespace {

// Length of the current line's copy; an empty view (no line buffer) has none.
int bufferLength(const TextView* view) {
    if (view->lineBuffer == nullptr) return 0;
    const void* end = std::memchr(view->lineBuffer, '\0', TEXT_LINE_BUFFER);
    return end == nullptr ? TEXT_LINE_BUFFER - 1
                          : static_cast<int>(static_cast<const char*>(end) - view->lineBuffer);
}

// The line cursorRow rows above the current one. Rows that have no line above them are taken off
// cursorRow, so the current line moves up to where the document begins.
StringNode* findTopLine(TextView* view) {
    StringNode* top = view->current;
    int steps = view->cursorRow;
    for (int i = 0; i < steps; ++i) {
        if (top != nullptr && top->prev != nullptr) {
            top = top->prev;
        } else {
            --view->cursorRow;
        }
    }
    return top;
}

void redrawArea(TextView* view, int offset) {
    StringNode* line = findTopLine(view);
    if (view->displayMode == 0) return;

    scrShowCursor(0);
    for (int i = 0; i < view->height; ++i) {
        int16_t y = static_cast<int16_t>(view->row + i);
        winGotoXY(view->column, y);
        if (line != nullptr) {
            const char* text = nullptr;
            if (line == view->current) {
                if (bufferLength(view) >= offset) text = view->lineBuffer + offset;
            } else {
                const TextLine* record = textLineOf(line);
                if (record->length > offset) text = record->text + offset;
            }
            if (text != nullptr) winPutsWidth(view->column, y, view->textAttr, text, view->displayWidth);
            line = line->next;
        }
        // The writer leaves the cursor after its last cell (on the row's first cell when it wrote
        // nothing); blank from there to the end of the text area.
        int16_t x = scrWhereX();
        int16_t cy = scrWhereY();
        int n = view->displayWidth + currentWindow->left + view->column - x;
        if (n > 0) winBlankRun(static_cast<int16_t>(x - 1), static_cast<int16_t>(cy - 1), static_cast<int16_t>(n));
    }
    scrShowCursor(1);
}

void redrawCurrentRow(TextView* view, int offset) {
    if (view->displayMode == 0 || view->current == nullptr) return;
    int16_t y = static_cast<int16_t>(view->row + view->cursorRow);
    winPutsWidth(view->column, y, view->textAttr, view->lineBuffer + offset, view->displayWidth);
    int n = bufferLength(view) - offset;
    if (n < view->width) {
        winBlank(static_cast<int16_t>(view->column + n), y, static_cast<int16_t>(view->width - n));
    }
}

}  // namespace

bool textViewClampCursorRow(TextView* view) {
    if (view->cursorRow < 0) {
        view->cursorRow = 0;
        return true;
    }
    if (view->cursorRow > view->height - 1) {
        view->cursorRow = static_cast<int16_t>(view->height > 0 ? view->height - 1 : 0);
        return true;
    }
    return false;
}

void textViewShow(TextView* view, int16_t mode) {
    int offset = 0;
    if (textViewClampCursorRow(view)) mode = 2;
    if (view->cursorColumn > view->width || view->leftColumn != 0) {
        mode = 2;
        int need = view->cursorColumn - view->width - 1;
        if (need > 255) need = 255;  // the offset is a byte; a line holds at most 250 bytes
        if (view->leftColumn < need) {
            view->leftColumn = static_cast<uint8_t>(need);
        } else {
            while (view->leftColumn > 0 && view->cursorColumn < view->leftColumn) --view->leftColumn;
        }
        offset = view->leftColumn;
    }

    if (mode == 1) {
        redrawCurrentRow(view, offset);
    } else if (mode == 2) {
        redrawArea(view, offset);
    }

    if (view->displayMode != 0) {
        winGotoXY(static_cast<int16_t>(view->column + view->cursorColumn - offset),
                  static_cast<int16_t>(view->row + view->cursorRow));
    }
}
