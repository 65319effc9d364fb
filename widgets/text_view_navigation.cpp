// Moving the text view's cursor through its document: by line, by page, to either end of the
// document and of the current line.
#include <cstddef>
#include <cstring>

#include "widgets/text_view.h"
#include "widgets/text_view_internal.h"

namespace {

// Makes a line current: the node, and a copy of its text in lineBuffer for the current row.
void makeCurrent(TextView* view, StringNode* node) {
    view->current = node;
    if (view->lineBuffer == nullptr) return;
    if (node == nullptr) {
        view->lineBuffer[0] = '\0';
        return;
    }
    const TextLine* line = textLineOf(node);
    std::memcpy(view->lineBuffer, line->text, static_cast<std::size_t>(line->length) + 1);
}

int16_t lengthOf(StringNode* node) { return node == nullptr ? 0 : textLineOf(node)->length; }

// One line down (+1) or up (-1), keeping no wanted column.
int moveLine(TextView* view, int direction) {
    if (view->current == nullptr) return 0;
    StringNode* next = direction > 0 ? view->current->next : view->current->prev;
    if (next == nullptr) return 0;
    makeCurrent(view, next);
    view->cursorRow = static_cast<int16_t>(view->cursorRow + direction);
    int16_t length = lengthOf(next);
    if (view->cursorColumn > length) view->cursorColumn = length;
    textViewShow(view, 1);
    return 1;
}

}  // namespace

int textViewLineDown(TextView* view) { return moveLine(view, +1); }

int textViewLineUp(TextView* view) { return moveLine(view, -1); }

void textViewPageDown(TextView* view) {
    textViewSetDisplay(view, 0);
    int lastRow = view->height - 1;
    int moves = view->cursorRow == lastRow ? lastRow : lastRow - view->cursorRow;
    if (view->leftColumn == 0 && view->cursorColumn <= view->width) {
        // The text is not scrolled sideways and the cursor column can only shrink, so with the
        // drawing held each line down would only clamp cursorRow to the area and, whenever the
        // clamp moves it, search back for the top line to take off cursorRow the rows that have
        // no line above them (a page of steps for each of a page of moves). That search gives
        // the same rows when it is left to the closing redraw: a move down adds a row and a line
        // above the cursor alike, and the clamps only bring cursorRow nearer to 0. Nothing reads
        // the line buffer on the way, so it takes only the last line's copy.
        StringNode* node = view->current;
        for (int i = 0; i < moves && node != nullptr && node->next != nullptr; ++i) {
            node = node->next;
            view->cursorRow = static_cast<int16_t>(view->cursorRow + 1);
            textViewClampCursorRow(view);
            const int16_t length = lengthOf(node);
            if (view->cursorColumn > length) view->cursorColumn = length;
        }
        if (node != view->current) makeCurrent(view, node);
    } else {
        for (int i = 0; i < moves; ++i) {
            if (textViewLineDown(view) == 0) break;
        }
    }
    textViewSetDisplay(view, 1);
    textViewShow(view, 2);
}

void textViewPageUp(TextView* view) {
    textViewSetDisplay(view, 0);
    if (view->cursorRow == 0) {
        for (int i = 0; i < view->height - 1; ++i) {
            if (textViewLineUp(view) == 0) break;
        }
    } else {
        while (view->cursorRow != 0) {
            if (textViewLineUp(view) == 0) break;
        }
    }
    textViewSetDisplay(view, 1);
    textViewShow(view, 2);
}

void textViewTop(TextView* view) {
    makeCurrent(view, view->lines.first);
    view->cursorColumn = 0;
    view->cursorRow = 0;
    textViewShow(view, 2);
}

void textViewBottom(TextView* view) {
    if (view->lines.count > 1) makeCurrent(view, view->lines.last);
    // One row beyond the view: the show clamps it to the last row, or higher when fewer lines
    // precede the last one.
    view->cursorRow = view->height;
    view->cursorColumn = lengthOf(view->current);
    textViewShow(view, 2);
}

void textViewLineStart(TextView* view) {
    view->cursorColumn = 0;
    textViewShow(view, 0);
}

void textViewLineEnd(TextView* view) {
    int length = 0;
    if (view->lineBuffer != nullptr) {
        const void* end = std::memchr(view->lineBuffer, '\0', TEXT_LINE_BUFFER);
        length = end == nullptr ? 0 : static_cast<int>(static_cast<const char*>(end) - view->lineBuffer);
    }
    view->cursorColumn = static_cast<int16_t>(length);
    textViewShow(view, 0);
}

void textViewSetDisplay(TextView* view, uint8_t mode) { view->displayMode = mode; }
