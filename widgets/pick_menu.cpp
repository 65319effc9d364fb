#include "widgets/pick_menu.h"

namespace {

// The keys that move the bar: by one item, or by a page of pageRows - 1 items.
struct MoveKey {
    KeyCode key;
    int kind;  // -1 / +1 one item, -2 / +2 one page
};
constexpr MoveKey kMoveKeys[] = {
    {KEY_UP, -1},   {KEY_LEFT, -1}, {KEY_DOWN, +1},
    {KEY_RIGHT, +1}, {KEY_PGUP, -2}, {KEY_PGDN, +2},
};

// True for a moving key, with its signed step count in `steps`.
bool moveSteps(const PickMenu* menu, KeyCode key, int& steps) {
    for (const MoveKey& m : kMoveKeys) {
        if (m.key != key) continue;
        if (m.kind == -2) {
            steps = 1 - menu->pageRows;
        } else if (m.kind == +2) {
            steps = menu->pageRows - 1;
        } else {
            steps = m.kind;
        }
        return true;
    }
    return false;
}

// The state of one run: the highlighted node and the page row it stands on.
struct Run {
    PickMenu* menu;
    StringNode* current;
    int row;
};

void writeItem(const PickMenu* menu, StringNode* node, int pageRow, TextAttr attr,
               uint16_t flags) {
    const char* text = menu->formatItem(menu->items, node, flags);
    if (text == nullptr) return;
    winPutsWidth(menu->column, static_cast<int16_t>(menu->row + pageRow), attr, text,
                 static_cast<int16_t>(menu->column + menu->width));
}

void drawHighlight(Run& run) {
    uint16_t flags = PMF_SINGLE | PMF_HIGHLIGHT;
    if (run.row == 0) flags |= PMF_FIRST_ROW;
    writeItem(run.menu, run.current, run.row, run.menu->highlightAttr, flags);
}

// Draws the page so that the current node keeps its row, or moves up when the list has too few
// items above it.
void redrawAroundCurrent(Run& run) {
    StringNode* top = run.current;
    int steps = run.row;
    for (int i = 0; i < steps; ++i) {
        if (top->prev != nullptr) {
            top = top->prev;
        } else {
            --run.row;
        }
    }
    pickMenuDrawPage(run.menu, top);
}

// After the action callback: the page is drawn again from the node that stood on its first row,
// unless the list changed or the current node left the page.
void redrawAfterAction(Run& run, StringNode* oldCurrent, int32_t oldCount) {
    PickMenu* menu = run.menu;
    if (menu->items->count != oldCount) {
        redrawAroundCurrent(run);
        return;
    }
    StringNode* top = oldCurrent;
    for (int i = 0; i < run.row; ++i) {
        if (top->prev == nullptr) {
            redrawAroundCurrent(run);
            return;
        }
        top = top->prev;
    }
    StringNode* node = top;
    for (int i = 0; i < menu->pageRows; ++i) {
        if (node == run.current) {
            pickMenuDrawPage(menu, top);
            run.row = i;
            return;
        }
        if (node->next != nullptr) node = node->next;
    }
    redrawAroundCurrent(run);
}

void move(Run& run, int steps) {
    PickMenu* menu = run.menu;
    StringNode* previous = run.current;
    int previousRow = run.row;
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
        StringNode* next = steps < 0 ? run.current->prev : run.current->next;
        if (next == nullptr) continue;
        run.current = next;
        run.row += steps < 0 ? -1 : 1;
    }
    if (run.row >= menu->pageRows) {
        StringNode* top = run.current;
        int above = 0;
        while (above < menu->pageRows - 1 && top->prev != nullptr) {
            top = top->prev;
            ++above;
        }
        pickMenuDrawPage(menu, top);
        run.row = above;
    } else if (run.row < 0) {
        pickMenuDrawPage(menu, run.current);
        run.row = 0;
    } else {
        writeItem(menu, previous, previousRow, menu->normalAttr, PMF_SINGLE);
    }
}

}  // namespace

void pickMenuDrawPage(PickMenu* menu, StringNode* first) {
    StringNode* node = first;
    for (int i = 0; i < menu->pageRows; ++i) {
        winBlank(menu->column, static_cast<int16_t>(menu->row + i), menu->width);
        if (node == nullptr) continue;
        uint16_t flags = 0;
        if (node->next == nullptr || i == menu->pageRows - 1) flags |= PMF_LAST_ROW;
        if (i == 0) flags |= PMF_FIRST_ROW;
        writeItem(menu, node, i, menu->normalAttr, flags);
        node = node->next;
    }
}

void* pickMenuRun(PickMenu* menu) {
    menu->resultKey = 0;
    menu->resultItem = nullptr;
    if (menu->normalAttr == 0) menu->normalAttr = static_cast<TextAttr>(screenNormalAttr);
    if (menu->highlightAttr == 0) menu->highlightAttr = static_cast<TextAttr>(screenReverseAttr);

    // A menu without items has nothing to highlight: it is left at once.
    if (menu->items == nullptr || menu->items->first == nullptr) {
        menu->resultKey = KEY_ESC;
        return nullptr;
    }

    Run run{menu, menu->items->first, 0};
    pickMenuDrawPage(menu, run.current);
    int16_t pending = 0;

    for (;;) {
        drawHighlight(run);

        KeyCode key;
        if (pending >= 2) {
            key = static_cast<KeyCode>(pending);
        } else {
            key = getKey();
        }
        pending = 0;

        if (key == KEY_CTRL_ENTER) {
            menu->resultKey = KEY_ENTER;
            menu->resultItem = run.current->data;
            return menu->resultItem;
        }
        if (key == KEY_ESC) {
            menu->resultKey = KEY_ESC;
            menu->resultItem = nullptr;
            return nullptr;
        }

        int steps = 0;
        if (moveSteps(menu, key, steps)) {
            if (steps != 0) move(run, steps);
            continue;
        }

        StringNode* oldCurrent = run.current;
        int32_t oldCount = menu->items->count;
        int16_t answer = menu->onKey(key, static_cast<int16_t>(menu->row + run.row), menu,
                                     &run.current);
        pending = (key == KEY_ENTER && answer == KEY_ENTER) ? static_cast<int16_t>(KEY_DOWN)
                                                            : answer;
        // A callback that emptied the list or left no current node: the menu goes on from the
        // list's first node, or is left when there is none.
        if (run.current == nullptr) {
            run.current = menu->items->first;
            run.row = 0;
            oldCount = -1;
        }
        if (run.current == nullptr) {
            menu->resultKey = KEY_ESC;
            menu->resultItem = nullptr;
            return nullptr;
        }
        redrawAfterAction(run, oldCurrent, oldCount);
    }
}
