// The topic viewer: one topic's text in a framed window sized to it, with the title, a key
// reminder and a line counter in the frame, and the keys that read, scroll and print it.
#include <cstdio>
#include <cstring>

#include "helpdata/help_data.h"
#include "app/reader.h"
#include "app/viewer.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "widgets/text_view.h"

namespace {

// A topic of fewer lines than this gets a window just high enough for them.
constexpr int kFullHeightLines = 20;
// Narrowest viewer window: room for the key reminder and the counter.
constexpr int kMinWindowWidth = 25;
// Usable screen columns for the window's width.
constexpr int kUsableColumns = 79;
// The counter stands this many columns left of the window's right edge, room for
// " Line 999 of 999 " ending just inside the frame.
constexpr int kCounterOffset = 18;
constexpr int kCounterRoom = kCounterOffset - 1;
constexpr char kCounterFormat[] = " Line %d of %d ";
// Largest title a record holds: the field is 60 bytes with a terminating zero.
constexpr int kTitleMax = static_cast<int>(sizeof(TopicRecord::title)) - 1;

// Makes `node` the current line: its text into lineBuffer and the cursor no further right than
// its end.
void makeCurrent(TextView* view, StringNode* node) {
    const TextLine* line = textLineOf(node);
    int length = line->length;
    if (length < 0) length = 0;
    if (length > TEXT_LINE_BUFFER - 1) length = TEXT_LINE_BUFFER - 1;
    view->current = node;
    std::memcpy(view->lineBuffer, line->text, static_cast<std::size_t>(length));
    view->lineBuffer[length] = '\0';
    if (view->cursorColumn > line->length) view->cursorColumn = line->length;
}

// Ctrl-W: the text moves down one row, the cursor staying on its line while it can.
void scrollBack(TextView* view) {
    if (view->cursorRow < view->height - 1) {
        ++view->cursorRow;
    } else {
        StringNode* prev = view->current->prev;
        if (prev == nullptr) return;  // nothing moves, nothing is redrawn
        makeCurrent(view, prev);
    }
    textViewShow(view, 2);
}

// Ctrl-Z: the text moves up one row, until the last text line stands on the top row.
void scrollOn(TextView* view) {
    if (view->cursorRow > 0) {
        --view->cursorRow;
    } else {
        StringNode* next = view->current->next;
        if (next == nullptr) return;  // nothing moves, nothing is redrawn
        if (next->next != nullptr) makeCurrent(view, next);
    }
    textViewShow(view, 2);
}

// Writes the counter, or a message in its place, in the bottom frame line, and draws the frame
// line again to its right, where a longer earlier text may have stood.
void writeCounterText(int counterX, int16_t bottomRow, const char* text) {
    winPuts(static_cast<int16_t>(counterX), bottomRow, screenNormalAttr, text);
    frameLineRestore(static_cast<int16_t>(counterX + scrMarkupLength(text)), currentWindow->width);
}

// The message a search leaves in the counter's place until the next key; none for a match.
const char* searchMessage(int result) {
    if (result == SEARCH_NOT_FOUND) return searchNotFoundText;
    if (result == SEARCH_WRAPPED) return searchWrappedText;
    return nullptr;
}

// Closes the viewer: the lines freed, the window closed.
int leave(TextView* view, int result) {
    textViewFree(view);
    winClose();
    return result;
}

}  // namespace

int topicView(TextView* view, const TopicRecord* record) {
    WindowSpec windowSpec = viewerWindowSpec;
    if (record->frameAttrOverride != 0) {
        windowSpec.flags = static_cast<uint16_t>((windowSpec.flags & 0xFF00) | record->frameAttrOverride);
    }
    // Only the low byte is an attribute; a word whose low byte is 0 changes nothing.
    const auto textAttr = static_cast<TextAttr>(record->textAttrOverride & 0xFF);
    if (textAttr != 0) {
        windowSpec.attr = textAttr;
        view->textAttr = textAttr;
    }

    view->displayMode = 255;
    textViewLoad(view);
    // A text that could not be turned into lines (no memory) does not open.
    if (view->lines.count == 0 || view->current == nullptr || view->lineBuffer == nullptr) {
        textViewFree(view);
        return 0;
    }

    const int32_t lineCount = view->lineCount;
    if (lineCount < kFullHeightLines) {
        windowSpec.height = static_cast<uint8_t>(lineCount + 2);
        windowSpec.row = static_cast<uint8_t>((screenRows - (lineCount + 2)) / 2 + 1);
        view->height = static_cast<int16_t>(lineCount);
    }
    // A negative width is treated like one too wide for the screen: the full template window.
    const int margin = 2 * view->column;
    const int textWidth = record->textWidth;
    if (textWidth >= 0 && textWidth < kUsableColumns - margin) {
        windowSpec.width = static_cast<uint8_t>(textWidth + margin);
        windowSpec.column = static_cast<uint8_t>((screenColumns - (textWidth + margin)) / 2 + 1);
        view->width = static_cast<int16_t>(textWidth);
    }
    if (windowSpec.width < kMinWindowWidth) windowSpec.width = kMinWindowWidth;
    view->displayWidth = static_cast<uint8_t>(view->width + 1);

    if (!winOpenSpec(&windowSpec)) {
        textViewFree(view);
        return 0;
    }

    // The counter ends just inside the right frame edge; a counter longer than the room there
    // (a topic of 1,000 lines or more) starts further left, so that it is never cut.
    char counter[80];
    const int longest = std::snprintf(counter, sizeof counter, kCounterFormat,
                                      static_cast<int>(lineCount), static_cast<int>(lineCount));
    int counterX = currentWindow->width - kCounterOffset;
    if (longest > kCounterRoom) counterX -= longest - kCounterRoom;
    if (counterX < 1) counterX = 1;
    // The bottom frame line holds the key reminder and the counter.
    const int16_t bottomRow = static_cast<int16_t>(currentWindow->height - 1);

    textViewShow(view, 2);

    // The title, a blank either side, centred in the top frame line in the frame's attribute. It
    // is cut to the frame line, so nothing lands outside the window, and read no further than
    // its field. The frame's flags word serves as the attribute word, but a WIN_AT_CURSOR bit
    // in it would read as ATTR_RIGHT and undo the centring, so that bit is dropped.
    char title[kTitleMax + 1];
    int titleLength = helpTitleLength(record->title, kTitleMax);
    const int titleRoom = currentWindow->width - 4;
    if (titleLength > titleRoom) titleLength = titleRoom < 0 ? 0 : titleRoom;
    std::memcpy(title, record->title, static_cast<std::size_t>(titleLength));
    title[titleLength] = '\0';
    const auto titleWord =
        static_cast<AttrWord>((currentWindow->flags & ~ATTR_RIGHT) | ATTR_CENTRE);
    winPrintf(0, 0, titleWord, " %s ", title);

    // The key reminder, cut before the counter where the window is too narrow for both.
    if (counterX > 2) {
        winPutsWidth(2, bottomRow, screenNormalAttr, viewerStatusText,
                     static_cast<int16_t>(counterX - 2));
    }
    textViewShow(view, 0);

    // Opened from the search results: the cursor goes to the first match.
    if (searchOnOpen) {
        searchOnOpen = false;
        searchInView(view, +1, true);
    }

    const char* message = nullptr;
    for (;;) {
        const int16_t x = scrWhereX();
        const int16_t y = scrWhereY();
        if (message != nullptr) {
            writeCounterText(counterX, bottomRow, message);
            message = nullptr;
        } else {
            std::snprintf(counter, sizeof counter, kCounterFormat,
                          static_cast<int>(textLineOf(view->current)->lineNumber),
                          static_cast<int>(view->lineCount));
            writeCounterText(counterX, bottomRow, counter);
        }
        scrGotoXY(x, y);

        const KeyCode key = getKey();
        searchHighlightOff(view);
        switch (key) {
            case KEY_CTRL_ENTER:
            case KEY_ENTER: return leave(view, 1);
            case KEY_ESC:
            case KEY_LOWER_Q: return leave(view, 0);
            case KEY_SPACE: textViewPageDown(view); break;
            case KEY_LOWER_B: textViewPageUp(view); break;
            case KEY_SLASH:
            case KEY_CTRL_F:
                if (searchPrompt()) message = searchMessage(searchInView(view, +1, true));
                break;
            case KEY_LOWER_N:
            case KEY_F3:
                if (searchText[0] != '\0') message = searchMessage(searchInView(view, +1, false));
                break;
            case KEY_UPPER_N:
            case KEY_SHIFT_F3:
                if (searchText[0] != '\0') message = searchMessage(searchInView(view, -1, false));
                break;
            case KEY_F1: keyHelpShow(true); break;
            // Ctrl-Up and Ctrl-Down, Ctrl-Home and Ctrl-End do what Ctrl-W and Ctrl-Z, Ctrl-PgUp
            // and Ctrl-PgDn do: a browser keeps those for its tabs, and a reader may reach for
            // either.
            case KEY_CTRL_UP:
            case KEY_CTRL_W: scrollBack(view); break;
            case KEY_CTRL_DOWN:
            case KEY_CTRL_Z: scrollOn(view); break;
            case KEY_UPPER_P:
            case KEY_LOWER_P: printSection(view); break;
            case KEY_HOME: textViewLineStart(view); break;
            case KEY_UP: textViewLineUp(view); break;
            case KEY_PGUP: textViewPageUp(view); break;
            case KEY_END: textViewLineEnd(view); break;
            case KEY_DOWN: textViewLineDown(view); break;
            case KEY_PGDN: textViewPageDown(view); break;
            case KEY_CTRL_END:
            case KEY_CTRL_PGDN: textViewBottom(view); break;
            case KEY_CTRL_HOME:
            case KEY_CTRL_PGUP: textViewTop(view); break;
            default: break;
        }
    }
}
