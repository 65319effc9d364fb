// compilerbench: the help compiler's peak resident memory on large sources, against its goal of
// at most 3 x the source's size + 16 MiB.
//
//   compilerbench --readmec build/bench/readmec [--megabytes 50] [--dir /tmp]
//
// Each source is written to a file line by line (the harness never holds it), then
// `readmec build SOURCE -o OUTPUT` runs as a child; its peak is wait4's ru_maxrss.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// One kind of source the benchmark builds: its name for the table, a phrase for its goal line, and
// the writer that fills the file.
struct Shape {
    const char* name;
    const char* what;
    // Writes a source of about `bytes` bytes.
    std::function<void(std::FILE*, std::size_t)> write;
};

// Writes whole copies of `line` until at least `bytes` are out, so the file can run one line past
// the request: for 100 bytes and an 81-byte line it gets 162.
void writeLines(std::FILE* out, std::size_t bytes, const std::string& line) {
    for (std::size_t done = 0; done < bytes; done += line.size())
        std::fwrite(line.data(), 1, line.size(), out);
}

const std::string kProse =
    "The quick brown fox jumps over the ~blazy dog~b, and the help text runs on. 0123\n";

const std::vector<Shape> kShapes = {
    {"one topic", "a single topic of prose lines (its text far past the limit: refused)",
     [](std::FILE* out, std::size_t bytes) {
         std::fputs("@title One large topic\n@topic The only topic\n", out);
         writeLines(out, bytes, kProse);
     }},
    {"many topics", "topics of 60,000 bytes each, as large as a valid source gets (built)",
     [](std::FILE* out, std::size_t bytes) {
         std::fputs("@title Many topics\n", out);
         // The topic body is whole prose lines up to at least 60,000 bytes, and every topic is
         // written whole, so the file can pass `bytes` by up to one topic and its heading.
         std::string topic;
         while (topic.size() < 60000) topic += kProse;
         for (std::size_t done = 0, n = 0; done < bytes; ++n) {
             const std::string head = "@topic Topic " + std::to_string(n) + "\n";
             std::fputs(head.c_str(), out);
             std::fwrite(topic.data(), 1, topic.size(), out);
             done += head.size() + topic.size();
         }
     }},
    {"blank lines", "one topic of nothing but line feeds (dropped at its end: built)",
     [](std::FILE* out, std::size_t bytes) {
         std::fputs("@topic Blank\n", out);
         // Each write is 64 line feeds, so the source is the heading and a multiple of 64 blank
         // lines.
         writeLines(out, bytes, std::string(64, '\n'));
     }},
    {"warnings", "one topic of lines of 260 bytes, each worth a warning (refused: too long)",
     [](std::FILE* out, std::size_t bytes) {
         std::fputs("@topic Wide\n", out);
         writeLines(out, bytes, std::string(260, 'w') + "\n");
     }},
};

// The -1 defaults stand for a run with no child result, when fork or wait4 failed.
struct Run {
    long peakKiB = -1;
    int status = -1;
    double seconds = 0;
};

Run runBuild(const std::string& readmec, const std::string& source, const std::string& output) {
    Run run;
    struct timespec start {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's warnings go to /dev/null, so only the table and the goal lines reach the
        // harness's output.
        std::freopen("/dev/null", "w", stderr);
        execl(readmec.c_str(), readmec.c_str(), "build", source.c_str(), "-o", output.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves the stdio buffers copied from the parent
        // unflushed.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // On a failed fork or wait the run keeps peakKiB -1 and status -1, which main reads as a
    // missed goal.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
    clock_gettime(CLOCK_MONOTONIC, &end);
    // On Linux ru_maxrss is in kilobytes, the unit the goal is computed in.
    run.peakKiB = usage.ru_maxrss;
    // A child killed by a signal reports 128 plus its number, so main treats any status of 128 or
    // more as a crash.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                  static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::string readmec;
    std::size_t megabytes = 50;
    std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    // Options are read in pairs; an unknown option is skipped with its value, and an odd last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--readmec") readmec = argv[i + 1];
        else if (option == "--megabytes") megabytes = std::strtoul(argv[i + 1], nullptr, 10);
        else if (option == "--dir") dir = argv[i + 1];
    }
    // A non-numeric --megabytes parses as 0 and lands here too.
    if (readmec.empty() || megabytes == 0) {
        std::fprintf(stderr, "usage: compilerbench --readmec READMEC [--megabytes N] [--dir D]\n");
        return 2;
    }
    // mkdtemp rewrites the XXXXXX in place, so `work` afterwards holds the directory's real name.
    std::string work = dir + "/compilerbench-XXXXXX";
    if (mkdtemp(work.data()) == nullptr) {
        std::perror("compilerbench: mkdtemp");
        return 1;
    }
    // Decimal megabytes: the default 50 means 50,000,000 bytes.
    const std::size_t bytes = megabytes * 1000 * 1000;

    std::printf("readmec build on sources of %zu MB; peak resident memory (ru_maxrss)\n\n",
                megabytes);
    std::printf("| source | bytes | status | peak (KiB) | goal (KiB) | x source | s |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    std::vector<std::string> goals;
    bool allMet = true;
    for (const Shape& shape : kShapes) {
        const std::string source = work + "/source.rdm";
        const std::string output = work + "/out.hlp";
        std::FILE* out = std::fopen(source.c_str(), "w");
        if (out == nullptr) {
            std::perror("compilerbench: source");
            return 1;
        }
        shape.write(out, bytes);
        // The size actually written, read before closing, is what the goal rests on, since a
        // writer can run past `bytes`.
        const long size = std::ftell(out);
        std::fclose(out);
        const Run run = runBuild(readmec, source, output);
        std::remove(source.c_str());
        std::remove(output.c_str());
        // For a 50,000,000-byte source: 150,000,000 / 1024 = 146,484 KiB plus 16,384 gives a goal
        // of about 162,868 KiB.
        const double goalKiB = 3.0 * static_cast<double>(size) / 1024 + 16 * 1024;
        // A source refused with an ordinary error status still meets the goal when its peak stays
        // under it.
        const bool met = run.peakKiB >= 0 && run.status < 128 && run.peakKiB <= goalKiB;
        allMet = allMet && met;
        std::printf("| %s | %ld | %d | %ld | %.0f | %.2f | %.2f |\n", shape.name, size,
                    run.status, run.peakKiB, goalKiB,
                    static_cast<double>(run.peakKiB) * 1024 / static_cast<double>(size),
                    run.seconds);
        char line[256];
        std::snprintf(line, sizeof line,
                      "GOAL %-6s readmec build, %s: peak <= 3 x source + 16 MiB: %ld KiB for "
                      "%ld bytes (goal %.0f KiB)",
                      met ? "met" : "MISSED", shape.what, run.peakKiB, size, goalKiB);
        goals.push_back(line);
    }
    // Removes the work directory; this succeeds only because each source and output was removed
    // after its run.
    rmdir(work.c_str());
    std::printf("\n");
    for (const std::string& g : goals) std::printf("    %s\n", g.c_str());
    // Like the other benchmarks, a missed goal is reported, not an exit status.
    (void)allMet;
    return 0;
}
