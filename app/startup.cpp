// Start-up: the command-line option, the title screen and the run of the root topic menu, and
// the templates and program-wide state of the application.
#include <cstring>
#include <string>

#include "helpdata/help_data.h"
#include "app/viewer.h"
#include "platform/machine.h"
#include "printer/printer.h"
#include "screen/screen.h"

namespace {

// The templates as the program starts; viewerReset copies them back, since the colour set-up
// of the topic menu changes the live ones in place.
constexpr WindowSpec kMenuWindowSpec{
    .column = 8, .row = 5, .width = 35, .height = 12,
    .flags = WIN_SHADOW | WIN_NO_ANIMATION | 0x07,
    .attr = 0x07, .fillChar = ' ', .frameStyle = FRAME_SINGLE};

constexpr PickMenu kTopicMenuTemplate{
    .items = nullptr, .formatItem = topicItemFormat, .onKey = topicItemAction,
    .column = 3, .row = 1, .width = 25, .pageRows = 10,
    .resultKey = 0, .resultItem = nullptr, .normalAttr = 0, .highlightAttr = 0};

constexpr WindowSpec kViewerWindowSpec{
    .column = 1, .row = 2, .width = 77, .height = 22,
    .flags = WIN_SHADOW | WIN_NO_ANIMATION | 0x07,
    .attr = 0x07, .fillChar = ' ', .frameStyle = FRAME_SINGLE};

constexpr TextView kTextViewTemplate{
    .source = nullptr, .column = 2, .row = 1, .width = 73, .height = 20,
    .textAttr = 0x07, .tabWidth = 4, .lines = {}, .current = nullptr, .lineBuffer = nullptr,
    .cursorRow = 0, .cursorColumn = 0, .displayWidth = 0, .leftColumn = 0, .displayMode = 0,
    .lineCount = 0};

// Yellow on blue: the title line when the header leaves its attribute at 0.
constexpr AttrWord kDefaultTitleAttr = 0x1E;
// Code page 437 light shade, the background of the title screen.
constexpr uint16_t kShadeChar = 176;
// The title screen always covers 80 x 25 cells, whatever the BIOS column count says.
constexpr int16_t kTitleScreenColumns = 80;
constexpr int16_t kTitleScreenRows = 25;

// Set from the command line: no title screen and no clearing at the end.
bool keepScreen = false;

// The first argument keeps the screen when its first character, after at most one '-' or '/',
// is s or S. Only ASCII is upper-cased here, not the national letters.
bool keepScreenOption(int argc, const char* const* argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return false;
    const char* arg = argv[1];
    if (*arg == '-' || *arg == '/') ++arg;
    char c = *arg;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c == 'S';
}

void paintTitleScreen() {
    scrClear();
    AttrWord titleAttr = kDefaultTitleAttr;
    if (monoMode) {
        titleAttr = screenReverseAttr;
    } else if (helpHeader.titleAttr != 0) {
        titleAttr = helpHeader.titleAttr;
    }
    winFillRows(0, 0, kTitleScreenColumns, kTitleScreenRows, screenWindowAttr, kShadeChar);
    winFill(1, 1, kTitleScreenColumns, ' ', titleAttr);

    // The header's title field may lack its terminating zero: never read past the field, and
    // keep at most the 61 characters a terminated field holds.
    char title[sizeof helpHeader.title];
    int length = helpTitleLength(helpHeader.title, sizeof helpHeader.title);
    if (length > static_cast<int>(sizeof title) - 1) length = sizeof title - 1;
    std::memcpy(title, helpHeader.title, static_cast<std::size_t>(length));
    title[length] = '\0';
    winPuts(1, 1, static_cast<AttrWord>(titleAttr | ATTR_CENTRE), title);
}

}  // namespace

WindowSpec menuWindowSpec = kMenuWindowSpec;
PickMenu topicMenuTemplate = kTopicMenuTemplate;
int16_t menuNesting = 0;
TopicRecord topicRecordBuffer = {};
WindowSpec viewerWindowSpec = kViewerWindowSpec;
TextView textViewTemplate = kTextViewTemplate;
const char viewerStatusText[] = "\x18\x19 PgUp/Dn: \x01P\x01=print";

// At most this many topic menus are open at once, the root included. Each sub-menu stands two
// columns right of and one row below its parent; by the sixteenth, a menu of ordinary size has
// been pushed against the screen's right or bottom edge, so deeper menus would only cover the
// same place again. The limit also bounds what the open levels hold (a save buffer, a copy of
// the menu's records and a few calls of stack each) when menus name each other in a cycle.
const int kMaxMenuDepth = 16;

void viewerReset() {
    menuWindowSpec = kMenuWindowSpec;
    topicMenuTemplate = kTopicMenuTemplate;
    menuNesting = 0;
    topicRecordBuffer = TopicRecord{};
    viewerWindowSpec = kViewerWindowSpec;
    textViewTemplate = kTextViewTemplate;
    keepScreen = false;
}

int helpDataFailure(const char* helpPath) {
    const HelpOpenStatus status = helpDataOpenStatus();
    const std::string path = helpPath != nullptr ? helpPath : "the program";
    std::string line;
    if (status.failure == HelpOpenFailure::CannotOpen) {
        line = "readme: cannot read " + path + ": " + std::strerror(status.error) + "\n";
    } else if (status.failure == HelpOpenFailure::ShortHeader) {
        line = "readme: the help data of " + path + " is cut short: " +
               std::to_string(status.blockBytes) + " bytes, less than its " +
               std::to_string(HELP_HEADER_SIZE) + "-byte header\n";
    }
    if (!line.empty()) machine().writeStderr(line);
    return 1;
}

int runViewer(const char* helpPath, int argc, const char* const* argv) {
    // Every run starts from a machine just switched on, so that the program can run several
    // times in one process (the compiler's view command, the tests).
    helpDataClose();
    scrReset();
    printerReset();
    viewerReset();

    keepScreen = keepScreenOption(argc, argv);

    // Without readable help data the program ends before it touches the screen, and fails.
    if (!helpDataOpen(helpPath)) {
        helpDataClose();
        return helpDataFailure(helpPath);
    }

    scrInit();
    if (!keepScreen) paintTitleScreen();

    topicMenu(0, " Topics ");

    const int closeResult = helpDataClose();
    if (keepScreen) return closeResult;
    scrShutdown();
    // A run that clears the screen at the end has no status of its own; it ends with 0.
    return 0;
}
