#include "platform/terminal/terminal_machine.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <optional>
#include <unistd.h>

#include "platform/pc_keyboard_clock.h"
#include "platform/terminal/cell_flush.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/tty_mode.h"

namespace {

using Clock = std::chrono::steady_clock;


// How long the machine waits at the end of the run for print jobs to be taken, before it
// reports what could not be delivered; and how long it waits quietly before it says so.
constexpr std::chrono::milliseconds kPrintWait(10000);
constexpr std::chrono::milliseconds kQuietPrintWait(200);

// An animation pause never waits longer than this, whatever the calibration said.
constexpr uint64_t kMaxPauseNanos = 1000000000ULL;

// How long, at most, the machine waits after an Esc for the rest of an escape sequence.
constexpr int kDefaultEscDelayMs = 100;


}  // namespace

TerminalMachine::TerminalMachine(int inFd, int outFd)
    : in_(inFd),
      out_(outFd),
      colour_(kVideoMemoryBytes),
      mono_(kVideoMemoryBytes),
      startTime_(Clock::now()),
      startTicks_(pc::ticksSinceMidnight()) {
    // Output to a reader that went away (a printing command that ended, the missing-data
    // message on a closed pipe) fails as a write and never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    // A print file that reaches the file size limit fails as a write (EFBIG), which the printer
    // error dialog shows, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // A PC starts with a blank screen: spaces in light grey on black.
    for (std::size_t i = 0; i + 1 < kVideoMemoryBytes; i += 2) {
        colour_[i] = mono_[i] = ' ';
        colour_[i + 1] = mono_[i + 1] = 0x07;
    }
}

TerminalMachine::~TerminalMachine() { finish(); }

void TerminalMachine::start() {
    if (started_ || finished_) return;
    started_ = true;

    std::setlocale(LC_CTYPE, "");
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    utf8_ = utf8;
    caps_ = loadTerminalCaps(std::getenv("TERM"), nullptr);
    flush_ = std::make_unique<CellFlush>(caps_, utf8);
    decoder_ = KeyDecoder(utf8);
    if (const char* delay = std::getenv("ESCDELAY"); delay != nullptr && *delay != 0) {
        escDelayMs_ = std::clamp(std::atoi(delay), 0, 2000);
    } else {
        escDelayMs_ = kDefaultEscDelayMs;
    }
    int columns = CellFlush::kColumns, rows = CellFlush::kRows;
    terminalSize(out_, &columns, &rows);
    flush_->resize(columns, rows);

    terminal_signals::Session session;
    session.inFd = in_;
    session.outFd = out_;
    if (tcgetattr(in_, &session.original) != 0) return;  // no terminal: nothing to set or restore
    session.raw = rawModeFrom(session.original);
    session.enter = caps_.enterScreen;
    // Leaving: plain colours, a visible cursor, and the user's own screen back (or, where the
    // terminal has no alternate screen, a clean one).
    session.leave = caps_.resetAttrs + caps_.showCursor +
                    (caps_.exitScreen.empty() ? caps_.clearScreen : caps_.exitScreen);
    terminal_signals::begin(session);
}

void TerminalMachine::finish() {
    if (finished_) return;
    finished_ = true;
    if (started_) terminal_signals::end();
    // The print jobs are handed over after the terminal is back, so that a slow destination
    // does not keep the user looking at a dead screen; a wait that the user would notice is
    // announced, and what could not be delivered is reported below.
    for (PrinterOutput& printer : printers_) printer.endJob();
    waitPrintJobs(kQuietPrintWait);
    if (std::any_of(printers_.begin(), printers_.end(), [](const PrinterOutput& p) { return p.jobOpen(); })) {
        std::fprintf(stderr, "readme: waiting up to %d seconds for the printer to take the print job...\n",
                     static_cast<int>(kPrintWait.count() / 1000));
        std::fflush(stderr);
    }
    for (int port = 0; port < 3; ++port) {
        if (!printers_[static_cast<std::size_t>(port)].jobOpen()) continue;
        std::string why = printers_[static_cast<std::size_t>(port)].handOver(kPrintWait);
        if (!why.empty()) noteFailure(port, why);
    }
    for (const std::string& failure : printFailures_) {
        std::fprintf(stderr, "readme: %s\n", failure.c_str());
    }
}

std::span<uint8_t> TerminalMachine::videoMemory(uint16_t segment) {
    start();
    activeSegment_ = segment == kMonoSegment ? kMonoSegment : kColourSegment;
    return activeSegment_ == kMonoSegment ? std::span<uint8_t>(mono_) : std::span<uint8_t>(colour_);
}

uint32_t TerminalMachine::biosTicks() {
    // Counted from the time of day at start, on the monotonic clock, so that it never runs
    // backwards (a PC's count drops to 0 at midnight, which would stall a measuring loop).
    double elapsed = std::chrono::duration<double>(Clock::now() - startTime_).count();
    return startTicks_ + static_cast<uint32_t>(elapsed * pc::kTicksPerSecond);
}

uint8_t TerminalMachine::videoMode() {
    start();
    // A terminal without colours reports black-and-white text, so that the program maps its
    // colours for a monochrome display.
    bool colour = caps_.colours >= 8 && !caps_.setForeground.empty();
    return colour ? 3 : 2;
}

void TerminalMachine::setCursor(uint8_t column, uint8_t row) {
    cursor_.column = column;
    cursor_.row = row;
}

void TerminalMachine::takeSignalEvents() {
    int events = terminal_signals::takeEvents();
    if (events == 0 || !flush_) return;
    int columns = flush_->columns(), rows = flush_->rows();
    terminalSize(out_, &columns, &rows);
    flush_->resize(columns, rows);
    flush_->invalidate();
}

void TerminalMachine::flush() {
    if (!flush_ || finished_) return;
    const std::vector<uint8_t>& memory = activeSegment_ == kMonoSegment ? mono_ : colour_;
    ScreenFrame frame;
    frame.cells = std::span<const uint8_t>(memory.data(), 2 * CellFlush::kColumns * CellFlush::kRows);
    frame.cursorColumn = cursor_.column;
    frame.cursorRow = cursor_.row;
    frame.cursorVisible = (cursor_.shape & kCursorHidden) == 0;
    std::string bytes = flush_->frame(frame);
    if (!bytes.empty()) writeAll(out_, bytes);  // one write for the whole frame
}

void TerminalMachine::readInput(int timeoutMs) {
    std::vector<pollfd> fds = {{in_, POLLIN, 0}, {terminal_signals::wakeFd(), POLLIN, 0}};
    if (inputClosed_) fds[0].fd = -1;
    // Print jobs handed over in the background go on meanwhile.
    for (const PrinterOutput& printer : printers_) printer.pollFds(fds);
    // Waiting here uses no processor time: the process sleeps in poll() until a key, a
    // signal (resize, continue), the end of the Esc wait or something for a print job to do.
    int n = poll(fds.data(), static_cast<nfds_t>(fds.size()), printWaitMs(timeoutMs));
    if (n < 0) return;  // interrupted by a signal: the caller looks at the events
    // A closed or broken input ends up in read() below, which marks it closed, instead of
    // being polled again at once for ever.
    if (n == 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) {
        // Nothing from the terminal (the wait may have ended for a print job): a lone Esc whose
        // wait is over is a key of its own.
        if (decoder_.pending() && Clock::now() - heldSince_ >= std::chrono::milliseconds(escDelayMs_)) {
            std::vector<uint16_t> keys;
            decoder_.expire(keys);
            keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
        return;
    }
    char buf[4096];
    ssize_t got = read(in_, buf, sizeof buf);
    if (got > 0) {
        std::vector<uint16_t> keys;
        decoder_.feed(std::string_view(buf, static_cast<std::size_t>(got)), keys);
        keys_.insert(keys_.end(), keys.begin(), keys.end());
        if (decoder_.pending()) heldSince_ = Clock::now();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: every loop of the viewer ends on Esc, so it ends too.
        inputClosed_ = true;
    }
}

uint16_t TerminalMachine::readKey() {
    start();
    handOverPrintJobs();
    // Keys taken from the queue (typed ahead, which the error dialog throws away) are no
    // answer to anything; a key the program had to wait for is.
    const bool waited = keys_.empty();
    if (waited) ++keyWaits_;
    for (;;) {
        takeSignalEvents();
        pumpPrintJobs();
        flush();
        if (!keys_.empty()) {
            uint16_t key = keys_.front();
            keys_.pop_front();
            if (promptPort_ >= 0) {
                answerPrinterPrompt(key);  // the answer does nothing else
                continue;
            }
            if (flush_ && !flush_->note().empty()) {
                if (noteTakesKey_) {
                    flush_->setNote("");  // this key only takes the note away
                    continue;
                }
                if (waited) flush_->setNote("");  // the reason goes with the answer
            }
            return key;
        }
        if (inputClosed_) {
            if (promptPort_ >= 0) {
                answerPrinterPrompt(kBiosEsc);  // nobody can answer: the job is given up
                continue;
            }
            return kBiosEsc;
        }
        int timeout = -1;
        if (decoder_.pending()) {
            auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - heldSince_);
            timeout = std::max(0, escDelayMs_ - static_cast<int>(held.count()));
        }
        readInput(timeout);
    }
}

std::optional<uint16_t> TerminalMachine::peekKey() {
    start();
    if (keys_.empty() && !inputClosed_) {
        readInput(0);
        if (keys_.empty() && decoder_.pending() &&
            Clock::now() - heldSince_ >= std::chrono::milliseconds(escDelayMs_)) {
            std::vector<uint16_t> keys;
            decoder_.expire(keys);
            keys_.insert(keys_.end(), keys.begin(), keys.end());
        }
    }
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

void TerminalMachine::animationPause(uint32_t passes, uint32_t nanosPerPass) {
    start();
    takeSignalEvents();
    flush();
    uint64_t nanos = std::min<uint64_t>(static_cast<uint64_t>(passes) * nanosPerPass, kMaxPauseNanos);
    timespec left{static_cast<time_t>(nanos / 1000000000ULL), static_cast<long>(nanos % 1000000000ULL)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint8_t TerminalMachine::printChar(int port, uint8_t byte) {
    if (port < 0 || port > 2) return kStatusTimeOut;
    auto p = static_cast<std::size_t>(port);
    if (!printers_[p].receiving()) {
        char name[] = "README_LPT1";
        name[10] = static_cast<char>('1' + port);
        destinations_[p] = destinationFor(port, getEnv(name), utf8_);
    }
    uint8_t status = printers_[p].put(destinations_[p], byte);
    if ((status & kPrinterTimeOut) != 0) {
        noteFailure(port, printers_[p].lastFailure());
        failedAtWait_[p] = keyWaits_;
        // The program's dialog names only the condition; the reason shows on the bottom row
        // while it asks.
        char text[16];
        std::snprintf(text, sizeof text, " LPT%d: ", port + 1);
        showNote(text + printers_[p].lastFailure() + " ", false);
    }
    return status;
}

void TerminalMachine::showNote(const std::string& text, bool takesKey) {
    if (!flush_) return;
    flush_->setNote(text);
    noteTakesKey_ = takesKey;
}

void TerminalMachine::noteFailure(int port, const std::string& why) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "printing on LPT%d: ", port + 1);
    std::string line = prefix + why;
    // The dialog repeats the same failure on every retry; the report names it once.
    if (std::find(printFailures_.begin(), printFailures_.end(), line) == printFailures_.end() &&
        printFailures_.size() < 10) {
        printFailures_.push_back(line);
    }
}

void TerminalMachine::handOverPrintJobs() {
    for (int port = 0; port < 3; ++port) {
        auto p = static_cast<std::size_t>(port);
        if (!printers_[p].receiving()) continue;
        // A byte was refused and the error dialog waits for its answer: the job stays open, so
        // that a retry goes on with it, the bytes not yet taken included. After the answer
        // (the dialog cancelled the job), the next wait ends it.
        if (printers_[p].lastFailed() && failedAtWait_[p] == keyWaits_) continue;
        printers_[p].endJob();  // the rest goes out in the background while the user reads
    }
}

void TerminalMachine::pumpPrintJobs() {
    for (int port = 0; port < 3; ++port) {
        PrinterOutput& printer = printers_[static_cast<std::size_t>(port)];
        if (!printer.jobOpen()) continue;
        printer.pump();
        char text[48];
        if (std::string why = printer.takeLateFailure(); !why.empty()) {
            // The command refused the job only after it had taken every byte: nothing can be
            // sent again, so the machine says so over the bottom row until the next key, which
            // does nothing else. Keys typed ahead would take it away unseen.
            noteFailure(port, why);
            std::snprintf(text, sizeof text, " Printing on LPT%d failed: ", port + 1);
            showNote(text + why + " (press a key)", true);
            keys_.clear();
        }
        if (printer.needsAnswer() && promptPort_ < 0 && flush_) {
            // The job stalled or failed with bytes not taken: the user chooses, as in the
            // program's own dialog, to go on (any key) or to give the rest up (Esc).
            promptPort_ = port;
            prompt_.show(videoMemory(activeSegment_), port, printer.answerStatus());
            noteFailure(port, printer.lastFailure());
            std::snprintf(text, sizeof text, " LPT%d: ", port + 1);
            showNote(text + printer.lastFailure() + " ", false);
            keys_.clear();  // typed before the question: no answer to it
        }
    }
}

void TerminalMachine::answerPrinterPrompt(uint16_t key) {
    int port = promptPort_;
    promptPort_ = -1;
    prompt_.hide(videoMemory(activeSegment_));
    showNote("", true);
    PrinterOutput& printer = printers_[static_cast<std::size_t>(port)];
    if ((key & 0xFF) == 27) {
        noteFailure(port, printer.giveUp());
    } else {
        printer.retry();
    }
}

int TerminalMachine::printWaitMs(int timeoutMs) const {
    std::optional<Clock::time_point> look;
    for (const PrinterOutput& printer : printers_) {
        auto at = printer.nextLook();
        if (at && (!look || *at < *look)) look = at;
    }
    if (!look) return timeoutMs;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*look - Clock::now()).count() + 1;
    int printMs = static_cast<int>(std::clamp<long long>(ms, 0, 60000));
    return timeoutMs < 0 ? printMs : std::min(timeoutMs, printMs);
}

void TerminalMachine::waitPrintJobs(std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        std::vector<pollfd> fds;
        bool open = false;
        for (PrinterOutput& printer : printers_) {
            printer.pump();
            if (printer.needsAnswer()) continue;  // left to the hand-over, which reports it
            open = open || printer.jobOpen();
            printer.pollFds(fds);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!open || left <= 0) return;
        poll(fds.data(), static_cast<nfds_t>(fds.size()), printWaitMs(static_cast<int>(std::min<long long>(left, 20))));
    }
}

std::optional<std::string> TerminalMachine::getEnv(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void TerminalMachine::writeStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
