// The topic menu: the topics of one menu id as a pick-list in a framed pop-up window, with scroll
// marks, sub-menus and the topic viewer behind Enter.
#include <cstdio>
#include <cstring>

#include "helpdata/help_data.h"
#include "app/reader.h"
#include "app/viewer.h"
#include "list/string_list.h"
#include "platform/heap.h"
#include "screen/screen.h"
#include "widgets/pick_menu.h"

namespace {

constexpr uint8_t kUpMark = 0x1E;    // code page 437 triangle pointing up
constexpr uint8_t kDownMark = 0x1F;  // code page 437 triangle pointing down
// Every item is formatted into a field of this many characters before it is cut to the window.
constexpr int kItemField = 50;
// A menu of fewer topics than this shows all of them and is sized to them.
constexpr int kPageRows = 10;
// Largest title a record holds: the field is 60 bytes with a terminating zero.
constexpr int kTitleMax = static_cast<int>(sizeof(TopicRecord::title)) - 1;

char itemText[kItemField + 1];

// Colours for a colour display: written into the shared templates before every menu opens.
void colourSetUp() {
    if (!monoMode) {
        viewerWindowSpec.flags = static_cast<uint16_t>((viewerWindowSpec.flags & 0xFF00) | 0x1E);
        viewerWindowSpec.attr = 0x17;
        menuWindowSpec.flags = static_cast<uint16_t>((menuWindowSpec.flags & 0xFF00) | 0x7E);
        menuWindowSpec.attr = 0x71;
        topicMenuTemplate.normalAttr = 0x71;
        topicMenuTemplate.highlightAttr = 0x1E;
    }
    textViewTemplate.textAttr = viewerWindowSpec.attr;
}

// A scroll mark in the mark column, but only on a row that holds items: in a menu of one topic
// the second item row is the bottom frame line, and a blank there would cut the frame.
void writeScrollMark(int16_t y, bool show, uint8_t mark) {
    if (y < 1 || y > currentWindow->height - 2) return;
    const char text[2] = {static_cast<char>(show ? mark : ' '), '\0'};
    winPuts(2, y, show ? screenBrightAttr : screenNormalAttr, text);
}

}  // namespace

void topicMenu(uint16_t menuId, const char* title) {
    // The root menu starts a run of the program: no search of an earlier run carries over.
    if (menuNesting == 0) searchReset();
    StringList items;
    stringListInit(&items, TOPIC_RECORD_SIZE, SL_COPY, 0);

    // The records of this menu, in record order. The read stops at the first record that is not
    // in the file, so a count that promises more records than the block holds lists only the
    // records there are. A title without its terminating zero is cut at the field's last byte.
    int w = 0;
    for (int i = 0; i < topicCount; ++i) {
        if (!helpReadRecord(i, &topicRecordBuffer)) break;
        topicRecordBuffer.title[kTitleMax] = '\0';
        if (topicRecordBuffer.parentMenu != menuId) continue;
        const int length = static_cast<int>(std::strlen(topicRecordBuffer.title));
        if (length > w) w = length;
        stringListAdd(&items, &topicRecordBuffer);
    }
    const int titleLength = static_cast<int>(std::strlen(title));
    if (titleLength > w) w = titleLength + 2;

    if (items.count == 0) {
        stringListFree(&items);
        return;
    }

    colourSetUp();
    WindowSpec windowSpec = menuWindowSpec;
    PickMenu menu = topicMenuTemplate;
    menu.items = &items;
    menu.width = static_cast<int16_t>(w + 1);

    windowSpec.column = static_cast<uint8_t>(windowSpec.column + menuNesting);
    windowSpec.row = static_cast<uint8_t>(windowSpec.row + menuNesting / 2);
    windowSpec.width = static_cast<uint8_t>(w + 7);
    if (items.count < kPageRows) {
        windowSpec.height = static_cast<uint8_t>(items.count + 2);
        menu.pageRows = static_cast<int16_t>(items.count);
    }

    if (winOpenSpec(&windowSpec)) {
        winTitle(title);
        pickMenuRun(&menu);
        winClose();
    }
    stringListFree(&items);
}

const char* topicItemFormat(StringList* /*items*/, StringNode* node, uint16_t flags) {
    const auto* record = static_cast<const TopicRecord*>(node->data);
    if (flags & PMF_FIRST_ROW) writeScrollMark(2, node->prev != nullptr, kUpMark);
    if (flags & PMF_LAST_ROW) {
        writeScrollMark(static_cast<int16_t>(currentWindow->height - 2), node->next != nullptr,
                        kDownMark);
    }

    // "%-50.50s", with the title read no further than its field, zero or not.
    int length = helpTitleLength(record->title, kTitleMax);
    if (length > kItemField) length = kItemField;
    std::snprintf(itemText, sizeof itemText, "%-*.*s", kItemField, length, record->title);
    const int cut = currentWindow->width - 6;
    if (cut < kItemField) itemText[cut < 0 ? 0 : cut] = '\0';
    return itemText;
}

int16_t topicItemAction(KeyCode key, int16_t /*row*/, PickMenu* /*menu*/,
                        StringNode** currentNode) {
    if (key != KEY_ENTER) return readerMenuKey(key, currentNode);
    if (currentNode == nullptr || *currentNode == nullptr) return 0;
    const auto* record = static_cast<const TopicRecord*>((*currentNode)->data);

    if (record->subMenu != 0) {
        // menuNesting grows by 2 a level, so menuNesting / 2 + 1 menus are open now.
        if (menuNesting / 2 + 1 >= kMaxMenuDepth) return 0;
        char title[kTitleMax + 1];
        const int length = helpTitleLength(record->title, kTitleMax);
        std::memcpy(title, record->title, static_cast<std::size_t>(length));
        title[length] = '\0';
        menuNesting = static_cast<int16_t>(menuNesting + 2);
        topicMenu(record->subMenu, title);
        menuNesting = static_cast<int16_t>(menuNesting - 2);
        return 0;
    }

    auto* view = static_cast<TextView*>(heapAlloc(sizeof(TextView)));
    if (view == nullptr) return 0;
    *view = textViewTemplate;
    char* text = helpTextLoad(record);
    view->source = text;
    if (text != nullptr) {
        topicView(view, record);
        heapFree(text);
    }
    heapFree(view);
    return 0;
}
