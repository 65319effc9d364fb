// One run of a full-screen program in a pseudo-terminal, measured: the harness starts the
// program in a terminal of a given size, waits for its first complete screen, plays a key
// script as xterm sends the keys, waits while the program sits idle, and ends it.
//
// What "complete" and "done" mean, kept simple on purpose:
// - the first screen is complete once the emulated screen shows a given text and the program
//   has then written nothing for the quiet period; the time taken is that of the last byte;
// - a key is done once the program has written nothing for the quiet period after its last
//   byte (or nothing at all within the no-output period); its time is that of the last byte.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/vt_screen.h"

// The bytes xterm sends for a key name: "down", "pgdn", "ctrl-pgup", "enter", "esc", "f1",
// "ctrl-w", a single character for itself. The cursor keys and Home/End follow the cursor-key
// mode the program set (CSI A or SS3 A). Empty when the name is unknown.
std::string xtermKeyBytes(std::string_view name, bool applicationCursorKeys);

// A key script: key names separated by blanks, "name*N" for N presses.
// Returns false (with the offending word in `error`) when a name is unknown.
bool parseKeyScript(std::string_view script, std::vector<std::string>* keys, std::string* error);

struct KeyStep {
    std::string label;
    std::vector<std::string> keys;  // key names, played one after the other
};

struct SessionOptions {
    std::vector<std::string> argv;
    // Environment changes for the program: {"NAME", "value"} sets, {"NAME", ""} with unset
    // true removes.
    struct EnvChange {
        std::string name;
        std::string value;
        bool unset = false;
    };
    std::vector<EnvChange> env;
    int columns = 80;
    int rows = 25;
    int quietMs = 150;        // silence that ends a response
    int noOutputMs = 500;     // a key that draws nothing is done after this long
    int escapeWaitMs = 2000;  // the same for Esc, which curses programs hold back a while
    int readyTimeoutMs = 15000;
    int exitWaitMs = 5000;    // after the quit keys, how long the program may take to end
    std::string readyText;    // the first screen is complete once this shows (UTF-8)
    std::vector<KeyStep> steps;
    double idleSeconds = 10;  // 0: no idle measurement
    std::vector<std::string> quitKeys;
    bool keepOutput = false;  // keep each step's bytes (StepResult::output)
    bool memoryMap = false;   // note where the resident memory lies (SessionResult::memoryMap)
};

struct StepResult {
    std::string label;
    int keys = 0;
    long bytes = 0;             // written by the program in answer to the step's keys
    long controlBytes = 0;      // of those, controls and escape sequences (the rest is text)
    double msToLastByte = 0;    // the slowest key's time from sending to its last byte
    VtScreen::Change change;    // cells that differ between before and after the step
    std::string screenAfter;
    std::string output;         // the bytes themselves, with keepOutput
};

struct SessionResult {
    bool ok = false;
    std::string error;
    double startupMs = 0;  // from the start of the program to the last byte of its first screen
    long startupBytes = 0;
    std::string firstScreen;
    std::vector<StepResult> steps;
    double idleSeconds = 0;
    double idleCpuSeconds = 0;  // user + system time of the program while it waited for a key
    long idleBytes = 0;         // written while idle (a program at rest writes nothing)
    long peakRssKiB = 0;        // wait4's ru_maxrss of the program
    long hwmKiB = 0;            // VmHWM of the program just before the quit keys
    long launcherRssKiB = 0;    // the harness's own resident memory when it forked: the forked
                                // copy counts in the child's ru_maxrss until the exec
    // The program's peak: ru_maxrss where it cannot be the harness's copy, else VmHWM.
    long programPeakKiB() const {
        return peakRssKiB > launcherRssKiB ? std::max(peakRssKiB, hwmKiB) : hwmKiB;
    }
    bool exited = false;
    int exitStatus = -1;
    // With memoryMap: the resident KiB of each mapping of the program before the quit keys,
    // largest first, one "KiB name" a line.
    std::string memoryMap;
};

SessionResult runSession(const SessionOptions& options);
