#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/viewer_scenario.h"

namespace {

using namespace scenario;

// The root menu's frame corner, 0-based (column 8, row 5 on the 1-based screen), the column of
// its scroll marks and the column where item text starts.
constexpr int kMenuColumn = 7;
constexpr int kMenuRow = 4;
constexpr int kMarkColumn = 9;
constexpr int kItemColumn = 10;
constexpr int kFirstItemRow = 5;
constexpr uint8_t kUpMark = 0x1E;
constexpr uint8_t kDownMark = 0x1F;

// Topics "Topic number 01" and on: 15 characters, so the menus are 22 columns wide.
HelpBlockSource numberedTopics(int count) {
    HelpBlockSource s;
    s.title = "Menus";
    for (int i = 1; i <= count; ++i) {
        std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        s.topics.push_back({"Topic number " + n, "Text of topic " + n + "\n"});
    }
    return s;
}

struct SizeCase {
    int topics;
    int height;
};

class MenuSize : public ViewerScenario, public ::testing::WithParamInterface<SizeCase> {};

// Menus of up to ten topics show all of them and no scroll marks; a menu of one topic is three
// rows high, and the up-mark's place is then its bottom frame line, which stays whole.
TEST_P(MenuSize, ShortMenusFitTheirTopicsAndShowNoMarks) {
    const SizeCase& c = GetParam();
    write(numberedTopics(c.topics));
    keys({KEY_ESC});
    run();

    const VirtualMachine& shown = wait(0);
    EXPECT_TRUE(frameAt(shown, kMenuColumn, kMenuRow, 22, c.height));
    EXPECT_EQ(cells(shown, kItemColumn, kFirstItemRow + c.topics - 1, 15),
              "Topic number " + std::string(c.topics < 10 ? "0" : "") + std::to_string(c.topics));
    for (int row = kFirstItemRow; row < kMenuRow + c.height - 1; ++row) {
        EXPECT_EQ(shown.charAt(kMarkColumn, row), ' ') << "row " << row;
    }
    EXPECT_EQ(shown.charAt(kMarkColumn, kMenuRow + c.height - 1), kHorizontal)
        << shown.screenText();
}

INSTANTIATE_TEST_SUITE_P(Counts, MenuSize,
                         ::testing::Values(SizeCase{1, 3}, SizeCase{3, 5}, SizeCase{10, 12}));

TEST_F(ViewerScenario, ALongMenuShowsMarksWhereTopicsLieBeyondThePage) {
    write(numberedTopics(12));
    // Down to the last row, one more scrolls by one topic, then PgDn runs to the end.
    repeat(KEY_DOWN, 10);
    keys({KEY_PGDN, KEY_ESC});
    run();

    struct Moment {
        std::size_t wait;
        bool up, down;
        const char* firstItem;
    };
    for (const Moment& m : {Moment{0, false, true, "Topic number 01"},
                            Moment{9, false, true, "Topic number 01"},
                            Moment{10, true, true, "Topic number 02"},
                            Moment{11, true, false, "Topic number 03"}}) {
        const VirtualMachine& shown = wait(m.wait);
        SCOPED_TRACE("before key " + std::to_string(m.wait) + "\n" + shown.screenText());
        EXPECT_TRUE(frameAt(shown, kMenuColumn, kMenuRow, 22, 12));
        EXPECT_EQ(cells(shown, kItemColumn, kFirstItemRow, 15), m.firstItem);
        EXPECT_EQ(shown.charAt(kMarkColumn, 6), m.up ? kUpMark : ' ');
        EXPECT_EQ(shown.charAt(kMarkColumn, 14), m.down ? kDownMark : ' ');
        if (m.up) {
            EXPECT_EQ(shown.attrAt(kMarkColumn, 6), 0x7F);
        }
        if (m.down) {
            EXPECT_EQ(shown.attrAt(kMarkColumn, 14), 0x7F);
        }
    }
}

struct WidthCase {
    const char* name;
    std::vector<std::string> titles;
    int width;      // of the window
    int itemWidth;  // the item area
    int barWidth;   // the highlighted text
    std::string firstItem;
};

class MenuWidth : public ViewerScenario, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(MenuWidth, FollowsTheLongestTitle) {
    const WidthCase& c = GetParam();
    HelpBlockSource s;
    s.title = "Widths";
    for (const std::string& t : c.titles) s.topics.push_back({t, "x\n"});
    write(s);
    keys({KEY_ESC});
    run();

    const VirtualMachine& shown = wait(0);
    EXPECT_TRUE(frameAt(shown, kMenuColumn, kMenuRow, c.width, 2 + static_cast<int>(c.titles.size())));
    EXPECT_EQ(cells(shown, kItemColumn, kFirstItemRow, c.itemWidth), c.firstItem);
    EXPECT_EQ(shown.attrAt(kItemColumn + c.barWidth - 1, kFirstItemRow), 0x1E);
    EXPECT_EQ(shown.attrAt(kItemColumn + c.barWidth, kFirstItemRow), 0x71);
}

const std::string k55 = "This title runs to fifty-five characters, well past 50!";

INSTANTIATE_TEST_SUITE_P(
    Titles, MenuWidth,
    ::testing::Values(
        // " Topics " is longer than every item: w = 8 + 2.
        WidthCase{"MenuTitleLongest", {"One", "Two", "Three"}, 17, 11, 11, "One        "},
        // Items are cut at 50 characters and padded to the item area of 56.
        WidthCase{"FiftyFiveCharacters", {k55, "Short"}, 62, 56, 50, k55.substr(0, 50) + "      "}),
    [](const auto& info) { return std::string(info.param.name); });

HelpBlockSource nestedMenus() {
    HelpBlockSource s;
    s.title = "Nested";
    s.topics = {{"Open sub", "", 0, 1},  {"Plain", "Plain text\n"}, {"Deeper", "", 1, 2},
                {"Other", "x\n", 1},     {"Leaf A", "A\n", 2},      {"Leaf B", "B\n", 2}};
    return s;
}

TEST_F(ViewerScenario, SubMenusStandToTheRightAndBelowAndCloseInReverse) {
    write(nestedMenus());
    keys({KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC});
    run();

    // Menu 1 two columns right of and one row below the root, menu 2 at column 12, row 7.
    // Widths: w + 7 with w the longer of the items and the title + 2.
    EXPECT_TRUE(frameAt(wait(1), kMenuColumn + 2, kMenuRow + 1, 17, 4));
    EXPECT_TRUE(frameAt(wait(2), kMenuColumn + 4, kMenuRow + 2, 13, 4));
    // The sub-menu's title is the topic's title as it stands.
    EXPECT_EQ(cells(wait(2), 13, 6, 8), "\xC4" "Deeper" "\xC4") << wait(2).screenText();
    EXPECT_EQ(cells(wait(2), 14, 7, 6), "Leaf A");
    EXPECT_EQ(wait(3).screenCells(), wait(1).screenCells());
    EXPECT_EQ(wait(4).screenCells(), wait(0).screenCells());
    EXPECT_EQ(menuNesting, 0);
}

struct ColourCase {
    const char* name;
    uint16_t equipment;
    uint8_t frame, interior, item, highlight, title, viewerFrame, viewerInterior;
};

class MenuColours : public ViewerScenario, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(MenuColours, FollowTheDisplay) {
    const ColourCase& c = GetParam();
    vm.setEquipmentWord(c.equipment);
    write(numberedTopics(3));
    keys({KEY_ENTER, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& menu = wait(0);
    EXPECT_EQ(menu.attrAt(kMenuColumn, kMenuRow), c.frame);
    EXPECT_EQ(menu.attrAt(kMenuColumn + 1, kFirstItemRow), c.interior);
    EXPECT_EQ(menu.attrAt(kItemColumn, kFirstItemRow), c.highlight);
    EXPECT_EQ(menu.attrAt(kItemColumn, kFirstItemRow + 1), c.item);
    // " Topics " centred in the top frame line of the 22-column window.
    EXPECT_EQ(cells(menu, 14, kMenuRow, 8), " Topics ");
    EXPECT_EQ(menu.attrAt(15, kMenuRow), c.title);

    // The viewer: "Text of topic 01" gives a window of 25 x 4 at column 30, row 11.
    const VirtualMachine& viewer = wait(1);
    ASSERT_TRUE(frameAt(viewer, 29, 10, 25, 4));
    EXPECT_EQ(viewer.attrAt(29, 10), c.viewerFrame);
    EXPECT_EQ(viewer.attrAt(30, 11), c.viewerInterior);
    EXPECT_EQ(viewer.attrAt(52, 11), c.viewerInterior);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, MenuColours,
    ::testing::Values(ColourCase{"Colour", 0x20, 0x7E, 0x71, 0x71, 0x1E, 0x7F, 0x1E, 0x17},
                      ColourCase{"Mono", 0x30, 0x07, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Blocks that lie -----------------------------------------------------------------------

TEST_F(ViewerScenario, ACountBeyondTheFileListsOnlyTheRecordsThere) {
    Bytes block = build(numberedTopics(2));
    put16(block, kTopicCountAt, 40);
    block.resize(recordAt(2));  // the file ends behind the second record
    writeBlock(block);
    keys({KEY_ESC});
    run();

    const VirtualMachine& shown = wait(0);
    EXPECT_TRUE(frameAt(shown, kMenuColumn, kMenuRow, 22, 4)) << "two items";
    EXPECT_EQ(cells(shown, kItemColumn, 6, 15), "Topic number 02");
}

TEST_F(ViewerScenario, TitlesWithoutTheirZeroAreCutAtTheFieldEnd) {
    HelpBlockSource s;
    s.title = "x";
    s.topics = {{"a", numberedText(12, 45)}, {"c", "", 0, 1}, {"Inside", "y\n", 1}};
    Bytes block = build(s);
    for (std::size_t i = 0; i < 62; ++i) block[kTitleAt + i] = 'B';
    for (std::size_t i = 0; i < 60; ++i) block[recordAt(0) + kRecordTitleField + i] = 'A';
    for (std::size_t i = 0; i < 60; ++i) block[recordAt(1) + kRecordTitleField + i] = 'C';
    writeBlock(block);
    keys({KEY_ENTER, KEY_ESC, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC});
    run();

    const VirtualMachine& menu = wait(0);
    EXPECT_EQ(countChar(menu, 0, 'B'), 61) << "the header title";
    // 59 characters of title make the menu 66 columns wide; items show 50 of them.
    EXPECT_TRUE(frameAt(menu, kMenuColumn, kMenuRow, 66, 4));
    EXPECT_EQ(cells(menu, kItemColumn, kFirstItemRow, 51), std::string(50, 'A') + " ");

    // The viewer's title is cut to its 49-column frame line, corners intact.
    const VirtualMachine& viewer = wait(1);
    EXPECT_TRUE(frameAt(viewer, 15, 5, 49, 15));
    EXPECT_EQ(cells(viewer, 16, 5, 47), " " + std::string(45, 'A') + " ") << viewer.screenText();

    // The sub-menu's frame shows the 59 characters.
    const VirtualMachine& sub = wait(4);
    EXPECT_EQ(countChar(sub, kMenuRow + 1, 'C'), 59) << sub.screenText();
}

TEST_F(ViewerScenario, TextsOutsideTheBlockDoNotOpen) {
    HelpBlockSource s;
    s.title = "Lies";
    s.topics = {{"Far offset", "abc\n"}, {"Too long", "abc\n"}, {"Past the end", "abc\n"}};
    Bytes block = build(s);
    put32(block, recordAt(0) + kTextOffsetField, 0xFFFFFF00);
    put32(block, recordAt(1) + kTextLengthField, 0xFFFF);
    put32(block, recordAt(2) + kTextLengthField, 5);  // one byte more than the block holds
    writeBlock(block);
    keys({KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_ESC});
    run();

    ASSERT_EQ(vm.waits.size(), 6u);
    for (std::size_t i : {0u, 2u, 4u}) {
        EXPECT_EQ(wait(i + 1).screenCells(), wait(i).screenCells()) << wait(i + 1).screenText();
    }
}

// A menu whose topic opens the menu itself: Enter goes deeper only up to the fixed depth.
TEST_F(ViewerScenario, MenusThatOpenThemselvesStopAtTheDepthLimit) {
    HelpBlockSource s;
    s.title = "Cycle";
    s.topics = {{"Loop", "", 0, 1}, {"Again", "", 1, 1}};
    write(s);
    repeat(KEY_ENTER, 3 * kMaxMenuDepth);
    vm.setOnNoKey(VirtualMachine::OnNoKey::Escape);
    EXPECT_EQ(run(), 0);

    const std::size_t deepest = static_cast<std::size_t>(kMaxMenuDepth - 1);
    EXPECT_NE(wait(deepest).screenCells(), wait(deepest - 1).screenCells()) << "a menu opened";
    for (std::size_t i = deepest + 1; i <= 3u * kMaxMenuDepth; ++i) {
        EXPECT_EQ(wait(i).screenCells(), wait(deepest).screenCells()) << "after Enter " << i;
    }
    EXPECT_EQ(menuNesting, 0);
    EXPECT_TRUE(screenIsBlank(vm));
}

TEST_F(ViewerScenario, NoMemoryForTheTopicLeavesTheMenuAsItWas) {
    write(numberedTopics(2));
    ASSERT_EQ(helpDataOpen(path.c_str()), 1);
    scrInit();
    TopicRecord record;
    ASSERT_TRUE(helpReadRecord(0, &record));
    StringNode node{nullptr, nullptr, &record};
    StringNode* current = &node;
    const std::vector<uint8_t> before = vm.screenCells();

    // The view record, then the text buffer, cannot be had.
    for (long allocations : {0L, 1L}) {
        heapFailAfter(allocations);
        EXPECT_EQ(topicItemAction(KEY_ENTER, 1, nullptr, &current), 0);
        heapFailAfter(-1);
        EXPECT_EQ(vm.keyWaits(), 0);
        EXPECT_EQ(vm.screenCells(), before);
        EXPECT_EQ(current, &node);
    }
}

}  // namespace
