// Where the bytes printed on LPT1-LPT3 go: the system spooler, a command, a device or a file,
// chosen per port by README_LPT1, README_LPT2 and README_LPT3.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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

    bool operator==(const Destination&) const = default;
};

// The destination of port 0-2 for the value of its variable (nullopt when it is unset):
// unset means the spooler for LPT1 and nothing for LPT2/LPT3; "" and "none" mean nothing;
// "|command" a command; anything else a device or file path.
Destination destinationFor(int port, const std::optional<std::string>& value);

// Printer status bytes as the printer service returns them.
constexpr uint8_t kStatusAccepted = 0x90;    // selected, not busy
constexpr uint8_t kStatusTimeOut = 0x01;
constexpr uint8_t kStatusOutOfPaper = 0x21;  // time-out with out of paper
constexpr uint8_t kStatusOffLine = 0x81;     // time-out with off line

// The status for an error of open() or write(): a full disk or file (ENOSPC, EDQUOT, EFBIG)
// out of paper; EIO and EBUSY off line;
// anything else a plain time-out.
uint8_t statusForErrno(int error);

// One port's job in progress. Bytes are taken one at a time, as the printer service takes them,
// and each gets a status; they are written in blocks. The first byte of a job goes out at once,
// and for a command it waits (a few seconds at most) until the command has taken it or ended,
// so that a destination that refuses the job says so while the program's error dialog can still
// show it; a byte that failed is written at once on its retry too. The job is handed over
// (buffer written, pipe closed, command waited for) by handOver, which the machine calls when
// the program next waits for a key, and at exit.
class PrinterOutput {
public:
    using Millis = std::chrono::milliseconds;

    // writeLimit: how long a write may wait for the destination to take bytes before the byte
    // counts as timed out.
    explicit PrinterOutput(Millis writeLimit = Millis(10000));
    ~PrinterOutput();
    PrinterOutput(const PrinterOutput&) = delete;
    PrinterOutput& operator=(const PrinterOutput&) = delete;

    // Sends one byte to `destination`, starting a job there if none is open. Returns the status.
    uint8_t put(const Destination& destination, uint8_t byte);

    // Ends the job in progress. A job whose last byte failed is dropped quietly (its failure has
    // been shown); otherwise what is buffered is written and the command is waited for up to
    // waitLimit. Returns why the job failed when that shows only now, or an empty string.
    std::string handOver(Millis waitLimit);

    bool jobOpen() const { return open_; }
    // The last byte was not taken: the program is asking the user whether to send it again.
    bool lastFailed() const { return lastFailed_; }
    // What the last failure was, in words (the command's standard error where it said why).
    const std::string& lastFailure() const { return lastFailure_; }

private:
    uint8_t open(const Destination& destination);
    uint8_t openPath(const std::string& path);
    uint8_t startCommand(const std::string& command);
    uint8_t probeCommand();
    uint8_t writeBuffer();
    uint8_t commandEnded(int waitStatus);
    uint8_t fail(uint8_t status, const std::string& why);
    void closeJob();
    std::string commandError();
    bool waitForCommand(Millis limit, int* waitStatus);
    void reapLeftovers();

    Millis writeLimit_;
    Destination destination_;
    bool open_ = false;
    int fd_ = -1;       // the device or file, or the pipe to the command
    pid_t pid_ = -1;    // the command
    int errFd_ = -1;    // the command's standard error, kept in an unlinked file
    bool readerGone_ = false;  // the command ended well before taking every byte
    bool lastFailed_ = false;
    std::string buffer_;
    std::string lastFailure_;
    std::vector<pid_t> leftovers_;  // commands that did not end within the wait
};
