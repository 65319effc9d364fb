#include "widgets/pick_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/virtual_machine.h"

namespace {

// Items are 8-byte records "Item00" .. "Item99", copied into the list.
constexpr int16_t kItemSize = 8;

struct FormatCall {
    std::string item;
    uint16_t flags;
};

// What the callbacks saw and what the action answers; plain function pointers reach it here.
struct Script {
    std::vector<FormatCall> formats;
    std::vector<KeyCode> keys;
    std::vector<int16_t> rows;
    // The answer to each key, in order; once used up the action answers 0.
    std::vector<int16_t> answers;
    // When set, the action makes this item current (by its number) before answering.
    int moveTo = -1;
    // When set, the action appends this many items to the list.
    int append = 0;
    // When set, the action frees the list and leaves no current node.
    bool emptyList = false;
};
Script* script = nullptr;

std::string itemName(int i) {
    char name[kItemSize] = {};
    // Items are numbered 0 to 99, so two digits always fit.
    std::snprintf(name, sizeof name, "Item%02d", i % 100);
    return name;
}

const char* formatItem(StringList*, StringNode* node, uint16_t flags) {
    const char* text = static_cast<const char*>(node->data);
    script->formats.push_back({text, flags});
    return text;
}

StringNode* nodeAt(StringList* list, int index) {
    StringNode* node = list->first;
    for (int i = 0; i < index && node != nullptr; ++i) node = node->next;
    return node;
}

void appendItems(StringList* list, int from, int count) {
    for (int i = from; i < from + count; ++i) {
        std::string name = itemName(i);
        char record[kItemSize] = {};
        std::memcpy(record, name.c_str(), name.size());
        ASSERT_EQ(stringListAdd(list, record), 1);
    }
}

int16_t onKey(KeyCode key, int16_t row, PickMenu* menu, StringNode** currentNode) {
    script->keys.push_back(key);
    script->rows.push_back(row);
    if (script->moveTo >= 0) *currentNode = nodeAt(menu->items, script->moveTo);
    if (script->append > 0) appendItems(menu->items, menu->items->count, script->append);
    if (script->emptyList) {
        stringListFree(menu->items);
        *currentNode = nullptr;
    }
    if (script->answers.empty()) return 0;
    int16_t answer = script->answers.front();
    script->answers.erase(script->answers.begin());
    return answer;
}

class PickMenuTest : public ::testing::Test {
protected:
    static constexpr int kColumn = 3;  // 1-based screen column at root level
    static constexpr int kRow = 2;     // 1-based screen row of the first item row
    static constexpr int kWidth = 12;

    void SetUp() override {
        scrInit();
        script = &script_;
        stringListInit(&items_, kItemSize, SL_COPY, 0);
        // Junk under the menu, so that rows the menu blanks can be told from rows it skipped.
        for (int r = 0; r < 25; ++r) scrFillRun('#', 0x07, 0, static_cast<int16_t>(r), 80);
    }
    void TearDown() override {
        stringListFree(&items_);
        script = nullptr;
        scrReset();
    }

    PickMenu makeMenu(int count, int pageRows) {
        appendItems(&items_, 0, count);
        return PickMenu{&items_, formatItem, onKey, kColumn, kRow, kWidth,
                        static_cast<int16_t>(pageRows), 99, &script_, 0, 0};
    }
    void press(std::initializer_list<KeyCode> keys) {
        for (KeyCode k : keys) svm_.vm.pressKeyCode(k);
    }
    // The text of page row i (0-based) over the item area.
    std::string pageRow(int i) const {
        std::string text;
        for (int c = 0; c < kWidth; ++c) {
            text += static_cast<char>(svm_.vm.charAt(kColumn - 1 + c, kRow - 1 + i));
        }
        return text;
    }
    // Page rows drawn in the highlight attribute.
    std::vector<int> highlightedRows(const PickMenu& menu) const {
        std::vector<int> rows;
        for (int i = 0; i < menu.pageRows; ++i) {
            if (svm_.vm.attrAt(kColumn - 1, kRow - 1 + i) == menu.highlightAttr) rows.push_back(i);
        }
        return rows;
    }
    std::string chosen(const PickMenu& menu) const {
        return menu.resultItem == nullptr ? "" : static_cast<const char*>(menu.resultItem);
    }

    ScopedVirtualMachine svm_;
    Script script_;
    StringList items_{};
};

std::string padded(const std::string& s) { return s + std::string(12 - s.size(), ' '); }

TEST_F(PickMenuTest, ShortListBlanksRowsBelowAndMarksItsLastItem) {
    PickMenu menu = makeMenu(3, 5);
    press({KEY_ESC});
    pickMenuRun(&menu);

    EXPECT_EQ(pageRow(0), padded("Item00"));
    EXPECT_EQ(pageRow(2), padded("Item02"));
    EXPECT_EQ(pageRow(3), std::string(kWidth, ' '));
    EXPECT_EQ(pageRow(4), std::string(kWidth, ' '));
    // Outside the item area nothing was touched.
    EXPECT_EQ(svm_.vm.charAt(kColumn - 2, kRow - 1), '#');
    EXPECT_EQ(svm_.vm.charAt(kColumn - 1 + kWidth, kRow + 3), '#');

    ASSERT_EQ(script_.formats.size(), 4u);
    EXPECT_EQ(script_.formats[0].flags, PMF_FIRST_ROW);
    EXPECT_EQ(script_.formats[1].flags, 0);
    EXPECT_EQ(script_.formats[2].flags, PMF_LAST_ROW);  // last node, though not the last row
    EXPECT_EQ(script_.formats[3].item, "Item00");
    EXPECT_EQ(script_.formats[3].flags, PMF_SINGLE | PMF_HIGHLIGHT | PMF_FIRST_ROW);

    // Zero attributes take the standard ones, and the run stores them.
    EXPECT_EQ(menu.normalAttr, 0x07);
    EXPECT_EQ(menu.highlightAttr, 0x70);
    EXPECT_EQ(highlightedRows(menu), std::vector<int>{0});
    EXPECT_EQ(svm_.vm.attrAt(kColumn - 1, kRow), 0x07);
}

TEST_F(PickMenuTest, EscAndLineFeedEndTheRunWithoutTheAction) {
    {
        PickMenu menu = makeMenu(4, 3);
        press({KEY_DOWN, KEY_ESC});
        EXPECT_EQ(pickMenuRun(&menu), nullptr);
        EXPECT_EQ(menu.resultKey, 27);
        EXPECT_EQ(menu.resultItem, nullptr);
    }
    {
        PickMenu menu = makeMenu(0, 3);  // same list, four items
        press({KEY_DOWN, KEY_CTRL_ENTER});
        void* result = pickMenuRun(&menu);
        EXPECT_EQ(menu.resultKey, 13);
        EXPECT_EQ(menu.resultItem, items_.first->next->data);
        EXPECT_EQ(result, menu.resultItem);
    }
    EXPECT_TRUE(script_.keys.empty());
}

// Keys, then the chosen item, the item on the first page row and the highlighted row.
struct MoveCase {
    const char* name;
    int items;
    std::vector<KeyCode> keys;
    int chosen;
    int top;
    int row;
};

TEST_F(PickMenuTest, MovesScrollOnlyWhenTheBarLeavesThePage) {
    const std::vector<MoveCase> cases = {
        {"start", 30, {}, 0, 0, 0},
        {"up on the first item", 30, {KEY_UP, KEY_LEFT}, 0, 0, 0},
        {"pgup on the first item", 30, {KEY_PGUP}, 0, 0, 0},
        {"down within the page", 30, {KEY_DOWN, KEY_RIGHT, KEY_DOWN}, 3, 0, 3},
        {"down past the last row scrolls by one", 30, std::vector<KeyCode>(10, KEY_DOWN), 10, 1, 9},
        {"first pgdn stays on the page", 30, {KEY_PGDN}, 9, 0, 9},
        {"second pgdn scrolls", 30, {KEY_PGDN, KEY_PGDN}, 18, 9, 9},
        {"pgdn stops at the last item", 30, std::vector<KeyCode>(5, KEY_PGDN), 29, 20, 9},
        {"down on the last item", 30, {KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_DOWN}, 29, 20, 9},
        {"pgup back to the first row", 30, {KEY_PGDN, KEY_PGDN, KEY_PGUP}, 9, 9, 0},
        {"up past the first row scrolls", 30, {KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_UP}, 8, 8, 0},
        {"pgup from the middle scrolls", 30, {KEY_PGDN, KEY_PGDN, KEY_UP, KEY_PGUP}, 8, 8, 0},
        {"short list pgdn", 3, {KEY_PGDN}, 2, 0, 2},
        {"short list down at the end", 3, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 2, 0, 2},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        stringListFree(&items_);
        PickMenu menu = makeMenu(c.items, 10);
        for (KeyCode k : c.keys) svm_.vm.pressKeyCode(k);
        press({KEY_CTRL_ENTER});
        pickMenuRun(&menu);
        EXPECT_EQ(chosen(menu), itemName(c.chosen));
        EXPECT_EQ(pageRow(0), padded(itemName(c.top)));
        EXPECT_EQ(highlightedRows(menu), std::vector<int>{c.row}) << svm_.vm.screenText();
    }
}

TEST_F(PickMenuTest, MoveAtTheEndRedrawsTheItemOffAndOn) {
    PickMenu menu = makeMenu(2, 5);
    press({KEY_DOWN, KEY_DOWN, KEY_UP, KEY_ESC});
    pickMenuRun(&menu);
    // Page draw (2 items), then highlight on item 0; each move: off, on.
    std::vector<std::pair<std::string, uint16_t>> seen;
    for (const FormatCall& f : script_.formats) seen.emplace_back(f.item, f.flags);
    std::vector<std::pair<std::string, uint16_t>> expected = {
        {"Item00", 0x40}, {"Item01", 0x80}, {"Item00", 0x61},  // draw, highlight
        {"Item00", 0x01}, {"Item01", 0x21},                    // down
        {"Item01", 0x01}, {"Item01", 0x21},                    // down at the end: no scroll
        {"Item01", 0x01}, {"Item00", 0x61},                    // up onto row 0
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(PickMenuTest, PageDrawFlagsMarkFirstAndLastRows) {
    PickMenu menu = makeMenu(30, 4);
    press({KEY_DOWN, KEY_UP, KEY_ESC});
    pickMenuRun(&menu);
    std::vector<uint16_t> flags;
    for (const FormatCall& f : script_.formats) flags.push_back(f.flags);
    // Page of four rows; highlight on row 0; off row 0 (no first-row flag), on row 1; off row 1,
    // on row 0 again.
    EXPECT_EQ(flags, (std::vector<uint16_t>{0x40, 0, 0, 0x80, 0x61, 0x01, 0x21, 0x01, 0x61}));
}

TEST_F(PickMenuTest, ActionGetsEnterAndOtherKeysWithTheItemRow) {
    PickMenu menu = makeMenu(30, 10);
    press({KEY_DOWN, KEY_DOWN, KEY_ENTER, 'x', KEY_F1, KEY_ESC});
    pickMenuRun(&menu);
    EXPECT_EQ(script_.keys, (std::vector<KeyCode>{KEY_ENTER, 'x', KEY_F1}));
    EXPECT_EQ(script_.rows, (std::vector<int16_t>{kRow + 2, kRow + 2, kRow + 2}));
}

// The action's answer to one key, and what the run does next.
struct FollowUpCase {
    const char* name;
    KeyCode key;
    std::vector<int16_t> answers;
    int resultKey;
    int chosen;      // -1: none
    size_t actions;  // calls of the action
};

TEST_F(PickMenuTest, FollowUpKeysAreHandledAsIfTyped) {
    const std::vector<FollowUpCase> cases = {
        {"enter answered with 13 moves down", KEY_ENTER, {13}, 13, 3, 1},
        {"enter answered with 0 stays", KEY_ENTER, {0}, 13, 2, 1},
        {"enter answered with 1 stays", KEY_ENTER, {1}, 13, 2, 1},
        {"negative answer asks for nothing", 'x', {-5}, 13, 2, 1},
        {"27 ends the menu", 'x', {27}, 27, -1, 1},
        {"10 chooses the current item", 'x', {10}, 13, 2, 1},
        {"13 for another key is an enter", 'x', {13, 0}, 13, 2, 2},
        {"a move key", 'x', {static_cast<int16_t>(KEY_PGDN)}, 13, 11, 1},
    };
    for (const FollowUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        stringListFree(&items_);
        script_ = Script{};
        script_.answers = c.answers;
        PickMenu menu = makeMenu(30, 10);
        press({KEY_DOWN, KEY_DOWN, c.key});
        // A menu that goes on is ended by a line feed that chooses the current item.
        press({KEY_CTRL_ENTER});
        pickMenuRun(&menu);
        EXPECT_EQ(menu.resultKey, c.resultKey);
        EXPECT_EQ(chosen(menu), c.chosen < 0 ? "" : itemName(c.chosen));
        EXPECT_EQ(script_.keys.size(), c.actions);
        // An answer that ends the menu leaves the line feed unread.
        bool endsByAnswer = c.answers.front() == 27 || c.answers.front() == 10;
        EXPECT_EQ(svm_.vm.keysLeft(), endsByAnswer ? 1u : 0u);
        if (svm_.vm.keysLeft() != 0) getKey();
    }
}

TEST_F(PickMenuTest, PageIsRedrawnAfterTheAction) {
    PickMenu menu = makeMenu(30, 10);
    press({KEY_PGDN, KEY_PGDN, KEY_ENTER, KEY_ESC});
    pickMenuRun(&menu);
    // After the action: the page again from Item09, with the highlight on Item18.
    std::vector<std::pair<std::string, uint16_t>> tail;
    for (size_t i = script_.formats.size() - 11; i < script_.formats.size(); ++i) {
        tail.emplace_back(script_.formats[i].item, script_.formats[i].flags);
    }
    EXPECT_EQ(tail.front(), std::make_pair(std::string("Item09"), uint16_t{0x40}));
    EXPECT_EQ(tail[9], std::make_pair(std::string("Item18"), uint16_t{0x80}));
    EXPECT_EQ(tail.back(), std::make_pair(std::string("Item18"), uint16_t{0x21}));
}

// An action that makes another node current (and may change the list), and where the run goes
// on: the item on the first page row and the highlighted row.
struct CurrentCase {
    const char* name;
    std::vector<KeyCode> before;
    int moveTo;
    int append;
    int top;
    int row;
};

TEST_F(PickMenuTest, ActionCanMakeAnotherNodeCurrent) {
    const std::vector<CurrentCase> cases = {
        {"on the page: same page, bar moves", {KEY_DOWN, KEY_DOWN}, 7, 0, 0, 7},
        {"below the page: recentred on the same row", {KEY_DOWN, KEY_DOWN}, 25, 0, 23, 2},
        {"above the page: recentred", {KEY_PGDN, KEY_PGDN, KEY_UP}, 3, 0, 0, 3},
        {"list grew: recentred on the same row", {KEY_DOWN, KEY_DOWN}, 20, 5, 18, 2},
        {"list grew near the top: row moves up", std::vector<KeyCode>(5, KEY_DOWN), 1, 1, 0, 1},
        {"list grew, current kept", {KEY_DOWN, KEY_DOWN}, -1, 3, 0, 2},
    };
    for (const CurrentCase& c : cases) {
        SCOPED_TRACE(c.name);
        stringListFree(&items_);
        script_ = Script{};
        script_.moveTo = c.moveTo;
        script_.append = c.append;
        PickMenu menu = makeMenu(30, 10);
        for (KeyCode k : c.before) svm_.vm.pressKeyCode(k);
        press({'x', KEY_CTRL_ENTER});
        pickMenuRun(&menu);
        EXPECT_EQ(pageRow(0), padded(itemName(c.top)));
        EXPECT_EQ(highlightedRows(menu), std::vector<int>{c.row}) << svm_.vm.screenText();
        if (c.moveTo >= 0) {
            EXPECT_EQ(chosen(menu), itemName(c.moveTo));
        }
    }
}

TEST_F(PickMenuTest, ActionThatEmptiesTheListEndsTheMenu) {
    PickMenu menu = makeMenu(5, 10);
    script_.emptyList = true;
    press({KEY_DOWN, 'x'});
    EXPECT_EQ(pickMenuRun(&menu), nullptr);
    EXPECT_EQ(menu.resultKey, 27);
    EXPECT_EQ(menu.resultItem, nullptr);
}

TEST_F(PickMenuTest, EmptyListIsLeftAtOnce) {
    PickMenu menu = makeMenu(0, 10);
    EXPECT_EQ(pickMenuRun(&menu), nullptr);
    EXPECT_EQ(menu.resultKey, 27);
    EXPECT_EQ(svm_.vm.keyWaits(), 0);
}

}  // namespace
