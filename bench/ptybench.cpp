// ptybench: runs one full-screen program in a pseudo-terminal and measures it: the first
// complete screen, the bytes and time of each key step, idle processor time and peak memory.
//
//   ptybench --ready "GNU GENERAL" --step down=down --step pgdn=pgdn --quit q -- less FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/pty_session.h"

namespace {

// The bytes with escapes and controls shown as \e, \r, \n, \xNN.
std::string visible(const std::string& bytes) {
    // Bytes from 0x20 to 0x7e and all bytes from 0x80 up pass through unchanged, so UTF-8
    // sequences stay readable; for example ESC [ A becomes "\e[A".
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c == 0x1b) out += "\\e";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c == 0x7f) {
            // Eight bytes hold "\x", two hex digits and the terminator.
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

void usage() {
    std::fputs(
        "usage: ptybench [options] -- command [arguments]\n"
        "  --ready TEXT        text that shows once the first screen is complete (required)\n"
        "  --step LABEL=KEYS   a measured step: key names such as down, pgdn, ctrl-pgup, enter,\n"
        "                      esc, q, down*19 (repeatable)\n"
        "  --quit KEYS         keys that end the program (esc is given time to be recognised)\n"
        "  --idle SECONDS      how long to watch the idle program (default 10, 0 for none)\n"
        "  --quiet MS          silence that ends a response (default 150)\n"
        "  --wait MS           a key that draws nothing is done after this long (default 500)\n"
        "  --exit-wait MS      time the program has to end after the quit keys (default 5000)\n"
        "  --size COLSxROWS    terminal size (default 80x25)\n"
        "  --env NAME=VALUE, --unset NAME   environment of the program\n"
        "  --show              print the screen after each step\n"
        "  --trace             print the bytes of each step (escapes made visible)\n"
        "  --memory            print where the resident memory lies before quitting\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // The entries with true have the same form that --unset adds, so the caller's COLUMNS and
    // LINES do not reach the program; TERM and the locale are fixed unless --env or --unset later
    // adds entries for them.
    SessionOptions o;
    o.env = {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {"COLUMNS", "", true},
             {"LINES", "", true}};
    bool show = false;
    int i = 1;
    // Takes the argument after the option as its value and moves i past it; it exits with status 2
    // when the option is the last argument.
    auto need = [&](const char* opt) -> const char* {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "ptybench: %s needs a value\n", opt);
            std::exit(2);
        }
        return argv[++i];
    };
    std::string error;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // Everything after "--" is the command; i is moved onto its first word for the loop that
        // collects it.
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--ready") {
            o.readyText = need("--ready");
        } else if (a == "--step") {
            std::string v = need("--step");
            auto eq = v.find('=');
            KeyStep step;
            // Without an '=', the whole value serves as both the label and the key script, so
            // "--step pgdn" gives the label pgdn and the key pgdn.
            step.label = eq == std::string::npos ? v : v.substr(0, eq);
            if (!parseKeyScript(eq == std::string::npos ? v : v.substr(eq + 1), &step.keys,
                                &error)) {
                std::fprintf(stderr, "ptybench: %s\n", error.c_str());
                return 2;
            }
            o.steps.push_back(step);
        } else if (a == "--quit") {
            if (!parseKeyScript(need("--quit"), &o.quitKeys, &error)) {
                std::fprintf(stderr, "ptybench: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--idle") {
            // atof and atoi give 0 for text that is not a number.
            o.idleSeconds = std::atof(need("--idle"));
        } else if (a == "--quiet") {
            o.quietMs = std::atoi(need("--quiet"));
        } else if (a == "--wait") {
            o.noOutputMs = std::atoi(need("--wait"));
        } else if (a == "--exit-wait") {
            o.exitWaitMs = std::atoi(need("--exit-wait"));
        } else if (a == "--size") {
            // Wants two integers joined by an x, such as "132x43", and both must be at least 1.
            if (std::sscanf(need("--size"), "%dx%d", &o.columns, &o.rows) != 2 || o.columns < 1 ||
                o.rows < 1) {
                std::fprintf(stderr, "ptybench: --size wants COLSxROWS\n");
                return 2;
            }
        } else if (a == "--env") {
            std::string v = need("--env");
            auto eq = v.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "ptybench: --env wants NAME=VALUE\n");
                return 2;
            }
            o.env.push_back({v.substr(0, eq), v.substr(eq + 1)});
        } else if (a == "--unset") {
            o.env.push_back({need("--unset"), "", true});
        } else if (a == "--show") {
            show = true;
        } else if (a == "--trace") {
            o.keepOutput = true;
        } else if (a == "--memory") {
            o.memoryMap = true;
        } else {
            usage();
            return 2;
        }
    }
    for (; i < argc; ++i) o.argv.push_back(argv[i]);
    // A command and --ready are both required.
    if (o.argv.empty() || o.readyText.empty()) {
        usage();
        return 2;
    }

    SessionResult r = runSession(o);
    // The session's error is reported, but the table is still printed from whatever the result
    // holds.
    if (!r.error.empty()) std::fprintf(stderr, "ptybench: %s\n", r.error.c_str());
    std::printf("%-24s %8s %8s %10s %8s %10s\n", "step", "bytes", "controls", "ms", "cells",
                "cell bytes");
    // The first-screen row leaves the controls column blank and omits the two cell columns.
    std::printf("%-24s %8ld %8s %10.2f\n", "first screen", r.startupBytes, "", r.startupMs);
    if (show) std::printf("%s\n", r.firstScreen.c_str());
    for (const auto& s : r.steps) {
        std::printf("%-24s %8ld %8ld %10.2f %8d %10d\n", s.label.c_str(), s.bytes, s.controlBytes,
                    s.msToLastByte, s.change.cells, s.change.bytes);
        if (show) std::printf("%s\n", s.screenAfter.c_str());
        // keepOutput is set only by --trace, so each step's raw output is printed only then.
        if (o.keepOutput) std::printf("%s\n", visible(s.output).c_str());
    }
    if (o.memoryMap) std::printf("resident KiB by mapping:\n%s", r.memoryMap.c_str());
    // The percentage is processor time over elapsed idle time; 0.05 s in 10 s gives 0.50 % of a
    // core.
    if (r.idleSeconds > 0)
        std::printf("idle: %.3f s of processor time in %.1f s (%.2f %% of a core), %ld bytes\n",
                    r.idleCpuSeconds, r.idleSeconds, 100.0 * r.idleCpuSeconds / r.idleSeconds,
                    r.idleBytes);
    // The first figure is the program's peak as the result computes it; the three after it are the
    // measurements shown beside it.
    std::printf("peak resident memory: %ld KiB (ru_maxrss %ld KiB; VmHWM before quitting %ld KiB; "
                "the harness's own at the fork %ld KiB)\n",
                r.programPeakKiB(), r.peakRssKiB, r.hwmKiB, r.launcherRssKiB);
    // When exited is false the program was killed, and the status shown is the one collected after
    // that.
    std::printf("exit: %s %d\n", r.exited ? "status" : "killed, status", r.exitStatus);
    // Exits with 1 when the session was not ok and 0 otherwise; bad options exit with 2 before any
    // run.
    return r.ok ? 0 : 1;
}
