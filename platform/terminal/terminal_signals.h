// Signals while the viewer owns the terminal. Handlers only do what is safe in a handler:
// every signal whose default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, the
// user, timer and limit signals, the real-time signals) and the crashes (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL) write the saved restore sequence, put the terminal modes back and
// re-raise;
// SIGTSTP gives the terminal back before stopping and SIGCONT takes it again; SIGWINCH and
// SIGCONT set a flag and wake the key wait through a pipe. SIGPIPE is ignored.
#pragma once

#include <string>
#include <termios.h>

namespace terminal_signals {

struct Session {
    int inFd;
    int outFd;
    termios original;  // the modes the terminal had
    termios raw;       // the modes the viewer uses
    std::string enter;  // switches to the alternate screen
    std::string leave;  // resets colours, shows the cursor, leaves the alternate screen
};

// Takes the terminal: installs the handlers, sets the raw modes and writes `enter`.
// False when the session strings do not fit the handlers' fixed buffers.
bool begin(const Session& session);

// Gives the terminal back as it was found and removes the handlers. Also run at exit().
void end();

// A file descriptor that becomes readable when a signal wants the program's attention.
int wakeFd();

// What happened since the last call (bits below), and empties the wake pipe.
constexpr int kResized = 1;
constexpr int kContinued = 2;
int takeEvents();

}  // namespace terminal_signals
