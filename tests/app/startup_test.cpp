/*
 * Exercises the viewer's startup and exit: the title screen and its colours on each kind of
 * display, the command-line option that skips it, failures to read the help data, and runs
 * repeated in one process. Each test writes a help block to the scenario's file, queues keys, runs
 * the program, and then checks the screen snapshots taken at each key wait (wait(n)) as well as
 * the final state of vm.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/app/viewer_scenario.h"

namespace {

using namespace scenario;

// Byte expected in every cell below the title line that the menu leaves free, each with attribute
// 0x07.
constexpr uint8_t kShade = 0xB0;
const char kTitle[] = "Sample Help";
// " Sample Help" centred on the 80-column top row starts at 0-based column (80 - 11) / 2 - 1.
constexpr int kTitleColumn = 33;

// Builds a two-topic block. titleAttr goes into the header: with the default 0 a colour display
// shows the title row in 0x1E, while a value such as 0x4F is shown as given.
HelpBlockSource sampleBlock(uint16_t titleAttr = 0) {
    HelpBlockSource s;
    s.title = kTitle;
    s.titleAttr = titleAttr;
    s.topics = {{"First topic", numberedText(3, 20)}, {"Second topic", "Short\n"}};
    return s;
}

struct TitleCase {
    const char* name;
    uint16_t headerAttr;
    uint16_t equipment;
    uint8_t videoMode;
    const char* mmmode;  // null: not set
    // Attribute expected across the whole top row, checked at columns 0, kTitleColumn and 79.
    uint8_t titleAttr;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleScreen : public ViewerScenario, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleScreen, ShowsTheTitleOverTheShadeAndClearsTheScreenAtTheEnd) {
    const TitleCase& c = GetParam();
    write(sampleBlock(c.headerAttr));
    vm.setEquipmentWord(c.equipment);
    vm.setVideoMode(c.videoMode);
    if (c.mmmode != nullptr) vm.setEnv("MMMODE", c.mmmode);
    // Esc is the only key, so wait(0) is the first menu with the title screen behind it, and
    // leaving that menu ends the run.
    keys({KEY_ESC});

    EXPECT_EQ(run(), 0);

    const VirtualMachine& shown = wait(0);
    EXPECT_EQ(cells(shown, kTitleColumn, 0, 11), kTitle) << shown.screenText();
    for (int column : {0, kTitleColumn, 79}) {
        EXPECT_EQ(shown.attrAt(column, 0), c.titleAttr) << "column " << column;
    }
    // The shade covers everything below the title line that the menu leaves free.
    for (auto [column, row] : {std::pair{0, 1}, {79, 1}, {0, 24}, {79, 24}}) {
        EXPECT_EQ(shown.charAt(column, row), kShade) << column << "," << row;
        EXPECT_EQ(shown.attrAt(column, row), 0x07) << column << "," << row;
    }
    // On exit the program blanks the screen and homes the cursor to column 0, row 0.
    EXPECT_TRUE(screenIsBlank(vm)) << vm.screenText();
    EXPECT_EQ(vm.cursorColumn(), 0);
    EXPECT_EQ(vm.cursorRow(), 0);
}

// The header colour applies only on a colour display. Equipment word 0x30 with mode 7, mode 2, or
// MMMODE "M" or "b" all give 0x70 over the header's 0x4F.
INSTANTIATE_TEST_SUITE_P(
    Displays, TitleScreen,
    ::testing::Values(TitleCase{"ColourDefault", 0, 0x20, 3, nullptr, 0x1E},
                      TitleCase{"ColourFromHeader", 0x4F, 0x20, 3, nullptr, 0x4F},
                      TitleCase{"MonoAdapter", 0x4F, 0x30, 7, nullptr, 0x70},
                      TitleCase{"BlackAndWhiteMode", 0x4F, 0x20, 2, nullptr, 0x70},
                      TitleCase{"MmmodeMono", 0x4F, 0x20, 3, "M", 0x70},
                      TitleCase{"MmmodeBlackAndWhite", 0x4F, 0x20, 3, "b", 0x70}),
    [](const auto& info) { return std::string(info.param.name); });

struct OptionCase {
    const char* name;
    std::vector<const char*> args;
    // True when the run must show no title screen and must restore the screen and cursor it found.
    bool keepsScreen;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ViewerScenario, public ::testing::WithParamInterface<OptionCase> {
protected:
    // Prepends the program name "readme" as argv[0] and runs the viewer on the scenario's file, so
    // args are the user's arguments only.
    int runWith(const std::vector<const char*>& args) {
        std::vector<const char*> argv{"readme"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runViewer(path.c_str(), static_cast<int>(argv.size()), argv.data());
    }
};

TEST_P(CommandLine, TheOptionLeavesTheScreenAsItWasFound) {
    const OptionCase& c = GetParam();
    write(sampleBlock());
    // The screen is painted before the run so that a restore can be checked. Under keepsScreen its
    // top row reads the alphabet and the cursor is expected back at column 5, row 7.
    paintPattern(vm);
    const std::vector<uint8_t> before = vm.screenCells();
    // Open a topic and leave it, then leave the menu.
    keys({KEY_ENTER, KEY_ESC, KEY_ESC});

    EXPECT_EQ(runWith(c.args), 0);

    // One key wait per queued key: the menu, the topic and the menu again.
    ASSERT_EQ(vm.waits.size(), 3u);
    if (c.keepsScreen) {
        EXPECT_EQ(cells(wait(0), 0, 0, 26), "abcdefghijklmnopqrstuvwxyz") << "no title screen";
        EXPECT_EQ(vm.screenCells(), before) << vm.screenText();
        EXPECT_EQ(vm.cursorColumn(), 5);
        EXPECT_EQ(vm.cursorRow(), 7);
    } else {
        EXPECT_EQ(cells(wait(0), kTitleColumn, 0, 11), kTitle);
        EXPECT_TRUE(screenIsBlank(vm)) << vm.screenText();
    }
}

// In these cases the screen is kept only for a sole first argument whose letter is s or S, bare or
// after one "-" or "/", and "/Silent" counts too. "--s", "-x", a lone "-" or "/", and "-s" in
// second place all show the title screen.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    ::testing::Values(OptionCase{"DashS", {"-s"}, true}, OptionCase{"SlashUpperS", {"/S"}, true},
                      OptionCase{"BareS", {"s"}, true}, OptionCase{"SlashSilent", {"/Silent"}, true},
                      OptionCase{"DashUpperS", {"-S"}, true},
                      OptionCase{"NoArgument", {}, false},
                      OptionCase{"SecondArgument", {"x", "-s"}, false},
                      OptionCase{"DoubleDash", {"--s"}, false},
                      OptionCase{"OtherLetter", {"-x"}, false},
                      OptionCase{"LoneDash", {"-"}, false},
                      OptionCase{"LoneSlash", {"/"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingDataCase {
    const char* name;
    int blockBytes;      // -1: no file at all
    const char* message; // on standard output
    const char* error;   // what the line on standard error says after the path, or ""
};
void PrintTo(const MissingDataCase& c, std::ostream* os) { *os << c.name; }

class MissingData : public ViewerScenario, public ::testing::WithParamInterface<MissingDataCase> {};

// Help data that cannot be read ends the program before it touches the screen, with status 1.
// A missing block is reported by its message on standard output alone; a file that cannot be
// read or a block cut inside its header by one line on standard error.
TEST_P(MissingData, EndsWithStatusOneWithoutTouchingTheScreen) {
    const MissingDataCase& c = GetParam();
    // A block of that many zero bytes. With -1 nothing is written, so the file is absent.
    if (c.blockBytes >= 0) writeBlock(Bytes(static_cast<std::size_t>(c.blockBytes), 0));
    paintPattern(vm);
    const std::vector<uint8_t> before = vm.screenCells();

    EXPECT_EQ(run(), 1);

    EXPECT_EQ(vm.standardOutput(), c.message);
    // An empty error means standard error must stay empty. Otherwise "PATH" in the expected text
    // is replaced by the real file path and prefixed with "readme: ".
    if (*c.error == '\0')
        EXPECT_EQ(vm.standardError(), "");
    else
        EXPECT_EQ(vm.standardError(), "readme: " + std::string(c.error).replace(
                                                       std::string(c.error).find("PATH"), 4, path));
    EXPECT_EQ(vm.screenCells(), before);
    EXPECT_EQ(vm.keyWaits(), 0);
    // Every failure path must close the help file before returning 1.
    EXPECT_EQ(helpFile, nullptr) << "the help file is left open";
}

// Blocks of 0 and 15 bytes count as no data at all. From 16 up to 125 bytes the block is
// recognised but cut inside its 126-byte header.
INSTANTIATE_TEST_SUITE_P(
    Files, MissingData,
    ::testing::Values(
        MissingDataCase{"NoBlock", 0, "Readme error: no attached data.\n", ""},
        MissingDataCase{"FifteenBytes", 15, "Readme error: no attached data.\n", ""},
        MissingDataCase{"SixteenBytes", 16, "",
                        "the help data of PATH is cut short: 16 bytes, less than its 126-byte "
                        "header\n"},
        MissingDataCase{"HeaderCutShort", 125, "",
                        "the help data of PATH is cut short: 125 bytes, less than its 126-byte "
                        "header\n"},
        MissingDataCase{"NoFile", -1, "", "cannot read PATH: No such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that may be run but not read (mode 0711 for another user) cannot open its data.
TEST_F(ViewerScenario, UnreadableDataFailsWithItsCause) {
    // Root ignores read permission, so the open would succeed and the test would say nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write(sampleBlock());
    // Mode 0311 removes read permission for the owner running the test, so opening fails with
    // EACCES.
    ASSERT_EQ(chmod(path.c_str(), 0311), 0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(vm.standardOutput(), "");
    EXPECT_EQ(vm.standardError(), "readme: cannot read " + path + ": Permission denied\n");
    EXPECT_EQ(vm.keyWaits(), 0);
}

TEST_F(ViewerScenario, WithoutRootTopicsTheTitleScreenAppearsAndIsClearedAtOnce) {
    HelpBlockSource s = sampleBlock();
    // Parent menu 3 takes every topic out of the root menu, so the menu is empty and the run never
    // waits for a key.
    for (auto& topic : s.topics) topic.parentMenu = 3;
    write(s);
    // With no key wait to snapshot, cursor-move snapshots in vm.moves are the only way to see the
    // title screen before it is cleared.
    vm.recordCursorMoves = true;

    EXPECT_EQ(run(), 0);

    EXPECT_EQ(vm.keyWaits(), 0);
    bool titleShown = false;
    for (const VirtualMachine& moment : vm.moves) {
        titleShown = titleShown || (cells(moment, kTitleColumn, 0, 11) == kTitle &&
                                    moment.charAt(0, 24) == kShade);
    }
    EXPECT_TRUE(titleShown);
    EXPECT_TRUE(screenIsBlank(vm)) << vm.screenText();
}

TEST_F(ViewerScenario, ANegativeTopicCountListsNothing) {
    Bytes block = build(sampleBlock());
    // 0x8000 read as a signed 16-bit count is negative; the run must list no topics instead of
    // looping over a huge count.
    put16(block, kTopicCountAt, 0x8000);
    writeBlock(block);
    paintPattern(vm);
    const std::vector<uint8_t> before = vm.screenCells();

    // "-s" keeps the screen, so an unchanged screen and zero key waits show that nothing was
    // drawn.
    EXPECT_EQ(run({"-s"}), 0);

    EXPECT_EQ(vm.keyWaits(), 0);
    EXPECT_EQ(vm.screenCells(), before);
}

// A second run in the same process starts from the program's start values: the colours the
// first (colour) run wrote into the templates do not reach a run on a monochrome display.
TEST_F(ViewerScenario, EachRunStartsAfresh) {
    write(sampleBlock());
    keys({KEY_ESC});
    ASSERT_EQ(run(), 0);
    // The colour menu frame at column 7, row 4 is 0x7E.
    EXPECT_EQ(wait(0).attrAt(7, 4), 0x7E);

    // Equipment word 0x30 makes the second run monochrome. Its frame must be 0x07 and its title
    // row 0x70, not the colours left from the first run.
    vm.setEquipmentWord(0x30);
    keys({KEY_ESC});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(vm.waits.size(), 2u);
    EXPECT_EQ(wait(1).attrAt(7, 4), 0x07) << "menu frame in mono";
    EXPECT_EQ(wait(1).attrAt(kTitleColumn, 0), 0x70);
    EXPECT_TRUE(screenIsBlank(vm));
}

}  // namespace
