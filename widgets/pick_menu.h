// The pick-list menu: the items of a StringList as rows of the current window with a moving
// highlight bar, an item formatter and an action callback.
#pragma once

#include <cstdint>

#include "keyboard/keyboard.h"
#include "list/string_list.h"
#include "screen/screen.h"

// Formatter flag bits.
constexpr uint16_t PMF_SINGLE = 0x01;
constexpr uint16_t PMF_HIGHLIGHT = 0x20;
constexpr uint16_t PMF_FIRST_ROW = 0x40;
constexpr uint16_t PMF_LAST_ROW = 0x80;

struct PickMenu;

// Returns the text of an item's row (inline markup allowed), valid until its next call.
using PickMenuFormatter = const char* (*)(StringList* items, StringNode* node, uint16_t flags);
// Receives Enter and every key the menu does not handle; may change the current node through
// `currentNode`. A result of 2 or more is a follow-up key handled next as if typed.
using PickMenuAction = int16_t (*)(KeyCode key, int16_t row, PickMenu* menu,
                                   StringNode** currentNode);

struct PickMenu {
    StringList* items;
    PickMenuFormatter formatItem;
    PickMenuAction onKey;
    int16_t column;  // 1-based window column of every item row
    int16_t row;     // window row of the first item row
    int16_t width;
    int16_t pageRows;
    int16_t resultKey;  // 13 an item was chosen, 27 the menu was left
    void* resultItem;   // the chosen node's data
    TextAttr normalAttr;
    TextAttr highlightAttr;
};

void pickMenuDrawPage(PickMenu* menu, StringNode* first);
void* pickMenuRun(PickMenu* menu);
