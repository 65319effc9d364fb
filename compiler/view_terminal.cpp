// The view command's viewer: the whole program on the terminal machine, as readme runs it.
#include <unistd.h>

#include <cstdio>

#include "app/viewer.h"
#include "compiler/commands.h"
#include "platform/terminal/terminal_machine.h"

namespace {

int viewInTerminal(const char* helpPath, int argc, const char* const* argv) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("readmec: view: the viewer runs full-screen in a terminal; standard input "
                   "and standard output must both be a terminal.\n",
                   stderr);
        return kExitFailed;
    }
    TerminalMachine terminal;
    setMachine(&terminal);
    const int status = runViewer(helpPath, argc, argv);
    terminal.finish();
    setMachine(nullptr);
    return status & 0xFF;
}

}  // namespace

ViewRunner terminalViewRunner() { return viewInTerminal; }
