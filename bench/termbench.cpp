// termbench: the viewer and less side by side in an 80 x 25 pseudo-terminal, on the same long
// text and comparable keys, with each figure's ratio to less and a line for each goal.
//
//   termbench --viewer build/bench/readme-bare --text /usr/share/common-licenses/GPL-3
//
// The viewer is given the text as the one topic of a help-data block attached to a copy of the
// bare viewer; less is given the file itself.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpdata/help_writer.h"
#include "bench/pty_session.h"
#include "bench/text_topic.h"

namespace {

// The title is both the topic's title in the help block and the viewer's ready text, so the
// viewer's first screen counts as complete once its menu shows this title.
constexpr const char* kTopicTitle = "The benchmark text";

// One row of the side-by-side table: a step of the viewer's script and the matching step of
// less's script (-1 where less has no such key).
struct Row {
    const char* figure;
    // Indexes into kViewerSteps and kLessSteps; the figures are read by these indices, so they
    // must follow the order of those vectors.
    int viewerStep;
    int lessStep;
    bool pageGoal;  // a PgDn or PgUp that moves a page: its bytes against the changed cells
};

// The viewer opens on its topic menu; Enter opens the topic with the cursor on the first row.
// The first PgDn only takes the cursor to the last row and the first PgUp back to the first
// row, as the viewer's cursor moves before its page does; less has no cursor.
const std::vector<KeyStep> kViewerSteps = {
    {"Enter: open the topic", {"enter"}},
    {"Down within the page", {"down"}},
    {"PgDn to the last row", {"pgdn"}},
    {"Down that scrolls", {"down"}},
    {"PgDn", {"pgdn"}},
    {"PgDn again", {"pgdn"}},
    {"PgUp to the first row", {"pgup"}},
    {"PgUp", {"pgup"}},
    {"bottom (Ctrl-PgDn)", {"ctrl-pgdn"}},
    {"top (Ctrl-PgUp)", {"ctrl-pgup"}},
};
// less has no Enter step and no cursor, so its six steps line up with viewer steps 3, 4, 5, 7, 8
// and 9; G and g are less's keys for the end and the start.
const std::vector<KeyStep> kLessSteps = {
    {"Down", {"down"}},      {"PgDn", {"pgdn"}},   {"PgDn again", {"pgdn"}},
    {"PgUp", {"pgup"}},      {"bottom (G)", {"G"}}, {"top (g)", {"g"}},
};
// The table's rows in printed order; a row whose less index is -1 shows dashes in the less
// columns.
const std::vector<Row> kRows = {
    {"Enter: open the topic", 0, -1, false},
    {"Down within the page", 1, -1, false},
    {"PgDn to the last row", 2, -1, false},
    {"Down that scrolls", 3, 0, false},
    {"PgDn", 4, 1, true},
    {"PgDn again", 5, 2, true},
    {"PgUp to the first row", 6, -1, false},
    {"PgUp", 7, 3, true},
    {"bottom", 8, 4, false},
    {"top", 9, 5, false},
};

// Takes the vector by value so that sorting does not touch the caller's copy; an empty vector
// gives 0, and an even count averages the two middle values, so {3, 1, 4, 2} gives (2 + 3) / 2 =
// 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string trimmed(const std::string& s) {
    // Only spaces are trimmed; tabs stay.
    auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A line of the text that less's first screen shows: the last one with text among the first
// rows - 1 lines.
std::string lessReadyText(const std::string& text, int rows) {
    // less fills rows - 1 lines with text and keeps the last row for its prompt, so only those
    // lines can show on its first screen. A line holding a tab is skipped, because the terminal
    // shows the tab as spaces and the line would not match as written. The result is empty when no
    // line qualifies.
    std::string best;
    std::size_t at = 0;
    for (int line = 0; line < rows - 1 && at < text.size(); ++line) {
        auto end = text.find('\n', at);
        // For the last line, when no newline follows, substr takes the rest of the text.
        std::string t = trimmed(text.substr(at, end == std::string::npos ? end : end - at));
        if (!t.empty() && t.find('\t') == std::string::npos && t.size() < 60) best = t;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return best;
}

// Gives the first non-blank line, cut to 40 characters; main looks for it on the screen after
// Enter to confirm that the viewer opened the topic.
std::string firstTextLine(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        std::string t = trimmed(text.substr(at, end == std::string::npos ? end : end - at));
        if (!t.empty()) return t.substr(0, 40);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

struct Figures {
    // Figures are kept as doubles because they hold medians, which can fall halfway between two
    // counts.
    double startupMs = 0, startupBytes = 0;
    std::vector<double> ms, bytes, controls, cellBytes, cells;
    double peakKiB = 0;
    double idleCpu = 0, idleSeconds = 0, idleBytes = 0;
};

// Medians over the runs of each figure; memory is the largest seen, idle time that of the run
// that measured it.
Figures summarise(const std::vector<SessionResult>& runs, std::size_t steps) {
    // Each run must have at least `steps` entries in its steps; main passes the length of the
    // script that the runs used.
    Figures f;
    std::vector<double> t, b;
    for (const auto& r : runs) {
        t.push_back(r.startupMs);
        b.push_back(static_cast<double>(r.startupBytes));
        // Memory takes the largest value over all runs, not the median.
        f.peakKiB = std::max(f.peakKiB, static_cast<double>(r.programPeakKiB()));
        // main sets a positive idle time only in the first run, so these fields come from the last
        // run that has a positive idle time.
        if (r.idleSeconds > 0) {
            f.idleCpu = r.idleCpuSeconds;
            f.idleSeconds = r.idleSeconds;
            f.idleBytes = static_cast<double>(r.idleBytes);
        }
    }
    f.startupMs = median(t);
    f.startupBytes = median(b);
    for (std::size_t i = 0; i < steps; ++i) {
        std::vector<double> ms, by, ct, cb, cc;
        for (const auto& r : runs) {
            ms.push_back(r.steps[i].msToLastByte);
            ct.push_back(static_cast<double>(r.steps[i].controlBytes));
            by.push_back(static_cast<double>(r.steps[i].bytes));
            cb.push_back(r.steps[i].change.bytes);
            cc.push_back(r.steps[i].change.cells);
        }
        f.ms.push_back(median(ms));
        f.bytes.push_back(median(by));
        f.controls.push_back(median(ct));
        f.cellBytes.push_back(median(cb));
        f.cells.push_back(median(cc));
    }
    return f;
}

// Gives "-" when the denominator is zero or negative, which includes a size of -1 reported when
// the size could not be found.
std::string ratio(double a, double b) {
    if (b <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", a / b);
    return buf;
}

// The size of `program` once stripped, as packaging ships it: a copy in `dir` run through
// strip. -1 when strip is missing or fails.
double strippedSize(const std::string& program, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    // The copy is stripped, not the given viewer, which stays as it was.
    const fs::path copy = dir / "stripped";
    std::error_code ec;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) return -1;
    const std::string command = "strip '" + copy.string() + "' 2>/dev/null";
    // The path goes into the shell command inside single quotes, so a path that itself contains a
    // quote is refused rather than run; a non-zero exit from strip also gives -1.
    if (copy.string().find('\'') != std::string::npos || std::system(command.c_str()) != 0)
        return -1;
    const auto size = fs::file_size(copy, ec);
    fs::remove(copy, ec);
    return ec ? -1 : static_cast<double>(size);
}

// A program's size as installed, found on the PATH when the name has no slash.
double installedSize(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A name containing a slash is taken as a path, as the shell would take it.
    if (name.find('/') != std::string::npos) {
        const auto size = fs::file_size(name, ec);
        return ec ? -1 : static_cast<double>(size);
    }
    const char* path = std::getenv("PATH");
    // Falls back to these two directories when PATH is unset.
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // Because the test is `<=`, a trailing colon yields one last empty entry, and an empty entry
    // looks in the current directory; "/usr/bin:" tries /usr/bin/less and then less. The first
    // directory where file_size succeeds gives the result.
    while (at <= dirs.size()) {
        std::size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(at, colon - at)) / name;
        const auto size = fs::file_size(candidate, ec);
        if (!ec) return static_cast<double>(size);
        at = colon + 1;
    }
    return -1;
}

void usage() {
    std::fputs(
        "usage: termbench --viewer BARE-VIEWER --text FILE [options]\n"
        "  --less PATH       the less to compare with (default: less on the PATH)\n"
        "  --runs N          runs of each program; figures are medians (default 3)\n"
        "  --idle SECONDS    idle time watched, in the first run (default 10)\n"
        "  --quiet MS        silence that ends a response (default 150)\n"
        "  --keep DIR        keep the bundled viewer in DIR\n"
        "  --show            print each program's screens after its steps (first run)\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string viewer, textPath, less = "less", keepDir;
    int runs = 3, quietMs = 150;
    double idle = 10;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Works like ptybench's need, but prints the usage when the value is missing.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--viewer") viewer = value();
        else if (a == "--text") textPath = value();
        else if (a == "--less") less = value();
        else if (a == "--runs") runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--idle") idle = std::atof(value().c_str());
        else if (a == "--quiet") quietMs = std::atoi(value().c_str());
        else if (a == "--keep") keepDir = value();
        else if (a == "--show") show = true;
        else {
            usage();
            return 2;
        }
    }
    if (viewer.empty() || textPath.empty()) {
        usage();
        return 2;
    }

    std::string text, error;
    if (!readTextAsTopic(textPath, &text, &error)) {
        std::fprintf(stderr, "termbench: %s\n", error.c_str());
        return 1;
    }
    namespace fs = std::filesystem;
    fs::path dir = keepDir;
    if (dir.empty()) {
        // mkdtemp replaces the XXXXXX in the buffer itself, so afterwards tmpl holds the name of
        // the directory it created.
        std::string tmpl = (fs::temp_directory_path() / "termbench.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("termbench: mkdtemp");
            return 1;
        }
        dir = tmpl;
    } else {
        // The overload without an error_code throws when the directory cannot be made.
        fs::create_directories(dir);
    }
    // The bundled viewer goes when the run ends, however it ends, unless it is to be kept.
    struct Cleanup {
        fs::path dir;
        // With --keep the stored path is empty, so nothing is removed; otherwise the temporary
        // directory and the bundled viewer inside it are removed on every return from this point
        // on.
        ~Cleanup() {
            std::error_code ignored;
            if (!dir.empty()) fs::remove_all(dir, ignored);
        }
    } cleanup{keepDir.empty() ? dir : fs::path()};
    fs::path bundled = dir / "readme-bench";
    // The error string is empty on success.
    error = helpAppendToExecutable(viewer, bundled.string(),
                                   textTopicBlock("Benchmark", kTopicTitle, text));
    if (!error.empty()) {
        std::fprintf(stderr, "termbench: %s\n", error.c_str());
        return 1;
    }

    SessionOptions common;
    common.env = {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {"COLUMNS", "", true},
                  {"LINES", "", true}};
    common.quietMs = quietMs;

    SessionOptions vo = common;
    vo.argv = {bundled.string()};
    vo.readyText = kTopicTitle;
    vo.steps = kViewerSteps;
    vo.quitKeys = {"esc", "esc"};

    SessionOptions lo = common;
    lo.argv = {less, textPath};
    // LESS, LESSOPEN and LESSCLOSE are unset so that the caller's options and input preprocessors
    // do not change what less draws; LESSHISTFILE set to "-" keeps less from using a history file.
    lo.env.push_back({"LESS", "", true});
    lo.env.push_back({"LESSOPEN", "", true});
    lo.env.push_back({"LESSCLOSE", "", true});
    lo.env.push_back({"LESSHISTFILE", "-"});
    // With the default 25 rows, only the first 24 lines of the text are searched.
    lo.readyText = lessReadyText(text, lo.rows);
    lo.steps = kLessSteps;
    lo.quitKeys = {"q"};

    std::string topicLine = firstTextLine(text);
    std::vector<SessionResult> vr, lr;
    for (int run = 0; run < runs; ++run) {
        // Idle time is watched only in the first run; later runs skip the idle wait.
        vo.idleSeconds = lo.idleSeconds = run == 0 ? idle : 0;
        // Each round runs the viewer and then less, so the two programs alternate through the
        // runs.
        for (auto* o : {&vo, &lo}) {
            SessionResult r = runSession(*o);
            const char* who = o == &vo ? "the viewer" : "less";
            if (!r.ok) {
                std::fprintf(stderr, "termbench: %s: %s\n", who, r.error.c_str());
                return 1;
            }
            // The check is skipped when the screen after Enter is empty.
            if (o == &vo && !r.steps[0].screenAfter.empty() &&
                r.steps[0].screenAfter.find(topicLine) == std::string::npos) {
                std::fprintf(stderr, "termbench: Enter did not open the topic; screen:\n%s\n",
                             r.steps[0].screenAfter.c_str());
                return 1;
            }
            if (show && run == 0) {
                std::printf("== %s: first screen\n%s\n", who, r.firstScreen.c_str());
                for (const auto& s : r.steps)
                    std::printf("== %s: after %s\n%s\n", who, s.label.c_str(), s.screenAfter.c_str());
            }
            (o == &vo ? vr : lr).push_back(std::move(r));
        }
    }

    // The step counts are the script lengths, so every index in kRows stays within the vectors.
    Figures v = summarise(vr, kViewerSteps.size());
    Figures l = summarise(lr, kLessSteps.size());

    std::printf("Terminal benchmark: 80 x 25, TERM=xterm-256color, text %s (%zu bytes), "
                "median of %d runs\n\n", textPath.c_str(), text.size(), runs);
    std::printf("| figure | readme bytes | less bytes | ratio | readme ms | less ms | ratio | "
                "readme changed cells (their bytes) | readme control bytes |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::printf("| first complete screen | %.0f | %.0f | %s | %.2f | %.2f | %s | | |\n",
                v.startupBytes, l.startupBytes, ratio(v.startupBytes, l.startupBytes).c_str(),
                v.startupMs, l.startupMs, ratio(v.startupMs, l.startupMs).c_str());
    for (const Row& row : kRows) {
        int vi = row.viewerStep, li = row.lessStep;
        // Rows with a matching less step get ratios; the others show dashes in the less and ratio
        // columns.
        if (li >= 0) {
            std::printf("| %s | %.0f | %.0f | %s | %.2f | %.2f | %s | %.0f (%.0f) | %.0f |\n",
                        row.figure, v.bytes[vi], l.bytes[li], ratio(v.bytes[vi], l.bytes[li]).c_str(),
                        v.ms[vi], l.ms[li], ratio(v.ms[vi], l.ms[li]).c_str(), v.cells[vi],
                        v.cellBytes[vi], v.controls[vi]);
        } else {
            std::printf("| %s | %.0f | - | - | %.2f | - | - | %.0f (%.0f) | %.0f |\n", row.figure,
                        v.bytes[vi], v.ms[vi], v.cells[vi], v.cellBytes[vi], v.controls[vi]);
        }
    }
    std::printf("| peak resident memory (KiB) | %.0f | %.0f | %s | | | | | |\n", v.peakKiB,
                l.peakKiB, ratio(v.peakKiB, l.peakKiB).c_str());
    // The idle percentage is 0 when that program's idle time was not measured.
    double vIdle = v.idleSeconds > 0 ? 100 * v.idleCpu / v.idleSeconds : 0;
    double lIdle = l.idleSeconds > 0 ? 100 * l.idleCpu / l.idleSeconds : 0;
    // The viewer is measured as a stripped copy, less as the file found on the PATH or at the path
    // given.
    const double vSize = strippedSize(viewer, dir), lSize = installedSize(less);
    std::printf("| program size, stripped (bytes) | %.0f | %.0f | %s | | | | | |\n", vSize, lSize,
                ratio(vSize, lSize).c_str());
    std::printf("| processor time idle (%% of a core over %.0f s) | %.2f | %.2f | | | | | | |\n",
                idle, vIdle, lIdle);
    std::printf("| bytes written while idle | %.0f | %.0f | | | | | | |\n\n", v.idleBytes, l.idleBytes);

    int missed = 0;
    // Counts the goals missed, but the exit status stays 0 whatever this count is.
    auto goal = [&](bool met, const std::string& line) {
        std::printf("GOAL %-6s %s\n", met ? "met" : "MISSED", line.c_str());
        if (!met) ++missed;
    };
    // snprintf cuts any goal line longer than 255 characters.
    char buf[256];
    std::snprintf(buf, sizeof buf, "start-up to the first complete screen <= 2 x less: %.2f ms vs %.2f ms (%s x)",
                  v.startupMs, l.startupMs, ratio(v.startupMs, l.startupMs).c_str());
    goal(v.startupMs <= 2 * l.startupMs, buf);
    // Step 1 is the Down within the page; the next goal compares viewer step 3 with less step 0,
    // the two Downs that scroll.
    std::snprintf(buf, sizeof buf, "a Down within the page <= 30 bytes: %.0f bytes", v.bytes[1]);
    goal(v.bytes[1] <= 30, buf);
    std::snprintf(buf, sizeof buf, "a Down that scrolls <= 1.5 x less: %.0f bytes vs %.0f bytes (%s x)",
                  v.bytes[3], l.bytes[0], ratio(v.bytes[3], l.bytes[0]).c_str());
    goal(v.bytes[3] <= 1.5 * l.bytes[0], buf);
    for (const Row& row : kRows) {
        if (!row.pageGoal) continue;
        int vi = row.viewerStep;
        std::snprintf(buf, sizeof buf,
                      "%s <= changed cells' bytes + 10 %%: %.0f bytes for %.0f bytes of cells (%s x)",
                      row.figure, v.bytes[vi], v.cellBytes[vi], ratio(v.bytes[vi], v.cellBytes[vi]).c_str());
        // Allows ten percent over the bytes of the changed cells; 2000 cell bytes allow 2200
        // bytes.
        goal(v.bytes[vi] <= 1.1 * v.cellBytes[vi], buf);
    }
    std::snprintf(buf, sizeof buf, "peak resident memory <= 3 MiB: %.0f KiB", v.peakKiB);
    // 3072 KiB is 3 MiB.
    goal(v.peakKiB <= 3072, buf);
    std::snprintf(buf, sizeof buf, "stripped bare viewer <= 200 KB: %.0f bytes (less: %.0f bytes)",
                  vSize, lSize);
    // A failed size of -1 counts as missed; 200 KB is taken as 200000 bytes.
    goal(vSize > 0 && vSize <= 200000, buf);
    // Without an idle measurement this goal is left out instead of being counted as missed.
    if (v.idleSeconds > 0) {
        std::snprintf(buf, sizeof buf, "processor time while waiting for a key < 1 %% of a core: %.2f %% (%.3f s in %.1f s)",
                      vIdle, v.idleCpu, v.idleSeconds);
        goal(vIdle < 1.0, buf);
    }
    std::printf("\n%d goal(s) missed\n", missed);
    return 0;
}
