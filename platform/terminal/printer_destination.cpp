#include "platform/terminal/printer_destination.h"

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

// The first byte of a command's job waits at most this long for the command to take it or to
// end, so that a spooler that refuses the job at once shows in the error dialog.
constexpr Millis kProbeLimit(3000);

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

int openErrorFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string templ = std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/readme-lpt-XXXXXX";
    int fd = mkostemp(templ.data(), O_CLOEXEC);
    if (fd >= 0) unlink(templ.c_str());
    return fd;
}

}  // namespace

Destination destinationFor(int port, const std::optional<std::string>& value) {
    Destination destination;
    if (!value) {
        if (port == 0) {
            destination.kind = Destination::Kind::Command;
            destination.target = kSpoolerCommand;
        }
        return destination;
    }
    if (value->empty() || *value == "none") return destination;
    if ((*value)[0] == '|') {
        std::string command = trim(value->substr(1));
        if (command.empty()) return destination;
        destination.kind = Destination::Kind::Command;
        destination.target = command;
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

PrinterOutput::PrinterOutput(Millis writeLimit) : writeLimit_(writeLimit) {}

PrinterOutput::~PrinterOutput() {
    closeJob();
    reapLeftovers();
}

uint8_t PrinterOutput::fail(uint8_t status, const std::string& why) {
    lastFailed_ = true;
    lastFailure_ = why;
    return status;
}

uint8_t PrinterOutput::put(const Destination& destination, uint8_t byte) {
    reapLeftovers();
    if (open_ && !(destination == destination_)) handOver(Millis(0));
    bool first = false;
    if (!open_) {
        uint8_t status = open(destination);
        if (status != kStatusAccepted) return status;
        first = true;
    }
    if (!readerGone_) {
        buffer_ += static_cast<char>(byte);
        // The first byte goes out at once, so that a destination that refuses the job says so
        // while the error dialog can still show it; so does the retry of a byte that failed.
        if (first || lastFailed_ || buffer_.size() >= kBlock) {
            uint8_t status = writeBuffer();
            if (status != kStatusAccepted) {
                if (open_ && !buffer_.empty()) buffer_.pop_back();  // this byte was not taken
                return status;
            }
            if (first && pid_ > 0) {
                status = probeCommand();
                if (status != kStatusAccepted) return status;
            }
        }
    }
    lastFailed_ = false;
    return kStatusAccepted;
}

uint8_t PrinterOutput::open(const Destination& destination) {
    closeJob();
    switch (destination.kind) {
        case Destination::Kind::NotConnected:
            return fail(kStatusTimeOut, "not connected");
        case Destination::Kind::Path:
            return openPath(destination.target);
        case Destination::Kind::Command:
            break;
    }
    uint8_t status = startCommand(destination.target);
    if (status == kStatusAccepted) destination_ = destination;
    return status;
}

uint8_t PrinterOutput::openPath(const std::string& path) {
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
    fd_ = fd;
    open_ = true;
    destination_ = Destination{Destination::Kind::Path, path};
    return kStatusAccepted;
}

uint8_t PrinterOutput::startCommand(const std::string& command) {
    // The command's exit status says whether it took the job. A SIGCHLD ignored by whoever
    // started the viewer would have the kernel reap the command unasked and lose it.
    struct sigaction chld {};
    if (sigaction(SIGCHLD, nullptr, &chld) == 0 && chld.sa_handler == SIG_IGN) {
        std::signal(SIGCHLD, SIG_DFL);
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return fail(kStatusOffLine, std::strerror(errno));
    errFd_ = openErrorFile();

    // The command reads the job on its standard input; its output is thrown away and its
    // error output kept as the reason of a failure. Signals the viewer ignores or catches are
    // put back to their defaults for it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errFd_ >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errFd_, STDERR_FILENO);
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
    ::close(pipeFds[0]);
    if (rc != 0) {
        ::close(pipeFds[1]);
        if (errFd_ >= 0) ::close(errFd_);
        errFd_ = -1;
        return fail(kStatusOffLine, command + ": " + std::strerror(rc));
    }
    fd_ = pipeFds[1];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    open_ = true;
    return kStatusAccepted;
}

uint8_t PrinterOutput::probeCommand() {
    // Wait until the command has taken the first byte (the pipe is empty again) or has ended.
    auto deadline = Clock::now() + std::min(writeLimit_, kProbeLimit);
    int delay = 1;
    for (;;) {
        int waitStatus = 0;
        if (waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
            pid_ = -1;
            return commandEnded(waitStatus);
        }
        int queued = 0;
        if (ioctl(fd_, FIONREAD, &queued) != 0 || queued == 0) return kStatusAccepted;
        if (Clock::now() >= deadline) return kStatusAccepted;  // slow, not refused
        std::this_thread::sleep_for(Millis(delay));
        delay = std::min(delay * 2, 50);
    }
}

uint8_t PrinterOutput::commandEnded(int waitStatus) {
    if (endedWell(waitStatus)) {
        // The command chose to stop reading (say, `head`): the rest of the job goes nowhere.
        readerGone_ = true;
        buffer_.clear();
        return kStatusAccepted;
    }
    std::string why = commandError();
    if (why.empty()) why = describeEnd(waitStatus);
    closeJob();
    return fail(kStatusOffLine, why);
}

uint8_t PrinterOutput::writeBuffer() {
    auto deadline = Clock::now() + writeLimit_;
    while (!buffer_.empty()) {
        ssize_t n = ::write(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            buffer_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        int error = n < 0 ? errno : EIO;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
            if (left <= 0) return fail(kStatusTimeOut, "the printer took no bytes in time");
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            continue;
        }
        if (error == EPIPE && pid_ > 0) {
            int waitStatus = 0;
            if (waitForCommand(writeLimit_, &waitStatus)) {
                pid_ = -1;
                return commandEnded(waitStatus);
            }
        }
        std::string where = destination_.kind == Destination::Kind::Path ? destination_.target + ": " : "";
        return fail(statusForErrno(error), where + std::strerror(error));
    }
    return kStatusAccepted;
}

bool PrinterOutput::waitForCommand(Millis limit, int* waitStatus) {
    auto deadline = Clock::now() + limit;
    int delay = 1;
    for (;;) {
        pid_t r = waitpid(pid_, waitStatus, WNOHANG);
        if (r == pid_) return true;
        if (r < 0 && errno != EINTR) {
            *waitStatus = 0;  // not our child any more: nothing to report
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(Millis(delay));
        delay = std::min(delay * 2, 20);
    }
}

std::string PrinterOutput::commandError() {
    if (errFd_ < 0) return {};
    char text[1024];
    ssize_t n = pread(errFd_, text, sizeof text - 1, 0);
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

std::string PrinterOutput::handOver(Millis waitLimit) {
    reapLeftovers();
    if (!open_) return {};
    if (lastFailed_) {
        // The error dialog has shown this job's trouble; what it could not take is dropped.
        closeJob();
        return {};
    }
    std::string failure;
    if (!readerGone_ && !buffer_.empty() && writeBuffer() != kStatusAccepted) {
        failure = lastFailure_;
    }
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && failure.empty() && pid_ <= 0) failure = std::strerror(errno);
        fd_ = -1;
    }
    if (pid_ > 0) {
        int waitStatus = 0;
        if (waitForCommand(waitLimit, &waitStatus)) {
            pid_ = -1;
            if (!endedWell(waitStatus) && failure.empty()) {
                failure = commandError();
                if (failure.empty()) failure = describeEnd(waitStatus);
            }
        }
    }
    closeJob();
    if (!failure.empty()) lastFailure_ = failure;
    return failure;
}

void PrinterOutput::closeJob() {
    if (fd_ >= 0) ::close(fd_);
    if (errFd_ >= 0) ::close(errFd_);
    if (pid_ > 0) leftovers_.push_back(pid_);  // it ends on its own once its input is closed
    fd_ = errFd_ = -1;
    pid_ = -1;
    open_ = false;
    readerGone_ = false;
    lastFailed_ = false;
    buffer_.clear();
    destination_ = Destination{};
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
