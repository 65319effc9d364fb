// The `readme` entry point: the viewer on its own executable's help data, in the terminal.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "helpdata/help_data.h"
#include "app/viewer.h"
#include "platform/terminal/terminal_machine.h"

namespace {

// The program's own executable, as the operating system knows it: argv[0] may be a bare name
// found on PATH, a relative path from elsewhere, or anything the caller chose.
std::string ownExecutable(const char* argv0) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
    return argv0 != nullptr ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = ownExecutable(argc > 0 ? argv[0] : nullptr);
    TerminalMachine terminal;
    setMachine(&terminal);

    // The help data is checked before the terminal is: without it the program says why and
    // fails without touching the screen.
    if (!helpDataOpen(self.c_str())) {
        helpDataClose();
        const int status = helpDataFailure(self.c_str());
        setMachine(nullptr);
        return status;
    }
    helpDataClose();

    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("readme: this viewer runs full-screen in a terminal; standard input and "
                   "standard output must both be a terminal.\n",
                   stderr);
        setMachine(nullptr);
        return 2;
    }

    int status = runViewer(self.c_str(), argc, argv);
    terminal.finish();
    setMachine(nullptr);
    return status & 0xFF;
}
