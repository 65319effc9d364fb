// The help viewer application: start-up, topic menus, the topic viewer and section printing.
#pragma once

#include <cstdint>

#include "helpdata/help_data.h"
#include "screen/screen.h"
#include "widgets/pick_menu.h"
#include "widgets/text_view.h"

extern WindowSpec menuWindowSpec;
extern PickMenu topicMenuTemplate;
extern int16_t menuNesting;
extern TopicRecord topicRecordBuffer;
extern WindowSpec viewerWindowSpec;
extern TextView textViewTemplate;
extern const char viewerStatusText[];

// Most topic menus open at once, the root included; a sub-menu beyond it does not open.
extern const int kMaxMenuDepth;

void topicMenu(uint16_t menuId, const char* title);
const char* topicItemFormat(StringList* items, StringNode* node, uint16_t flags);
int16_t topicItemAction(KeyCode key, int16_t row, PickMenu* menu, StringNode** currentNode);
int topicView(TextView* view, const TopicRecord* record);
void printSection(TextView* view);

// The end of a program whose help data cannot be read (helpDataOpen returned 0): a missing block
// has been reported on standard output already; a file that cannot be read or a block cut
// inside its header gets one line on standard error. Returns the exit status, 1.
int helpDataFailure(const char* helpPath);

// Puts the application's templates and state back to their start values.
void viewerReset();

// The whole program on the current machine, as main runs it: argv as main gets it (argv[0] the
// program's name, argv[1] the option), the help data read from `helpPath` (the program's own
// executable, or any file that carries a block). Returns the exit status.
int runViewer(const char* helpPath, int argc, const char* const* argv);
