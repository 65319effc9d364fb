#include "platform/terminal/terminal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/terminal/tty_mode.h"

namespace terminal_signals {
namespace {

// Everything a handler touches is here, written before the handlers are installed.
constexpr std::size_t kSequenceMax = 512;
int gIn = -1;
int gOut = -1;
termios gOriginal;
termios gRaw;
char gEnter[kSequenceMax];
std::size_t gEnterLength = 0;
char gLeave[kSequenceMax];
std::size_t gLeaveLength = 0;
int gWake[2] = {-1, -1};
volatile sig_atomic_t gOwned = 0;   // begin() ran and end() has not
volatile sig_atomic_t gActive = 0;  // the terminal is in the viewer's modes right now
volatile sig_atomic_t gEvents = 0;

// Every signal whose default action ends the process, so that none of them leaves the terminal
// raw on the alternate screen. SIGXFSZ is not among them: it is ignored for the whole run (a
// print file past the size limit then fails as a write, which the printer error dialog shows).
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGSEGV, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGILL,  SIGUSR1,   SIGUSR2, SIGALRM,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGTRAP, SIGSYS,  SIGIO,
#ifdef SIGPWR
                                  SIGPWR,
#endif
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// The real-time signals end the process by default too; their range is only known at run time.
int realTimeFirst() { return SIGRTMIN; }
int realTimeLast() { return SIGRTMAX; }
struct sigaction gPrevious[NSIG];
bool gInstalled[NSIG];
bool gAtExitRegistered = false;

void wake(int event) {
    gEvents = gEvents | event;
    char byte = 0;
    if (gWake[1] >= 0) {
        [[maybe_unused]] ssize_t n = write(gWake[1], &byte, 1);  // a full pipe is awake anyway
    }
}

void leaveTerminal() {
    if (!gActive) return;
    gActive = 0;
    writeAll(gOut, gLeave, gLeaveLength);
    tcsetattr(gIn, TCSADRAIN, &gOriginal);
}

void enterTerminal() {
    tcsetattr(gIn, TCSADRAIN, &gRaw);
    writeAll(gOut, gEnter, gEnterLength);
    gActive = 1;
}

void onEnding(int sig, siginfo_t* info, void*) {
    int saved = errno;
    leaveTerminal();
    sigaction(sig, &gPrevious[sig], nullptr);
    // A real fault happens again when the handler returns, now under the previous handler
    // (the default, or a sanitizer's); any other signal is sent again, and arrives then.
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                 info != nullptr && info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved;
}

void onStop(int) {
    int saved = errno;
    leaveTerminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &ours, nullptr);
    if (gOwned && !gActive) {
        enterTerminal();  // not stopped after all (an orphaned process group), or continued
        wake(kContinued);
    }
    errno = saved;
}

void onContinue(int) {
    int saved = errno;
    // The shell may have set its own modes while the viewer was stopped: take the terminal
    // again and have the program draw everything at its next wait.
    if (gOwned) {
        enterTerminal();
        wake(kContinued);
    }
    errno = saved;
}

void onResize(int) {
    int saved = errno;
    wake(kResized);
    errno = saved;
}

void install(int sig, void (*handler)(int), void (*action)(int, siginfo_t*, void*)) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal the user chose to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGCONT) return;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    if (action != nullptr) {
        sa.sa_sigaction = action;
        sa.sa_flags = SA_SIGINFO;
    } else {
        sa.sa_handler = handler;
        sa.sa_flags = SA_RESTART;
    }
    if (sigaction(sig, &sa, &gPrevious[sig]) == 0) gInstalled[sig] = true;
}

}  // namespace

bool begin(const Session& s) {
    if (s.enter.size() > kSequenceMax || s.leave.size() > kSequenceMax) return false;
    gIn = s.inFd;
    gOut = s.outFd;
    gOriginal = s.original;
    gRaw = s.raw;
    std::memcpy(gEnter, s.enter.data(), s.enter.size());
    gEnterLength = s.enter.size();
    std::memcpy(gLeave, s.leave.data(), s.leave.size());
    gLeaveLength = s.leave.size();
    if (gWake[0] < 0 && pipe2(gWake, O_NONBLOCK | O_CLOEXEC) != 0) gWake[0] = gWake[1] = -1;
    gEvents = 0;

    std::signal(SIGPIPE, SIG_IGN);  // a printing command that goes away must not end the viewer
    for (int sig : kEndingSignals) install(sig, nullptr, onEnding);
    for (int sig = realTimeFirst(); sig <= realTimeLast() && sig < NSIG; ++sig) {
        install(sig, nullptr, onEnding);
    }
    install(SIGTSTP, onStop, nullptr);
    install(SIGCONT, onContinue, nullptr);
    install(SIGWINCH, onResize, nullptr);
    if (!gAtExitRegistered) {
        std::atexit(end);
        gAtExitRegistered = true;
    }
    gOwned = 1;
    enterTerminal();
    return true;
}

void end() {
    if (!gOwned) return;
    gOwned = 0;
    leaveTerminal();
    for (int sig : kEndingSignals) {
        if (gInstalled[sig]) sigaction(sig, &gPrevious[sig], nullptr);
        gInstalled[sig] = false;
    }
    for (int sig : kOtherSignals) {
        if (gInstalled[sig]) sigaction(sig, &gPrevious[sig], nullptr);
        gInstalled[sig] = false;
    }
    for (int sig = realTimeFirst(); sig <= realTimeLast() && sig < NSIG; ++sig) {
        if (gInstalled[sig]) sigaction(sig, &gPrevious[sig], nullptr);
        gInstalled[sig] = false;
    }
}

int wakeFd() { return gWake[0]; }

int takeEvents() {
    // With the signals held back, so that an event that arrives meanwhile is not lost.
    sigset_t hold, previous;
    sigemptyset(&hold);
    sigaddset(&hold, SIGWINCH);
    sigaddset(&hold, SIGCONT);
    sigaddset(&hold, SIGTSTP);
    sigprocmask(SIG_BLOCK, &hold, &previous);
    char buf[64];
    if (gWake[0] >= 0) {
        while (read(gWake[0], buf, sizeof buf) > 0) {
        }
    }
    int events = gEvents;
    gEvents = 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return events;
}

}  // namespace terminal_signals
