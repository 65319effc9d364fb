// The text view: a text split into numbered lines, drawn into a rectangle of the current window
// with horizontal scrolling, and moved through by line and page.
#pragma once

#include <cstdint>

#include "list/string_list.h"
#include "screen/screen.h"

// The line record that each node of `lines` carries inline. The line number is held in 32 bits:
// a text of 65,519 line feeds has more lines than 16 bits count.
struct TextLine {
    int32_t lineNumber;  // 1-based
    int16_t length;      // bytes of text, markup included, NUL not
    int16_t reserved;
    char text[1];        // `length` bytes and a NUL
};

// Longest line the document holds, in bytes; a longer source line goes on as further lines.
constexpr int TEXT_LINE_MAX = 250;
// Size of `lineBuffer`.
constexpr int TEXT_LINE_BUFFER = 519;

struct TextView {
    const char* source;  // NUL-terminated text; null loads as an empty text
    int16_t column;      // 1-based window column of the text area
    int16_t row;
    int16_t width;
    int16_t height;
    TextAttr textAttr;
    int8_t tabWidth;  // 0 means 4
    StringList lines;
    StringNode* current;
    char* lineBuffer;
    int16_t cursorRow;
    int16_t cursorColumn;
    uint8_t displayWidth;  // width + 1
    uint8_t leftColumn;
    uint8_t displayMode;   // 0 holds drawing back; 255 on entry to the load: load without drawing
    int32_t lineCount;     // 32 bits, as lineNumber
};

// The text of a line node.
inline TextLine* textLineOf(StringNode* node) { return static_cast<TextLine*>(node->data); }

void textViewLoad(TextView* view);
int textViewFree(TextView* view);
void textViewShow(TextView* view, int16_t mode);
int textViewLineDown(TextView* view);
int textViewLineUp(TextView* view);
void textViewPageDown(TextView* view);
void textViewPageUp(TextView* view);
void textViewTop(TextView* view);
void textViewBottom(TextView* view);
void textViewLineStart(TextView* view);
void textViewLineEnd(TextView* view);
void textViewSetDisplay(TextView* view, uint8_t mode);
