// The screen layer: video set-up and attributes, text output with inline markup and the cursor,
// framed windows on a window stack with save-under and shadows, and their animations.
#pragma once

#include <cstdint>

// --- Attributes ------------------------------------------------------------------------------

// PC text attribute: bits 0-2 foreground, bit 3 intensity, bits 4-6 background, bit 7 blink.
using TextAttr = uint8_t;
// A TextAttr in the low byte and option bits in the high byte; a low byte of 0 stands for the
// attribute of the last text write.
using AttrWord = uint16_t;

constexpr AttrWord ATTR_RIGHT = 0x0200;
constexpr AttrWord ATTR_CENTRE = 0x0400;
constexpr AttrWord ATTR_OWN_BACKGROUND = 0x1000;

// --- Window flags (high byte of a window's flags word; the low byte is the frame attribute) ---

constexpr uint16_t WIN_NO_ANIMATION = 0x0100;
constexpr uint16_t WIN_AT_CURSOR = 0x0200;
constexpr uint16_t WIN_CENTRED = 0x0400;
constexpr uint16_t WIN_ZOOM = 0x0800;
constexpr uint16_t WIN_FREE_MARGIN = 0x1000;
constexpr uint16_t WIN_SHADOW = 0x2000;

// --- Frame styles ------------------------------------------------------------------------------

constexpr int FRAME_HDOUBLE = 0;
constexpr int FRAME_DOUBLE = 1;
constexpr int FRAME_BLOCK = 2;
constexpr int FRAME_SINGLE = 3;
constexpr int FRAME_DOTS = 4;

// Eight code page 437 characters: top-left, top, top-right, right, bottom-right, bottom,
// bottom-left, left.
struct FrameStyle {
    uint8_t chars[8];
};
extern const FrameStyle frameStyles[5];

// --- Window records ------------------------------------------------------------------------

struct Window {
    Window* below;
    Window* above;
    int16_t width;   // outer, frame included
    int16_t height;  // outer, frame included
    // 0-based screen position: the frame's corner while opening or closing; the first interior
    // cell while open.
    int16_t left;
    int16_t top;
    uint8_t* saveBuffer;  // cells as in video memory: character, attribute
    uint16_t savedCursorX;  // 1-based
    uint16_t savedCursorY;  // 1-based
    uint16_t flags;
    TextAttr attr;
    uint8_t fillChar;
    const FrameStyle* frameStyle;
    uint16_t textLimit;  // 1-based screen column before which text stops
    uint8_t hasShadow;
    uint8_t ownsBuffer;
};

struct WindowSpec {
    uint8_t column;  // 1-based screen column of the frame's left edge
    uint8_t row;     // 1-based screen row of the frame's top edge
    uint8_t width;
    uint8_t height;
    uint16_t flags;
    TextAttr attr;
    uint8_t fillChar;
    uint8_t frameStyle;
};

// --- Screen variables ------------------------------------------------------------------------

extern uint16_t videoSegment;
extern int16_t screenColumns;
extern int16_t screenRows;
extern uint16_t screenFillChar;
extern uint16_t screenWindowAttr;
extern uint16_t screenNormalAttr;
extern uint16_t screenBrightAttr;
extern uint16_t screenReverseAttr;
extern uint16_t currentTextAttr;
extern uint16_t animationDelay;
extern uint8_t monoMode;
extern Window* currentWindow;
extern uint16_t savedCursorShape;

// Resets every screen variable to its start value and frees the window stack, so that a test
// (or a second run of the program in one process) starts from a PC just switched on.
void scrReset();

// --- Video set-up and attributes ---------------------------------------------------------------

void scrInit();
uint16_t scrMapAttr(AttrWord a);
int scrSetFrameStyle(int style);
void scrCalibrateDelay();
// animationDelay, calibrated on first use: the calibration takes 3 to 4 timer ticks, so it runs
// only when an animation first needs the delay, never at start-up.
uint16_t scrAnimationDelay();

// --- Text output -------------------------------------------------------------------------------

void scrPutCell(int16_t column, int16_t row, uint16_t attr, uint16_t ch);
void scrFillRun(uint16_t ch, uint16_t attr, int16_t column, int16_t row, int16_t count);
void scrFill(int16_t column, int16_t row, int16_t count, uint16_t ch, AttrWord word);
void scrFillBlock(int16_t column, int16_t row, int16_t width, int16_t height, uint16_t ch);
void winBlankRun(int16_t column, int16_t row, int16_t count);
void winBlank(int16_t x, int16_t y, int16_t count);
void winClear();
void winFill(int16_t x, int16_t y, int16_t count, uint16_t ch, AttrWord word);
void winFillRows(int16_t x, int16_t y, int16_t count, int16_t rows, uint16_t attr, uint16_t ch);
void scrWriteMarkup(int16_t column, int16_t row, const char* text, int16_t limit);
int16_t scrMarkupLength(const char* text);
void winPuts(int16_t x, int16_t y, AttrWord word, const char* text);
void winPutsWidth(int16_t x, int16_t y, AttrWord word, const char* text, int16_t width);
void winPrintf(int16_t x, int16_t y, AttrWord word, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void winTitle(const char* text);
void scrClear();
void scrGotoXY(int16_t column, int16_t row);
void winGotoXY(int16_t x, int16_t y);
int16_t scrWhereX();
int16_t scrWhereY();
void scrShowCursor(int flag);

// --- Windows -----------------------------------------------------------------------------------

void scrDrawFrame(int16_t column, int16_t row, int16_t dx, int16_t dy, AttrWord word);
// The open operations return 1 when the window was opened and pushed, 0 when its record could
// not be had (nothing was pushed, so the caller must not close it).
int winOpenFull(int16_t column, int16_t row, int16_t width, int16_t height, uint16_t flags,
                uint16_t attr, uint16_t fill);
int winOpen(int16_t column, int16_t row, int16_t width, int16_t height, uint16_t flags);
int winOpenSpec(const WindowSpec* windowSpec);
void winClose();
void winCloseAll();
void scrShutdown();
void winSaveUnder(Window* w);
void winRestoreUnder(Window* w);

// --- Animations --------------------------------------------------------------------------------

void winExplode(Window* w);
void winImplode(Window* w);
void winZoom(int16_t fromColumn, int16_t fromRow, int16_t fromWidth, int16_t fromHeight,
             int16_t toColumn, int16_t toRow, int16_t toWidth, int16_t toHeight, AttrWord word);
