// What the text view's own files share beyond the view's interface.
#pragma once

#include "widgets/text_view.h"

// Brings cursorRow into the text area as every show does: a row above it becomes the first row,
// a row below it the last. True when cursorRow had to change (the show then redraws the area).
bool textViewClampCursorRow(TextView* view);
