// Finding text: the Find window, the search in the shown topic with its reverse match, and the
// search across every topic reachable from the root menu with its pick-list of results.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "app/reader.h"
#include "helpdata/help_data.h"
#include "list/string_list.h"
#include "platform/heap.h"
#include "screen/screen.h"
#include "widgets/pick_menu.h"

char searchText[SEARCH_TEXT_MAX + 1];
bool searchOnOpen = false;
const char searchNotFoundText[] = " Not found ";
const char searchWrappedText[] = " Search wrapped ";

namespace {

// The Find window: a text of SEARCH_TEXT_MAX characters and the cursor behind it fit its
// interior with a blank either side.
constexpr int16_t kFindWidth = SEARCH_TEXT_MAX + 6;
// Largest title a record holds: the field is 60 bytes with a terminating zero.
constexpr int kTitleMax = static_cast<int>(sizeof(TopicRecord::title)) - 1;
// The results list: as wide as the screen allows (76 columns and the shadow), an item of 70
// characters: the title in a field of at most kFoundTitleField characters, two blanks and the
// excerpt of the first match in the text.
constexpr int kFoundWindowWidth = 76;
constexpr int kFoundTitleField = 28;
constexpr int kExcerptMax = 60;
// An excerpt starts at most this many characters before its match.
constexpr int kExcerptLead = 12;
constexpr int kPageRows = 10;

// Each byte as the search compares it: the national upper-case (a byte of a string arrives
// widened from a signed 8-bit value, as the upper-case expects), and a tab as the blank it is
// shown as.
struct FoldTable {
    uint8_t upper[256];
    FoldTable() {
        for (int b = 0; b < 256; ++b) {
            const auto c = static_cast<int16_t>(b < 128 ? b : static_cast<int8_t>(b));
            upper[b] = static_cast<uint8_t>(toUpperNational(c));
        }
        upper[static_cast<uint8_t>('\t')] = ' ';
    }
};
const uint8_t* fold() {
    static const FoldTable table;
    return table.upper;
}

// The markup bytes the screen does not show: 0x01 and 0x02 alone, 0x03 with the byte after it.
// The number of bytes at `at` that take no cell, 0 for a shown byte.
int markupAt(const char* text, int n, int at) {
    const auto b = static_cast<uint8_t>(text[at]);
    if (b == 0x01 || b == 0x02) return 1;
    if (b == 0x03) return at + 1 < n ? 2 : 1;
    return 0;
}

// The first match starting at a shown byte at `from` or later; -1 when there is none.
int firstMatch(const char* text, int n, int from, const char* needle, int* length) {
    const uint8_t* f = fold();
    const uint8_t first = f[static_cast<uint8_t>(needle[0])];
    for (int i = 0; i < n;) {
        const int skip = markupAt(text, n, i);
        if (skip != 0) {
            i += skip;
            continue;
        }
        if (i >= from && f[static_cast<uint8_t>(text[i])] == first) {
            const int found = searchMatchAt(text, n, i, needle);
            if (found != 0) {
                *length = found;
                return i;
            }
        }
        ++i;
    }
    return -1;
}

// The last match starting at a shown byte before `before`; -1 when there is none.
int lastMatch(const char* text, int n, int before, const char* needle, int* length) {
    const uint8_t* f = fold();
    const uint8_t first = f[static_cast<uint8_t>(needle[0])];
    int last = -1;
    for (int i = 0; i < n && i < before;) {
        const int skip = markupAt(text, n, i);
        if (skip != 0) {
            i += skip;
            continue;
        }
        if (f[static_cast<uint8_t>(text[i])] == first) {
            const int found = searchMatchAt(text, n, i, needle);
            if (found != 0) {
                *length = found;
                last = i;
            }
        }
        ++i;
    }
    return last;
}

const char* lineText(StringNode* node) { return textLineOf(node)->text; }
int lineLength(StringNode* node) {
    const int length = textLineOf(node)->length;
    return length < 0 ? 0 : length;
}

// Foreground and background swapped, as the markup byte 0x02 swaps them.
uint8_t reversed(uint8_t a) {
    return static_cast<uint8_t>((a & 0x88) | ((a >> 4) & 0x07) | ((a & 0x07) << 4));
}

// The match shown in reverse: its line and place, while it is on the screen.
struct Highlight {
    TextView* view = nullptr;
    int at = 0;
    int length = 0;
};
Highlight highlight;

// Writes the match on the current row in reverse: its bytes again, from the cell where the
// display put its first character, with the attribute in force there reversed.
void paintMatch(TextView* view, int at, int length) {
    const char* line = view->lineBuffer;
    const void* nul = std::memchr(line, '\0', TEXT_LINE_BUFFER);
    const int n = nul == nullptr ? TEXT_LINE_BUFFER - 1 : static_cast<int>(static_cast<const char*>(nul) - line);
    if (at < view->leftColumn || at + length > n) return;
    // Walk the bytes the display wrote before the match, as the writer does: count the cells
    // and follow the attribute through the markup.
    const auto start = static_cast<uint8_t>(scrMapAttr(view->textAttr));
    uint8_t attr = start;
    int cell = 0;
    for (int i = view->leftColumn; i < at;) {
        const auto b = static_cast<uint8_t>(line[i]);
        if (b == 0x01) {
            attr ^= 0x08;
        } else if (b == 0x02) {
            attr = reversed(attr);
        } else if (b == 0x03) {
            const auto c = static_cast<uint8_t>(i + 1 < n ? line[i + 1] : 0);
            if (c >= 0x41) attr = static_cast<uint8_t>((attr & 0xF0) | static_cast<uint8_t>(c - 0x40));
            if (c == 0x40) attr = start;
            i += 2;
            continue;
        } else {
            ++cell;
        }
        ++i;
    }
    if (cell >= view->displayWidth) return;

    char text[TEXT_LINE_BUFFER];
    std::memcpy(text, line + at, static_cast<std::size_t>(length));
    text[length] = '\0';
    uint8_t shown = reversed(attr);
    if (shown == 0) shown = 0x70;  // black on black would hide the match
    const int16_t x = scrWhereX();
    const int16_t y = scrWhereY();
    // Its own background: the reversed attribute must not take the window's.
    winPutsWidth(static_cast<int16_t>(view->column + cell),
                 static_cast<int16_t>(view->row + view->cursorRow),
                 static_cast<AttrWord>(shown | ATTR_OWN_BACKGROUND), text,
                 static_cast<int16_t>(view->displayWidth - cell));
    scrGotoXY(x, y);
}

// Makes the match current and brings it into view: the page moves by whole pages of height - 1
// lines, as the page keys move it, until the match's line is on it; the text scrolls sideways
// so that the whole match shows.
void showMatch(TextView* view, StringNode* node, int at, int length) {
    const int32_t height = view->height > 0 ? view->height : 1;
    const int32_t step = height > 1 ? height - 1 : 1;
    const int32_t target = textLineOf(node)->lineNumber;
    int32_t top = textLineOf(view->current)->lineNumber - view->cursorRow;
    if (top < 1) top = 1;
    int32_t lastTop = view->lineCount - height + 1;
    if (lastTop < 1) lastTop = 1;
    if (target >= top + height) {
        top += (target - (top + height - 1) + step - 1) / step * step;
        if (top > lastTop) top = lastTop;
    } else if (target < top) {
        top -= (top - target + step - 1) / step * step;
        if (top < 1) top = 1;
    }

    const int n = lineLength(node);
    view->current = node;
    std::memcpy(view->lineBuffer, lineText(node), static_cast<std::size_t>(n));
    view->lineBuffer[n] = '\0';
    view->cursorRow = static_cast<int16_t>(target - top);
    view->cursorColumn = static_cast<int16_t>(at);
    // The display shows displayWidth cells from byte leftColumn, so at least that many bytes.
    const int end = at + length;
    if (end > view->leftColumn + view->displayWidth) {
        const int left = std::min(at, end - view->displayWidth);
        view->leftColumn = static_cast<uint8_t>(std::max(left, 0));
    }
    textViewShow(view, 2);

    highlight = Highlight{view, at, length};
    paintMatch(view, at, length);
}

// --- Across every topic --------------------------------------------------------------------

// One topic found: its record (first, so that the topic menu's callbacks take the node's data
// as the record) and an excerpt of its first match in the text (empty when only the title
// matched).
struct FoundTopic {
    TopicRecord record;
    char excerpt[kExcerptMax + 1];
};

// The few shown characters around a match: from up to kExcerptLead characters before it on its
// line, markup left out and control characters shown as blanks.
void makeExcerpt(const char* text, int n, int at, char* out) {
    int begin = at;
    for (int shown = 0; begin > 0 && text[begin - 1] != '\n' && shown < kExcerptLead;) {
        --begin;
        const auto b = static_cast<uint8_t>(text[begin]);
        if (b != 0x01 && b != 0x02 && b != 0x03) ++shown;
    }
    int length = 0;
    for (int i = begin; i < n && text[i] != '\n' && length < kExcerptMax;) {
        const int skip = markupAt(text, n, i);
        if (skip != 0) {
            i += skip;
            continue;
        }
        const auto b = static_cast<uint8_t>(text[i]);
        out[length++] = static_cast<char>(b < 0x20 ? ' ' : b);
        ++i;
    }
    out[length] = '\0';
}

// The menus the root menu leads to, directly or through sub-menus: a walk over the links from
// menu to sub-menu, in a queue rather than by recursion (the data decides how deep menus nest,
// and a sub-menu may lead back to a menu above it). Returns the number of records read.
int reachableMenus(std::vector<uint8_t>& reachable) {
    std::vector<std::pair<uint16_t, uint16_t>> links;  // (menu, sub-menu of one of its items)
    TopicRecord record;
    int count = 0;
    for (; count < topicCount; ++count) {
        if (!helpReadRecord(count, &record)) break;
        if (record.subMenu != 0) links.emplace_back(record.parentMenu, record.subMenu);
    }
    std::sort(links.begin(), links.end());

    reachable.assign(65536, 0);
    reachable[0] = 1;
    std::vector<uint16_t> queue{0};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const uint16_t menu = queue[q];
        auto link = std::lower_bound(links.begin(), links.end(), std::make_pair(menu, uint16_t{0}));
        for (; link != links.end() && link->first == menu; ++link) {
            if (reachable[link->second] != 0) continue;
            reachable[link->second] = 1;
            queue.push_back(link->second);
        }
    }
    return count;
}

// Every reachable topic whose title or text holds searchText, in record order. Each text is
// read once and freed before the next.
void collectFound(StringList* found) {
    std::vector<uint8_t> reachable;
    const int count = reachableMenus(reachable);
    FoundTopic item{};
    for (int i = 0; i < count; ++i) {
        if (!helpReadRecord(i, &item.record)) break;
        item.record.title[kTitleMax] = '\0';
        if (reachable[item.record.parentMenu] == 0) continue;
        int length = 0;
        const bool inTitle = firstMatch(item.record.title, helpTitleLength(item.record.title, kTitleMax),
                                        0, searchText, &length) >= 0;
        bool inText = false;
        item.excerpt[0] = '\0';
        if (item.record.subMenu == 0) {
            char* text = helpTextLoad(&item.record);
            if (text != nullptr) {
                const int n = static_cast<int>(std::strlen(text));
                const int at = firstMatch(text, n, 0, searchText, &length);
                if (at >= 0) {
                    inText = true;
                    makeExcerpt(text, n, at, item.excerpt);
                }
                heapFree(text);
            }
        }
        if (inTitle || inText) stringListAdd(found, &item);
    }
}

int foundTitleField = kFoundTitleField;
char foundText[2 * kFoundWindowWidth];

// A result's row: the title in its field, two blanks and the excerpt, padded to the item width.
const char* foundItemFormat(StringList* items, StringNode* node, uint16_t flags) {
    topicItemFormat(items, node, flags);  // the scroll marks, as a topic menu has them
    const auto* item = static_cast<const FoundTopic*>(node->data);
    const int itemWidth = std::max(currentWindow->width - 6, 0);
    const int titleLength = std::min(helpTitleLength(item->record.title, kTitleMax), foundTitleField);
    std::snprintf(foundText, sizeof foundText, "%-*.*s  %-*s", foundTitleField, titleLength,
                  item->record.title, kExcerptMax, item->excerpt);
    if (itemWidth < static_cast<int>(sizeof foundText)) foundText[itemWidth] = '\0';
    return foundText;
}

// Enter opens the topic (with the cursor on its first match) or the menu of a result; every
// other key does what it does in a topic menu.
int16_t foundItemAction(KeyCode key, int16_t row, PickMenu* menu, StringNode** currentNode) {
    if (key != KEY_ENTER || currentNode == nullptr || *currentNode == nullptr) {
        return topicItemAction(key, row, menu, currentNode);
    }
    const auto* item = static_cast<const FoundTopic*>((*currentNode)->data);
    searchOnOpen = item->record.subMenu == 0;
    topicItemAction(key, row, menu, currentNode);
    searchOnOpen = false;
    return 0;
}

// The results as a pop-up pick-list in the topic menu's style, one menu level further in.
void showFound(StringList* found) {
    foundTitleField = 0;
    for (const StringNode* n = found->first; n != nullptr; n = n->next) {
        const auto* item = static_cast<const FoundTopic*>(n->data);
        foundTitleField = std::max(foundTitleField, helpTitleLength(item->record.title, kTitleMax));
    }
    foundTitleField = std::min(foundTitleField, kFoundTitleField);

    WindowSpec windowSpec = menuWindowSpec;
    PickMenu menu = topicMenuTemplate;
    menu.items = found;
    menu.formatItem = foundItemFormat;
    menu.onKey = foundItemAction;
    menu.width = kFoundWindowWidth - 6;
    menuNesting = static_cast<int16_t>(menuNesting + 2);
    windowSpec.column = static_cast<uint8_t>(2 + menuNesting);
    windowSpec.row = static_cast<uint8_t>(3 + menuNesting / 2);
    windowSpec.width = kFoundWindowWidth;
    if (found->count < kPageRows) {
        windowSpec.height = static_cast<uint8_t>(found->count + 2);
        menu.pageRows = static_cast<int16_t>(found->count);
    }
    char title[40];
    std::snprintf(title, sizeof title, found->count == 1 ? " Found in %d topic " : " Found in %d topics ",
                  static_cast<int>(found->count));
    if (winOpenSpec(&windowSpec)) {
        winTitle(title);
        pickMenuRun(&menu);
        winClose();
    }
    menuNesting = static_cast<int16_t>(menuNesting - 2);
}

}  // namespace

int searchMatchAt(const char* text, int n, int at, const char* needle) {
    const uint8_t* f = fold();
    int i = at;
    for (const char* p = needle; *p != '\0'; ++p) {
        while (i < n && markupAt(text, n, i) != 0) i += markupAt(text, n, i);
        if (i >= n || f[static_cast<uint8_t>(text[i])] != f[static_cast<uint8_t>(*p)]) return 0;
        ++i;
    }
    return i - at;
}

void searchReset() {
    searchText[0] = '\0';
    searchOnOpen = false;
    highlight = Highlight{};
}

int searchPrompt() {
    if (!winOpen(1, 1, kFindWidth, 3, static_cast<uint16_t>(screenBrightAttr | WIN_CENTRED))) {
        return 0;
    }
    winTitle(" Find ");
    char typed[SEARCH_TEXT_MAX + 1] = "";
    int length = 0;
    int result = 0;
    for (;;) {
        winBlank(1, 1, static_cast<int16_t>(kFindWidth - 2));
        winPuts(2, 1, screenBrightAttr, typed);
        winGotoXY(static_cast<int16_t>(2 + length), 1);
        const KeyCode key = getKey();
        if (key == KEY_ESC) break;
        if (key == KEY_ENTER) {
            if (length > 0) {
                std::memcpy(searchText, typed, static_cast<std::size_t>(length) + 1);
                result = 1;
            }
            break;
        }
        if (key == KEY_BACKSPACE) {
            if (length > 0) typed[--length] = '\0';
        } else if (key >= 0x20 && key <= 0xFF && key != 0x7F && length < SEARCH_TEXT_MAX) {
            typed[length++] = static_cast<char>(key);
            typed[length] = '\0';
        }
    }
    winClose();
    return result;
}

int searchInView(TextView* view, int direction, bool fromCursor) {
    if (searchText[0] == '\0' || view->current == nullptr || view->lineBuffer == nullptr) {
        return SEARCH_NOT_FOUND;
    }
    StringNode* const start = view->current;
    StringNode* node = start;
    bool wrapped = false;
    int length = 0;
    int at;
    if (direction > 0) {
        const int from = fromCursor ? view->cursorColumn : view->cursorColumn + 1;
        at = firstMatch(lineText(node), lineLength(node), from, searchText, &length);
        while (at < 0) {
            node = node->next;
            if (node == nullptr) {
                node = view->lines.first;
                wrapped = true;
            }
            at = firstMatch(lineText(node), lineLength(node), 0, searchText, &length);
            if (node == start) break;  // the whole text has been searched
        }
    } else {
        at = lastMatch(lineText(node), lineLength(node), view->cursorColumn, searchText, &length);
        while (at < 0) {
            node = node->prev;
            if (node == nullptr) {
                node = view->lines.last;
                wrapped = true;
            }
            at = lastMatch(lineText(node), lineLength(node), TEXT_LINE_BUFFER, searchText, &length);
            if (node == start) break;
        }
    }
    if (at < 0) return SEARCH_NOT_FOUND;
    showMatch(view, node, at, length);
    return wrapped ? SEARCH_WRAPPED : SEARCH_FOUND;
}

void searchHighlightOff(TextView* view) {
    if (highlight.view != view || view == nullptr) return;
    highlight = Highlight{};
    textViewShow(view, 1);
}

int16_t searchAllTopics() {
    // The results list is one menu level more.
    if (menuNesting / 2 + 1 >= kMaxMenuDepth) return 0;
    if (!searchPrompt()) return 0;
    StringList found;
    stringListInit(&found, static_cast<int16_t>(sizeof(FoundTopic)), SL_COPY, 0);
    collectFound(&found);
    int16_t followUp = 0;
    if (found.count == 0) {
        // In the menu's bottom frame line until the next key, which then does what it does.
        winPuts(2, static_cast<int16_t>(currentWindow->height - 1), currentWindow->attr,
                searchNotFoundText);
        const KeyCode key = getKey();
        frameLineRestore(2, scrMarkupLength(searchNotFoundText));
        followUp = static_cast<int16_t>(key);
    } else {
        showFound(&found);
    }
    stringListFree(&found);
    return followUp;
}

void frameLineRestore(int16_t x, int16_t count) {
    const Window* w = currentWindow;
    if (w == nullptr || w->below == nullptr) return;
    int first = x;
    int last = x + count - 1;
    if (first < 1) first = 1;
    if (last > w->width - 2) last = w->width - 2;
    if (last < first) return;
    const FrameStyle& style = w->frameStyle != nullptr ? *w->frameStyle : frameStyles[0];
    scrFillRun(style.chars[5], scrMapAttr(w->flags), static_cast<int16_t>(w->left + first - 1),
               static_cast<int16_t>(w->top + w->height - 2), static_cast<int16_t>(last - first + 1));
}
