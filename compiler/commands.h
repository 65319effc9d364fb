// The readmec command line: build, bundle, dump, check, view and web.
#pragma once

#include <ostream>

// Opens a file that carries a block in the viewer: helpPath is the file, argv as the viewer's
// main gets it. Returns the viewer's exit status.
using ViewRunner = int (*)(const char* helpPath, int argc, const char* const* argv);

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the input has errors, or a file cannot be read or written
constexpr int kExitUsage = 2;   // the command line is wrong

// Runs one readmec command line. `view` may be null when this build has no terminal viewer.
int readmecMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                ViewRunner view);

// The viewer that readmec runs `view` with, in this build, or null.
ViewRunner terminalViewRunner();
