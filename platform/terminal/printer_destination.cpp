#include "platform/terminal/printer_destination.h"

#include "platform/cp437.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

const char kSpoolerCommand[] = "lp -s -o document-format=text/plain";

namespace {

using Clock = std::chrono::steady_clock;
using Millis = PrinterOutput::Millis;

// Bytes are written in blocks of this size: a spooler pipe read one byte at a time would send
// the scheduler one chunk per byte.
constexpr std::size_t kBlock = 4096;

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e + 1 - b);
}

bool endedWell(int waitStatus) { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }

std::string describeEnd(int waitStatus) {
    char text[80];
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 127) {
        std::snprintf(text, sizeof text, "command not found");
    } else if (WIFEXITED(waitStatus)) {
        std::snprintf(text, sizeof text, "the command ended with status %d", WEXITSTATUS(waitStatus));
    } else if (WIFSIGNALED(waitStatus)) {
        std::snprintf(text, sizeof text, "the command was ended by signal %d", WTERMSIG(waitStatus));
    } else {
        std::snprintf(text, sizeof text, "the command failed");
    }
    return text;
}

// The folder a new file at `path` would go in, with every link, "." and ".." resolved; empty
// when it cannot be resolved.
std::string resolvedParent(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char* real = realpath(parent.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string resolved = real;
    std::free(real);
    return resolved;
}

bool isDevFolder(const std::string& folder) {
    return folder == "/dev" || folder.rfind("/dev/", 0) == 0;
}

// The bytes a laid-out byte becomes at the destination. A PC printer (a device or a file) gets
// it as it stands: code page 437, highlighting marks included. A spooler or a command, in a
// UTF-8 locale, gets text as the system reads it: the character the screen shows for the byte
// in UTF-8, the highlighting marks 0x01 and 0x02 left out, and the layout's own controls
// (backspace, tab, line feed, form feed, carriage return) unchanged.
void appendForDestination(std::string& out, uint8_t byte, bool toUtf8) {
    if (!toUtf8 || (byte >= 0x20 && byte < 0x7F)) {
        out += static_cast<char>(byte);
        return;
    }
    switch (byte) {
        case 0x01:
        case 0x02: return;
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0C:
        case 0x0D: out += static_cast<char>(byte); return;
        default: appendUtf8(out, cp437ToUnicode(byte));
    }
}

int openErrorFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/readme-lpt-XXXXXX";
    int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd >= 0) unlink(templ.c_str());
    return fd;
}

}  // namespace

Destination destinationFor(int port, const std::optional<std::string>& value, bool utf8Locale) {
    Destination destination;
    if (!value) {
        if (port == 0) {
            destination.kind = Destination::Kind::Command;
            destination.target = kSpoolerCommand;
            destination.toUtf8 = utf8Locale;
        }
        return destination;
    }
    if (value->empty() || *value == "none") return destination;
    if ((*value)[0] == '|') {
        std::string command = trim(value->substr(1));
        if (command.empty()) return destination;
        destination.kind = Destination::Kind::Command;
        destination.target = command;
        destination.toUtf8 = utf8Locale;
        return destination;
    }
    destination.kind = Destination::Kind::Path;
    destination.target = *value;
    return destination;
}

uint8_t statusForErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kStatusOutOfPaper;
        case EIO:
        case EBUSY: return kStatusOffLine;
        default: return kStatusTimeOut;
    }
}

PrinterOutput::PrinterOutput(Millis stallLimit, std::size_t holdLimit)
    : stallLimit_(stallLimit), holdLimit_(holdLimit) {}

PrinterOutput::~PrinterOutput() {
    for (Job& job : jobs_) stop(job);
    reapLeftovers();
}

uint8_t PrinterOutput::fail(uint8_t status, const std::string& why) {
    lastFailed_ = true;
    lastFailure_ = why;
    return status;
}

bool PrinterOutput::receiving() const { return !jobs_.empty() && !jobs_.back().ended; }

bool PrinterOutput::needsAnswer() const { return !jobs_.empty() && jobs_.front().needsAnswer; }

std::size_t PrinterOutput::held() const {
    std::size_t total = 0;
    for (const Job& job : jobs_) total += job.data.size();
    return total;
}

uint8_t PrinterOutput::put(const Destination& destination, uint8_t byte) {
    if (!leftovers_.empty()) reapLeftovers();
    if (receiving() && !(jobs_.back().destination == destination)) endJob();
    if (!receiving()) {
        jobs_.emplace_back();
        jobs_.back().destination = destination;
        jobs_.back().progressAt = Clock::now();
    }
    Job& job = jobs_.back();
    const bool front = &job == &jobs_.front();
    bool first = false;
    if (front && !job.started) {
        uint8_t status = start(job);
        if (status != kStatusAccepted) return status;
        first = true;
    }
    if (job.readerGone) {
        lastFailed_ = false;
        return kStatusAccepted;  // the command chose to stop reading: the rest goes nowhere
    }
    const bool retried = lastFailed_;
    const std::size_t before = job.data.size();
    appendForDestination(job.data, byte, job.destination.toUtf8);
    const std::size_t added = job.data.size() - before;
    if (added == 0) {
        lastFailed_ = false;
        return kStatusAccepted;  // a highlighting mark, which a text spooler has no use for
    }

    // Held bytes past the limit wait for the destination, at most the stall limit.
    if (held() > holdLimit_) {
        auto deadline = Clock::now() + stallLimit_;
        while (held() > holdLimit_ && Clock::now() < deadline && !jobs_.front().needsAnswer) {
            std::vector<pollfd> fds;
            pollFds(fds);
            if (front) {
                uint8_t status = service(job);
                if (status != kStatusAccepted) {
                    job.data.resize(job.data.size() - std::min(added, job.data.size()));
                    return status;
                }
            } else {
                pump();
            }
            if (held() <= holdLimit_) break;
            poll(fds.data(), static_cast<nfds_t>(fds.size()), 100);
        }
        if (held() > holdLimit_) {
            job.data.resize(job.data.size() - added);
            return fail(kStatusTimeOut, "the printer took no bytes in time");
        }
    }

    // The first byte goes out at once, so that a destination that refuses it says so while the
    // error dialog can still show it; so does the retry of a byte that failed. Otherwise bytes
    // go out in blocks: a spooler pipe written one byte at a time would wake the reader for
    // each.
    ++job.sinceService;
    if (front && (first || retried || job.sinceService >= kBlock)) {
        job.sinceService = 0;
        uint8_t status = service(job);
        if (status != kStatusAccepted) {
            // This byte was not taken: it is the last one held, and its retry sends it again.
            if (!job.data.empty()) job.data.resize(job.data.size() - std::min(added, job.data.size()));
            return status;
        }
    }
    lastFailed_ = false;
    return kStatusAccepted;
}

uint8_t PrinterOutput::start(Job& job) {
    job.progressAt = Clock::now();
    uint8_t status = kStatusAccepted;
    switch (job.destination.kind) {
        case Destination::Kind::NotConnected:
            return fail(kStatusTimeOut, "not connected");
        case Destination::Kind::Path:
            status = openPath(job);
            break;
        case Destination::Kind::Command:
            status = startCommand(job);
            break;
    }
    job.started = status == kStatusAccepted;
    job.written = 0;
    return status;
}

uint8_t PrinterOutput::openPath(Job& job) {
    const std::string& path = job.destination.target;
    // Appending and never blocking.
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        // A new file, made only outside /dev/, so that a printer device that is missing is never
        // silently replaced by a file. The rule is decided on the resolved folder, so that no
        // spelling of the path (/usr/../dev/lp5, /./dev/lp6, a link to /dev) gets round it, and
        // the file is made in that very folder. O_EXCL also keeps the file from being made
        // through a link that leads nowhere, which may well lead to a missing printer device.
        int error = ENOENT;  // what a missing device, or a folder that is missing, says
        std::string folder = resolvedParent(path);
        std::size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!folder.empty() && !isDevFolder(folder) && !name.empty()) {
            int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                fd = ::openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, 0666);
                if (fd < 0 && errno == EEXIST) fd = ::openat(dir, name.c_str(), flags);
                error = errno;
                ::close(dir);
            } else {
                error = errno;
            }
        }
        errno = error;
    }
    if (fd < 0) {
        int error = errno;
        return fail(statusForErrno(error), path + ": " + std::strerror(error));
    }
    job.fd = fd;
    return kStatusAccepted;
}

uint8_t PrinterOutput::startCommand(Job& job) {
    const std::string& command = job.destination.target;
    // The command's exit status says whether it took the job. A SIGCHLD ignored by whoever
    // started the viewer would have the kernel reap the command unasked and lose it.
    struct sigaction chld {};
    if (sigaction(SIGCHLD, nullptr, &chld) == 0 && chld.sa_handler == SIG_IGN) {
        std::signal(SIGCHLD, SIG_DFL);
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return fail(kStatusOffLine, std::strerror(errno));
    job.errFd = openErrorFile();

    // The command reads the job on its standard input; its output is thrown away and its
    // error output kept as the reason of a failure. Signals the viewer ignores or catches are
    // put back to their defaults for it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (job.errFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, job.errFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        if (job.errFd >= 0) ::close(job.errFd);
        job.errFd = -1;
        return fail(kStatusOffLine, command + ": " + std::strerror(rc));
    }
    // Our own copy of the reading end stays open: it tells how much of what was written the
    // command has not read yet (FIONREAD), which is what a retry must send again if it fails.
    // It also means that writing never fails with EPIPE; the command's end is seen directly.
    job.readFd = pipeFds[0];
    job.fd = pipeFds[1];
    fcntl(job.fd, F_SETFL, fcntl(job.fd, F_GETFL) | O_NONBLOCK);
    job.pid = pid;
#ifdef SYS_pidfd_open
    // Close-on-exec from the start; -1 on an older kernel, where pump() looks now and then.
    job.pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
    return kStatusAccepted;
}

uint8_t PrinterOutput::writeSome(Job& job) {
    while (job.written < job.data.size()) {
        ssize_t n = ::write(job.fd, job.data.data() + job.written, job.data.size() - job.written);
        if (n > 0) {
            job.written += static_cast<std::size_t>(n);
            continue;
        }
        int error = n < 0 ? errno : EIO;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) break;  // the destination is busy: later
        if (job.destination.kind == Destination::Kind::Path) noteTaken(job);
        std::string where =
            job.destination.kind == Destination::Kind::Path ? job.destination.target + ": " : "";
        return fail(statusForErrno(error), where + std::strerror(error));
    }
    if (job.destination.kind == Destination::Kind::Path) noteTaken(job);
    return kStatusAccepted;
}

void PrinterOutput::noteTaken(Job& job) {
    // A file or device has taken what was written; a command what it has read of the pipe.
    std::size_t taken = job.written;
    if (job.readFd >= 0) {
        int queued = 0;
        if (ioctl(job.readFd, FIONREAD, &queued) != 0) queued = 0;
        taken -= std::min(job.written, static_cast<std::size_t>(std::max(queued, 0)));
    }
    if (taken == 0) return;
    job.data.erase(0, taken);
    job.written -= taken;
    job.progressAt = Clock::now();
}

uint8_t PrinterOutput::service(Job& job) {
    // Writes what the destination takes, closes its input once the whole job is out, and
    // looks whether the command has ended.
    uint8_t status = writeSome(job);
    if (status != kStatusAccepted) return status;
    if (job.ended && job.written == job.data.size() && job.fd >= 0) {
        int fd = job.fd;
        job.fd = -1;
        if (::close(fd) != 0 && job.pid <= 0 && errno != EINTR) {
            std::string why = job.destination.target + ": " + std::strerror(errno);
            return fail(statusForErrno(errno), why);
        }
    }
    if (job.pid > 0) {
        int waitStatus = 0;
        pid_t r = waitpid(job.pid, &waitStatus, WNOHANG);
        if (r == job.pid) return commandEnded(job, waitStatus);
        if (r < 0 && errno == ECHILD) return commandEnded(job, 0);  // reaped by someone else
        noteTaken(job);
    }
    return kStatusAccepted;
}

uint8_t PrinterOutput::commandEnded(Job& job, int waitStatus) {
    noteTaken(job);  // what is still in the pipe was never read
    job.pid = -1;
    if (endedWell(waitStatus)) {
        // The command chose to stop reading (say, `head`): the rest of the job goes nowhere.
        job.readerGone = true;
        job.data.clear();
        job.written = 0;
        return kStatusAccepted;
    }
    std::string why = commandError(job);
    if (why.empty()) why = describeEnd(waitStatus);
    stop(job);  // a retry starts the command again, with the bytes it did not take
    job.started = false;
    if (job.ended && job.data.empty()) {
        // It took the whole job and failed afterwards: nothing can be sent again.
        lateFailure_ = why;
        lastFailure_ = why;
        return kStatusAccepted;
    }
    return fail(kStatusOffLine, why);
}

bool PrinterOutput::finished(const Job& job) const {
    if (!job.ended || job.needsAnswer) return false;
    if (!job.started) return job.data.empty();
    return job.fd < 0 && job.pid <= 0 && (job.data.empty() || job.readerGone);
}

void PrinterOutput::endJob() {
    if (!receiving()) return;
    Job& job = jobs_.back();
    if (lastFailed_) {
        // Cancelled in the error dialog: the failed byte, the rest of the job and what the
        // destination had not taken are dropped.
        stop(job);
        jobs_.pop_back();
        lastFailed_ = false;
        return;
    }
    job.ended = true;
    job.progressAt = Clock::now();
}

void PrinterOutput::pump() {
    if (!leftovers_.empty()) reapLeftovers();
    // The byte statuses and their retries belong to the job being laid out, not to this.
    const bool byteFailed = lastFailed_;
    while (!jobs_.empty()) {
        Job& job = jobs_.front();
        if (!job.ended || job.needsAnswer) return;  // laid out by put(), or waiting for the user
        uint8_t status = kStatusAccepted;
        if (!job.started && !job.data.empty()) status = start(job);
        if (status == kStatusAccepted && job.started) status = service(job);
        if (status == kStatusAccepted && !job.data.empty() && !job.readerGone &&
            Clock::now() - job.progressAt >= stallLimit_) {
            char why[96];
            std::snprintf(why, sizeof why, "the printer took no bytes for %lld s",
                          static_cast<long long>((stallLimit_.count() + 999) / 1000));
            status = fail(kStatusTimeOut, why);
        }
        if (status != kStatusAccepted) {
            job.needsAnswer = true;
            answerStatus_ = status;
            lastFailed_ = byteFailed;
            return;
        }
        if (!finished(job)) return;
        stop(job);
        jobs_.pop_front();
    }
}

void PrinterOutput::pollFds(std::vector<pollfd>& fds) const {
    if (jobs_.empty()) return;
    const Job& job = jobs_.front();
    if (!job.ended || !job.started || job.needsAnswer) return;  // as pump() works
    if (job.fd >= 0 && job.written < job.data.size()) fds.push_back({job.fd, POLLOUT, 0});
    if (job.pidFd >= 0) fds.push_back({job.pidFd, POLLIN, 0});
}

std::optional<PrinterOutput::Clock::time_point> PrinterOutput::nextLook() const {
    if (jobs_.empty()) return std::nullopt;
    const Job& job = jobs_.front();
    if (!job.ended || job.needsAnswer) return std::nullopt;
    auto now = Clock::now();
    std::optional<Clock::time_point> at;
    auto sooner = [&at](Clock::time_point t) {
        if (!at || t < *at) at = t;
    };
    if (!job.started) sooner(now);
    if (!job.data.empty() && !job.readerGone) {
        sooner(job.progressAt + stallLimit_);
        // Bytes in the pipe that the command reads raise no event: look now and then.
        if (job.readFd >= 0 && job.written > 0) sooner(now + Millis(500));
    }
    if (job.pid > 0 && job.pidFd < 0) sooner(now + Millis(100));  // no pidfd: look for its end
    return at;
}

void PrinterOutput::retry() {
    if (!needsAnswer()) return;
    Job& job = jobs_.front();
    job.needsAnswer = false;
    job.progressAt = Clock::now();
    pump();
}

std::string PrinterOutput::lostReport(const Job& job, const std::string& why) const {
    char text[64];
    std::snprintf(text, sizeof text, "%zu %s of the job not printed: ", job.data.size(),
                  job.data.size() == 1 ? "byte" : "bytes");
    return text + why;
}

std::string PrinterOutput::giveUp() {
    if (jobs_.empty()) return {};
    Job& job = jobs_.front();
    std::string report = lostReport(job, lastFailure_);
    stop(job);
    jobs_.pop_front();
    pump();
    return report;
}

std::string PrinterOutput::takeLateFailure() {
    std::string why;
    why.swap(lateFailure_);
    return why;
}

std::string PrinterOutput::handOver(Millis waitLimit) {
    std::string failures;
    auto add = [&failures](const std::string& why) {
        if (why.empty()) return;
        if (!failures.empty()) failures += "; ";
        failures += why;
    };
    endJob();  // a job whose last byte failed is dropped: the error dialog has shown it
    auto deadline = Clock::now() + waitLimit;
    for (;;) {
        pump();
        add(takeLateFailure());
        if (jobs_.empty()) break;
        if (needsAnswer()) {
            add(giveUp());  // nobody to ask any more
            continue;
        }
        auto now = Clock::now();
        if (now >= deadline) break;
        std::vector<pollfd> fds;
        pollFds(fds);
        auto until = deadline;
        if (auto look = nextLook(); look && *look < until) until = *look;
        auto wait = std::chrono::duration_cast<Millis>(until - now).count();
        poll(fds.data(), static_cast<nfds_t>(fds.size()),
             static_cast<int>(std::clamp<long long>(wait, 0, 100)));
    }
    // What is still held when the time is up could not be delivered; a command that took its
    // whole job is left to end on its own.
    while (!jobs_.empty()) {
        Job& job = jobs_.front();
        if (!job.data.empty() && !job.readerGone) {
            add(lostReport(job, "the printer did not take them in time"));
        }
        stop(job);
        jobs_.pop_front();
    }
    return failures;
}

std::string PrinterOutput::commandError(const Job& job) const {
    if (job.errFd < 0) return {};
    char text[1024];
    ssize_t n = pread(job.errFd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    std::string all(text, static_cast<std::size_t>(n));
    // The first line that says something.
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        std::string line = trim(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!line.empty()) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

void PrinterOutput::stop(Job& job) {
    for (int* fd : {&job.fd, &job.readFd, &job.pidFd, &job.errFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (job.pid > 0) leftovers_.push_back(job.pid);  // it ends on its own once its input is closed
    job.pid = -1;
    job.written = 0;
}

void PrinterOutput::reapLeftovers() {
    leftovers_.erase(std::remove_if(leftovers_.begin(), leftovers_.end(),
                                    [](pid_t pid) {
                                        int status = 0;
                                        pid_t r = waitpid(pid, &status, WNOHANG);
                                        return r == pid || r < 0;
                                    }),
                     leftovers_.end());
}
