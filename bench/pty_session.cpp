/*
 * Runs one program in a pseudo-terminal and measures it. Session::run drives everything in a fixed
 * order: start forks the program, then readSome waits for the ready text, then playKey plays each
 * step's keys, then pump watches the idle period, then memory is read from /proc, then the quit
 * keys are sent and finish reaps the program. Every read goes through readSome, which feeds the
 * VtScreen, counts bytes in total_ and stamps lastByte_. The other methods judge "quiet" and
 * timings from those two. Once a read or write fails, the sticky gone_ flag makes every later read
 * return at once.
 */
#include "bench/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from a to b as a double; negative if b comes first.
double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct KeyEntry {
    const char* name;
    const char* bytes;
};

// Keys whose bytes do not depend on the cursor-key mode.
constexpr KeyEntry kFixedKeys[] = {
    {"pgup", "\x1b[5~"},        {"pgdn", "\x1b[6~"},        {"ins", "\x1b[2~"},
    {"del", "\x1b[3~"},         {"ctrl-up", "\x1b[1;5A"},   {"ctrl-down", "\x1b[1;5B"},
    {"ctrl-right", "\x1b[1;5C"}, {"ctrl-left", "\x1b[1;5D"}, {"ctrl-home", "\x1b[1;5H"},
    {"ctrl-end", "\x1b[1;5F"},  {"ctrl-pgup", "\x1b[5;5~"}, {"ctrl-pgdn", "\x1b[6;5~"},
    {"f1", "\x1bOP"},           {"f2", "\x1bOQ"},           {"f3", "\x1bOR"},
    {"f4", "\x1bOS"},           {"f5", "\x1b[15~"},         {"f6", "\x1b[17~"},
    {"f7", "\x1b[18~"},         {"f8", "\x1b[19~"},         {"f9", "\x1b[20~"},
    {"f10", "\x1b[21~"},        {"f11", "\x1b[23~"},        {"f12", "\x1b[24~"},
    {"enter", "\r"},            {"esc", "\x1b"},            {"tab", "\t"},
    {"backspace", "\x7f"},      {"space", " "},
};

// Keys sent as CSI x normally and SS3 x in the cursor-key mode.
constexpr KeyEntry kCursorKeys[] = {
    {"up", "A"}, {"down", "B"}, {"right", "C"}, {"left", "D"}, {"home", "H"}, {"end", "F"},
};

// Scans /proc status lines for "field:". The ':' check keeps a longer name with the same prefix
// from matching. strtol skips the blanks and stops at " kB". Returns -1 when the file or the field
// is missing.
long readStatusKiB(const std::string& path, const char* field) {
    std::ifstream in(path);
    std::string line;
    std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    return -1;
}

// User plus system time of a process in seconds, from /proc/<pid>/stat (fields 14 and 15).
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' ends the command name, which may itself hold blanks or parentheses. close + 2
    // skips ") ", so the first word read is field 3, the state. For example, 250 ticks at 100
    // ticks a second gives 2.5 seconds.
    auto close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the command name: state is field 3, utime field 14, stime field 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory of each mapping (file, [heap], [stack], anonymous), summed per name.
std::string residentByMapping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> byName;
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A mapping header starts with a hex address and has its '-' early. The '-' test keeps
        // field lines such as "AnonHugePages:", whose 'A' is a hex digit, from being read as
        // headers.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
            // "start-end perms offset dev inode   name"
            std::istringstream f(line);
            std::string field;
            // Skips the range, permissions, offset, device and inode. The rest of the line is the
            // name, and all nameless mappings are summed together as "[anonymous]".
            for (int i = 0; i < 5; ++i) f >> field;
            std::getline(f, name);
            auto a = name.find_first_not_of(' ');
            name = a == std::string::npos ? "[anonymous]" : name.substr(a);
        } else if (line.compare(0, 4, "Rss:") == 0) {
            // Adds to the name of the latest header, so every mapping of one file lands in one
            // total.
            byName[name] += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [n, kib] : byName)
        if (kib > 0) sorted.push_back({kib, n});
    // Sorting through reverse iterators gives the largest KiB first; equal sizes fall in reverse
    // name order.
    std::sort(sorted.rbegin(), sorted.rend());
    std::string out;
    for (const auto& [kib, n] : sorted) out += std::to_string(kib) + " " + n + "\n";
    return out;
}

class Session {
public:
    // Keeps a reference to the options, so they must outlive the Session; runSession's local
    // Session does.
    explicit Session(const SessionOptions& o) : o_(o), screen_(o.columns, o.rows) {}

    SessionResult run();

private:
    bool start();
    // Reads what the program writes for `ms`. False when the program has gone.
    bool pump(int ms);
    // Waits up to timeoutMs for output and takes what is there, answering the program's
    // queries. False when the program has gone.
    bool readSome(int timeoutMs);
    // Sends one key and waits for its response; returns its bytes and time to the last byte.
    bool playKey(const std::string& name, long* bytes, double* ms);
    // Waits for the program to end (after the quit keys) or, with killNow, ends it at once;
    // collects its exit status and resource use.
    void finish(bool killNow = false);

    const SessionOptions& o_;
    VtScreen screen_;
    SessionResult r_;
    // The master side of the terminal, made non-blocking once the fork succeeds.
    int master_ = -1;
    pid_t pid_ = -1;
    // Set when a read ends with an error or end of file, or a write fails; it is never cleared.
    bool gone_ = false;
    long total_ = 0;
    // When the latest bytes arrived; the startup and key times end here.
    Clock::time_point lastByte_;
    std::string* capture_ = nullptr;  // where the bytes of the current step go, if kept
};

bool Session::start() {
    r_.launcherRssKiB = readStatusKiB("/proc/self/status", "VmRSS");
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(o_.columns);
    ws.ws_row = static_cast<unsigned short>(o_.rows);

    // Everything the child needs is prepared before the fork.
    std::vector<char*> argv;
    for (const auto& a : o_.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child gets a new terminal of ws's size as its controlling terminal; the parent keeps the
    // master.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
        r_.error = std::string("forkpty: ") + std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        // The changes are made after the fork, in the child alone, so the harness's own
        // environment is untouched.
        for (const auto& e : o_.env) {
            if (e.unset) unsetenv(e.name.c_str());
            else setenv(e.name.c_str(), e.value.c_str(), 1);
        }
        execvp(argv[0], argv.data());
        // The message goes to the pseudo-terminal, hence "\r\n". It then shows in the screen text
        // of the ready-text error. _exit skips the exit handlers and buffers copied from the
        // parent.
        std::fprintf(stderr, "ptybench: cannot run %s: %s\r\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    // Non-blocking, so a read after a spurious poll wakeup returns EAGAIN instead of hanging.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool Session::readSome(int timeoutMs) {
    if (gone_) return false;
    pollfd p{master_, POLLIN, 0};
    // A negative timeout would make poll wait forever, so it becomes 0. A timeout or a poll error
    // still counts as the program being there.
    int n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (n <= 0) return true;
    char buf[65536];
    // One read of at most 64 KiB per call; the callers loop until their own deadline.
    ssize_t got = read(master_, buf, sizeof buf);
    if (got > 0) {
        lastByte_ = Clock::now();
        total_ += got;
        screen_.feed(std::string_view(buf, static_cast<std::size_t>(got)));
        if (capture_) capture_->append(buf, static_cast<std::size_t>(got));
        std::string replies = screen_.takeReplies();
        // The screen's answers to the program's queries are written back at once; if that write
        // fails, the program is taken as gone.
        if (!replies.empty() && write(master_, replies.data(), replies.size()) < 0) gone_ = true;
        return true;
    }
    // EAGAIN and EINTR are passing. Anything else, including end of file, ends the session.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    gone_ = true;  // EIO: the program closed the terminal (it ended)
    return false;
}

bool Session::pump(int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!gone_) {
        // The time left is worked out again on each pass, because readSome returns as soon as
        // bytes arrive.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        end - Clock::now()).count());
        if (left <= 0) break;
        readSome(left);
    }
    return !gone_;
}

bool Session::playKey(const std::string& name, long* bytes, double* ms) {
    std::string seq = xtermKeyBytes(name, screen_.applicationCursorKeys());
    long before = total_;
    auto sent = Clock::now();
    if (write(master_, seq.data(), seq.size()) != static_cast<ssize_t>(seq.size())) {
        gone_ = true;
        return false;
    }
    int firstWait = name == "esc" ? o_.escapeWaitMs : o_.noOutputMs;
    // Wait for the first byte, then until the program has been quiet for quietMs.
    auto deadline = sent + std::chrono::milliseconds(firstWait);
    // The first loop waits for the first byte or the deadline. The second measures the quiet
    // period from the latest byte. The +1 makes up for truncating to whole milliseconds: with
    // quietMs 150, a last byte at 40 ms and now at 100 ms, it polls 51 ms.
    while (!gone_ && total_ == before && Clock::now() < deadline)
        readSome(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    while (!gone_ && total_ != before) {
        auto quietEnd = lastByte_ + std::chrono::milliseconds(o_.quietMs);
        auto now = Clock::now();
        if (now >= quietEnd) break;
        readSome(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(quietEnd - now).count()) + 1);
    }
    *bytes = total_ - before;
    *ms = *bytes > 0 ? msBetween(sent, lastByte_) : 0;
    return !gone_;
}

void Session::finish(bool killNow) {
    // Give the program a moment to end by itself, then ask it, then make it.
    int status = 0;
    rusage usage{};
    // While waiting it keeps taking the terminal's output; once the terminal is gone it only
    // sleeps in 10 ms slices.
    auto waitFor = [&](int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            pid_t w = wait4(pid_, &status, WNOHANG, &usage);
            if (w == pid_) return true;
            if (!gone_) readSome(20);
            else usleep(10000);
        }
        return false;
    };
    // killNow skips the grace period. Otherwise: exitWaitMs, then SIGTERM with 1 s to end, then
    // SIGKILL and a blocking wait.
    bool done = !killNow && waitFor(o_.exitWaitMs);
    if (!done) {
        kill(pid_, SIGTERM);
        done = waitFor(1000);
    }
    if (!done) {
        kill(pid_, SIGKILL);
        wait4(pid_, &status, 0, &usage);
    }
    // On Linux, ru_maxrss is in KiB; usage is filled by whichever wait4 reaps the child.
    r_.peakRssKiB = usage.ru_maxrss;
    // A program that needed SIGKILL never counts as exited, and its exitStatus stays -1.
    r_.exited = done && WIFEXITED(status);
    r_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (master_ >= 0) close(master_);
    master_ = -1;
}

SessionResult Session::run() {
    auto begin = Clock::now();
    if (!start()) return r_;

    // The first complete screen.
    auto readyDeadline = begin + std::chrono::milliseconds(o_.readyTimeoutMs);
    // Checks for the ready text after each read of up to 50 ms.
    while (!gone_ && !screen_.contains(o_.readyText) && Clock::now() < readyDeadline)
        readSome(50);
    if (!screen_.contains(o_.readyText)) {
        r_.error = "the first screen never showed \"" + o_.readyText + "\"; screen:\n" +
                   screen_.text();
        finish(true);
        return r_;
    }
    // The ready text implies bytes arrived, so lastByte_ is set. The loop then waits until quietMs
    // pass with no new byte.
    while (!gone_ && Clock::now() < lastByte_ + std::chrono::milliseconds(o_.quietMs))
        readSome(o_.quietMs);
    r_.startupMs = msBetween(begin, lastByte_);
    r_.startupBytes = total_;
    r_.firstScreen = screen_.text();

    for (const auto& step : o_.steps) {
        StepResult s;
        s.label = step.label;
        // Snapshots before the keys; controlBytes is a running total, so the step's share is the
        // difference.
        auto before = screen_.cells();
        long controlBefore = screen_.controlBytes();
        // capture_ points into s. It is cleared before s is moved into r_, so it never points at a
        // moved-from string.
        if (o_.keepOutput) capture_ = &s.output;
        for (const auto& key : step.keys) {
            long bytes = 0;
            double ms = 0;
            playKey(key, &bytes, &ms);
            ++s.keys;
            s.bytes += bytes;
            // The step's time is its slowest key, not the sum of its keys.
            s.msToLastByte = std::max(s.msToLastByte, ms);
            if (gone_) break;
        }
        capture_ = nullptr;
        s.controlBytes = screen_.controlBytes() - controlBefore;
        s.change = VtScreen::difference(before, screen_.cells());
        s.screenAfter = screen_.text();
        r_.steps.push_back(std::move(s));
        // The step during which the program ended is still recorded before the error is set.
        if (gone_) {
            r_.error = "the program ended during step \"" + step.label + "\"";
            finish(true);
            return r_;
        }
    }

    if (o_.idleSeconds > 0) {
        long before = total_;
        // CPU time is sampled around the idle pump. The difference covers only what the program
        // did while waiting, with no key sent.
        double cpu0 = cpuSeconds(pid_);
        auto t0 = Clock::now();
        pump(static_cast<int>(o_.idleSeconds * 1000));
        double cpu1 = cpuSeconds(pid_);
        r_.idleSeconds = msBetween(t0, Clock::now()) / 1000.0;
        r_.idleCpuSeconds = cpu1 - cpu0;
        r_.idleBytes = total_ - before;
    }

    // Read while the program is still alive, before the quit keys.
    r_.hwmKiB = readStatusKiB("/proc/" + std::to_string(pid_) + "/status", "VmHWM");
    if (o_.memoryMap) r_.memoryMap = residentByMapping(pid_);
    for (const auto& key : o_.quitKeys) {
        long bytes = 0;
        double ms = 0;
        // Stops at the first key that finds the program gone; finish then takes over.
        if (!playKey(key, &bytes, &ms)) break;
    }
    finish();
    r_.ok = r_.error.empty();
    return r_;
}

}  // namespace

std::string xtermKeyBytes(std::string_view name, bool applicationCursorKeys) {
    // Cursor keys are looked up first. For example, "up" is ESC O A in the cursor-key mode and ESC
    // [ A otherwise.
    for (const auto& k : kCursorKeys)
        if (name == k.name) return std::string(applicationCursorKeys ? "\x1bO" : "\x1b[") + k.bytes;
    for (const auto& k : kFixedKeys)
        if (name == k.name) return k.bytes;
    // A control letter is its offset in the alphabet plus one: "ctrl-w" gives 23. Names like
    // "ctrl-up" are matched in the fixed table first.
    if (name.size() == 6 && name.substr(0, 5) == "ctrl-" && name[5] >= 'a' && name[5] <= 'z')
        return std::string(1, static_cast<char>(name[5] - 'a' + 1));
    // Any single byte from 0x20 up, including bytes at 0x80 and above, is sent as itself.
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20) return std::string(name);
    return {};
}

bool parseKeyScript(std::string_view script, std::vector<std::string>* keys, std::string* error) {
    std::istringstream words{std::string(script)};
    std::string word;
    while (words >> word) {
        int count = 1;
        auto star = word.find('*');
        // A '*' at the start of a word is not a repeat, so "*" stays a key name. "pgdn*3" becomes
        // three "pgdn". A count that atoi reads as 0, as in "pgdn*x", is rejected.
        if (star != std::string::npos && star > 0) {
            count = std::atoi(word.c_str() + star + 1);
            word.resize(star);
            if (count < 1) {
                *error = word + ": bad repeat count";
                return false;
            }
        }
        // Checking in the normal cursor mode is enough, because each name is known in both modes
        // or in neither.
        if (xtermKeyBytes(word, false).empty()) {
            *error = word + ": unknown key";
            return false;
        }
        for (int i = 0; i < count; ++i) keys->push_back(word);
    }
    return true;
}

SessionResult runSession(const SessionOptions& options) {
    Session s(options);
    return s.run();
}
