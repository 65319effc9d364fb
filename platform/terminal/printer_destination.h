// Where the bytes printed on LPT1-LPT3 go: the system spooler, a command, a device or a file,
// chosen per port by README_LPT1, README_LPT2 and README_LPT3.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

// The command that hands a job to the system spooler: -s keeps lp from writing on our screen,
// and the explicit format keeps CUPS from taking the 0x01/0x02 highlighting marks for binary.
extern const char kSpoolerCommand[];

struct Destination {
    enum class Kind { NotConnected, Command, Path };
    Kind kind = Kind::NotConnected;
    std::string target;  // the shell command, or the device or file path
    // The job is sent as UTF-8 text without highlighting marks instead of the laid-out code
    // page 437 bytes: for the spooler and commands, in a UTF-8 locale.
    bool toUtf8 = false;

    bool operator==(const Destination&) const = default;
};

// The destination of port 0-2 for the value of its variable (nullopt when it is unset):
// unset means the spooler for LPT1 and nothing for LPT2/LPT3; "" and "none" mean nothing;
// "|command" a command; anything else a device or file path. utf8Locale: the user's locale
// reads UTF-8, so a spooler or command gets the job in UTF-8.
Destination destinationFor(int port, const std::optional<std::string>& value, bool utf8Locale = false);

// Printer status bytes as the printer service returns them.
constexpr uint8_t kStatusAccepted = 0x90;    // selected, not busy
constexpr uint8_t kStatusTimeOut = 0x01;
constexpr uint8_t kStatusOutOfPaper = 0x21;  // time-out with out of paper
constexpr uint8_t kStatusOffLine = 0x81;     // time-out with off line

// The status for an error of open() or write(): a full disk or file (ENOSPC, EDQUOT, EFBIG)
// out of paper; EIO and EBUSY off line; anything else a plain time-out.
uint8_t statusForErrno(int error);

// One port's print jobs. Bytes are taken one at a time, as the printer service takes them, and
// each gets a status at once: the destination is written without waiting, and what it has not
// taken yet is held here. A byte that was accepted stays held until the destination has taken
// it (a file or device: written; a command: read from its pipe), so that no failure loses or
// doubles a byte: after one, a retry sends exactly the bytes not yet taken.
//
// While the program lays out a job, trouble shows in the status of the byte being sent (the
// program's error dialog asks the user). Once the job is laid out (endJob), the rest is handed
// over in the background by pump(), which the machine calls from its key wait; trouble there
// (a command that fails before taking every byte, a destination that takes nothing for the
// stall limit) waits for the user's answer: retry() or giveUp(). A job that was laid out while
// an earlier one is still being handed over waits behind it.
class PrinterOutput {
public:
    using Millis = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    // stallLimit: how long the destination may take no bytes, while some wait, before the user
    // is asked. holdLimit: how many bytes may wait before a byte waits for the destination too
    // (far more than the largest topic's job).
    explicit PrinterOutput(Millis stallLimit = Millis(10000), std::size_t holdLimit = 1 << 20);
    ~PrinterOutput();
    PrinterOutput(const PrinterOutput&) = delete;
    PrinterOutput& operator=(const PrinterOutput&) = delete;

    // Sends one byte to `destination`, starting a job there if none is being laid out.
    // Returns the status; a byte that failed was not taken and is sent again by its retry.
    uint8_t put(const Destination& destination, uint8_t byte);

    // The job being laid out is complete: the rest goes out in the background. A job whose last
    // byte failed was cancelled in the error dialog: it is dropped with what it still held.
    void endJob();

    // Background hand-over: writes what the destination takes, notices a command's end and a
    // stall. Never waits.
    void pump();
    // What pump() waits for: descriptors to poll and the time of the next look (nullopt: none).
    void pollFds(std::vector<pollfd>& fds) const;
    std::optional<Clock::time_point> nextLook() const;

    // A job in the background stalled or failed with bytes not taken: the user is to choose.
    bool needsAnswer() const;
    uint8_t answerStatus() const { return answerStatus_; }
    // Goes on with the job (a command that ended is started again with the bytes not taken).
    void retry();
    // Drops the job with what it held; returns the report of what was lost.
    std::string giveUp();
    // A command that failed only after it took the whole job: its reason, reported once.
    std::string takeLateFailure();

    // Ends the job being laid out and waits up to waitLimit for every job to be handed over
    // (the end of the run, and tests). Returns what went wrong: a failure that shows only now,
    // or what could not be delivered; empty when all went well. A job whose last byte failed is
    // dropped quietly (its failure has been shown).
    std::string handOver(Millis waitLimit);

    // Jobs are being laid out or handed over.
    bool jobOpen() const { return !jobs_.empty(); }
    // A job is being laid out.
    bool receiving() const;
    // The last byte was not taken: the program is asking the user whether to send it again.
    bool lastFailed() const { return lastFailed_; }
    // What the last failure was, in words (the command's standard error where it said why).
    const std::string& lastFailure() const { return lastFailure_; }
    // Bytes accepted and not yet taken by the destination.
    std::size_t held() const;

private:
    struct Job {
        Destination destination;
        bool started = false;  // the file is open or the command runs
        bool ended = false;    // laid out completely
        bool readerGone = false;  // the command ended well before reading everything
        bool needsAnswer = false;
        int fd = -1;      // the device or file, or the pipe to the command
        int readFd = -1;  // our own end of the command's pipe, to see what it has read
        int pidFd = -1;   // readable when the command ends
        int errFd = -1;   // the command's standard error, kept in an unlinked file
        pid_t pid = -1;
        std::string data;       // accepted and not yet taken
        std::size_t written = 0;  // of data, already written
        std::size_t sinceService = 0;  // bytes laid out since the destination was last served
        Clock::time_point progressAt;  // when the destination last took bytes
    };

    uint8_t start(Job& job);
    uint8_t openPath(Job& job);
    uint8_t startCommand(Job& job);
    uint8_t service(Job& job);
    uint8_t writeSome(Job& job);
    void noteTaken(Job& job);
    uint8_t commandEnded(Job& job, int waitStatus);
    bool finished(const Job& job) const;
    uint8_t fail(uint8_t status, const std::string& why);
    void stop(Job& job);
    std::string lostReport(const Job& job, const std::string& why) const;
    std::string commandError(const Job& job) const;
    void reapLeftovers();

    Millis stallLimit_;
    std::size_t holdLimit_;
    std::deque<Job> jobs_;  // the front one is handed over; the back one may be laid out
    bool lastFailed_ = false;
    std::string lastFailure_;
    uint8_t answerStatus_ = 0;
    std::string lateFailure_;
    std::vector<pid_t> leftovers_;  // commands that took their job and have not ended yet
};
