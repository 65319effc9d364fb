#include "platform/terminal/printer_destination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <poll.h>

namespace {

using Millis = PrinterOutput::Millis;
using Kind = Destination::Kind;

class PrinterOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The viewer ignores SIGPIPE for its whole run; so does this test program.
        std::signal(SIGPIPE, SIG_IGN);
        char templ[] = "/tmp/readme-dest-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A job: every byte's status, in order.
    static std::vector<uint8_t> send(PrinterOutput& d, const Destination& destination,
                                     const std::string& bytes) {
        std::vector<uint8_t> statuses;
        for (char c : bytes) statuses.push_back(d.put(destination, static_cast<uint8_t>(c)));
        return statuses;
    }

    static bool allAccepted(const std::vector<uint8_t>& statuses) {
        for (uint8_t s : statuses) {
            if (s != kStatusAccepted) return false;
        }
        return true;
    }

    // Bytes of a printed page: text with highlighting marks, CR LF and a form feed, longer than
    // one write block.
    static std::string pageBytes() {
        std::string page;
        for (int i = 0; i < 300; ++i) page += "   line \x01" + std::to_string(i) + "\x01 of \x02text\x02\r\n";
        page += '\x0C';
        return page;
    }

    // A job far larger than a pipe holds, every byte value in it.
    static std::string bigJob() {
        std::string job;
        for (int i = 0; job.size() < 200 * 1024; ++i) {
            job += "line " + std::to_string(i) + " ";
            job += static_cast<char>(i % 256);
            job += "\r\n";
        }
        return job;
    }

    // Hands the ended jobs over as the machine's key wait does, until the user is asked (the
    // status of the question) or nothing is left (0). Fails after 20 seconds.
    static uint8_t untilAsked(PrinterOutput& d) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            d.pump();
            if (d.needsAnswer()) return d.answerStatus();
            if (!d.jobOpen()) return 0;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the job neither ended nor asked";
                return 0;
            }
            std::vector<pollfd> fds;
            d.pollFds(fds);
            int timeout = 50;
            if (auto look = d.nextLook()) {
                auto ms = std::chrono::duration_cast<Millis>(*look - std::chrono::steady_clock::now()).count();
                timeout = static_cast<int>(std::clamp<long long>(ms + 1, 0, 50));
            }
            poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
        }
    }

    std::string dir_;
};

TEST_F(PrinterOutputTest, VariableValuesChooseTheDestination) {
    struct Case {
        int port;
        std::optional<std::string> value;
        Kind kind;
        std::string target;
    } cases[] = {
        {0, std::nullopt, Kind::Command, "lp -s -o document-format=text/plain"},
        {1, std::nullopt, Kind::NotConnected, ""},
        {2, std::nullopt, Kind::NotConnected, ""},
        {0, "", Kind::NotConnected, ""},
        {0, "none", Kind::NotConnected, ""},
        {1, "|lpr -P office", Kind::Command, "lpr -P office"},
        {0, "|  ", Kind::NotConnected, ""},
        {0, "/dev/usb/lp0", Kind::Path, "/dev/usb/lp0"},
        {2, "printed.txt", Kind::Path, "printed.txt"},
    };
    for (const Case& c : cases) {
        Destination destination = destinationFor(c.port, c.value);
        EXPECT_EQ(destination.kind, c.kind) << c.port << " " << c.value.value_or("(unset)");
        EXPECT_EQ(destination.target, c.target) << c.port << " " << c.value.value_or("(unset)");
    }
}

TEST_F(PrinterOutputTest, SpoolerAndCommandsGetUtf8InAUtf8Locale) {
    struct Case {
        int port;
        std::optional<std::string> value;
        bool utf8Locale;
        bool toUtf8;
    } cases[] = {
        {0, std::nullopt, true, true},     // the spooler
        {1, "|lpr -P office", true, true},  // a command
        {0, std::nullopt, false, false},    // not in a UTF-8 locale
        {1, "|lpr -P office", false, false},
        {0, "/dev/usb/lp0", true, false},   // a PC printer reads code page 437
        {2, "printed.txt", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(destinationFor(c.port, c.value, c.utf8Locale).toUtf8, c.toUtf8)
            << c.value.value_or("(unset)") << " " << c.utf8Locale;
    }

    // Box characters, accented letters and the PC's symbols become their UTF-8 form; the
    // highlighting marks go; the layout's controls stay as they are.
    std::string laid = "   \xDA\xC4\xBF \x01" "caf\x82\x01 \x02\x84\x94\x81\xE1\x02 \x18\x1E\x7F\b\t\r\n\f";
    std::string text = "   ┌─┐ café äöüß ↑▲⌂\b\t\r\n\f";
    std::string file = path("utf8.prn");
    PrinterOutput d;
    Destination destination{Kind::Command, "cat > '" + file + "'", true};
    EXPECT_TRUE(allAccepted(send(d, destination, laid)));
    EXPECT_EQ(d.handOver(Millis(5000)), "");
    EXPECT_EQ(read(file), text);
}

TEST_F(PrinterOutputTest, ErrorsBecomePrinterStatus) {
    struct Case {
        int error;
        uint8_t status;
    } cases[] = {
        {ENOSPC, 0x21}, {EIO, 0x81}, {EBUSY, 0x81}, {EACCES, 0x01}, {ENOENT, 0x01}, {ENXIO, 0x01},
    };
    for (const Case& c : cases) EXPECT_EQ(statusForErrno(c.error), c.status) << c.error;
}

TEST_F(PrinterOutputTest, FileGetsTheJobAppendedByteForByte) {
    std::string file = path("out.prn");
    {
        std::ofstream(file) << "earlier job|";
    }
    PrinterOutput d;
    Destination destination{Kind::Path, file};
    std::string page = pageBytes();
    EXPECT_TRUE(allAccepted(send(d, destination, page)));
    EXPECT_EQ(d.handOver(Millis(1000)), "");
    EXPECT_FALSE(d.jobOpen());
    EXPECT_EQ(read(file), "earlier job|" + page);

    // A file that does not exist yet is created.
    std::string fresh = path("fresh.prn");
    EXPECT_TRUE(allAccepted(send(d, Destination{Kind::Path, fresh}, "abc")));
    d.handOver(Millis(1000));
    EXPECT_EQ(read(fresh), "abc");
}

TEST_F(PrinterOutputTest, DeviceErrorsShowAtTheFirstByte) {
    PrinterOutput d;
    // A missing device is a time-out, and no file appears in its place.
    std::string missing = "/dev/readme-test-no-such-printer";
    EXPECT_EQ(d.put(Destination{Kind::Path, missing}, 'x'), kStatusTimeOut);
    struct stat st;
    EXPECT_NE(stat(missing.c_str(), &st), 0) << "a missing device must not become a file";
    EXPECT_NE(d.lastFailure().find("No such file"), std::string::npos) << d.lastFailure();
    // Nor through a link that leads to it.
    std::string link = path("printer");
    ASSERT_EQ(symlink(missing.c_str(), link.c_str()), 0);
    EXPECT_EQ(d.put(Destination{Kind::Path, link}, 'x'), kStatusTimeOut);
    bool created = stat(missing.c_str(), &st) == 0;
    if (created) unlink(missing.c_str());
    EXPECT_FALSE(created) << "a link to a missing device must not make it a file";

    // A full device is out of paper, on every retry of the byte.
    Destination full{Kind::Path, "/dev/full"};
    EXPECT_EQ(d.put(full, 'x'), kStatusOutOfPaper);
    EXPECT_EQ(d.put(full, 'x'), kStatusOutOfPaper);
    EXPECT_EQ(d.handOver(Millis(100)), "") << "the dialog has shown it; nothing more to report";

    // Not connected.
    EXPECT_EQ(d.put(Destination{}, 'x'), kStatusTimeOut);
}

TEST_F(PrinterOutputTest, NoSpellingOfAPathMakesAFileUnderDev) {
    // Each names a missing device through another spelling of /dev: the folder is what counts.
    std::string devLink = path("devices");
    ASSERT_EQ(symlink("/dev", devLink.c_str()), 0);
    std::string cwdBefore(4096, '\0');
    ASSERT_NE(getcwd(cwdBefore.data(), cwdBefore.size()), nullptr);
    ASSERT_EQ(chdir("/dev/shm"), 0);
    struct Case {
        std::string path;
        std::string made;  // where a file would appear
    } cases[] = {
        {"/usr/../dev/readme-test-lp5", "/dev/readme-test-lp5"},
        {"/./dev/readme-test-lp6", "/dev/readme-test-lp6"},
        {"//dev//readme-test-lp7", "/dev/readme-test-lp7"},
        {devLink + "/readme-test-lp8", "/dev/readme-test-lp8"},
        {devLink + "/shm/readme-test-lp9", "/dev/shm/readme-test-lp9"},
        {"readme-test-lp10", "/dev/shm/readme-test-lp10"},  // relative, in a folder under /dev
    };
    for (const Case& c : cases) {
        PrinterOutput d;
        EXPECT_EQ(d.put(Destination{Kind::Path, c.path}, 'x'), kStatusTimeOut) << c.path;
        EXPECT_NE(d.lastFailure().find("No such file"), std::string::npos) << d.lastFailure();
        struct stat st;
        bool created = stat(c.made.c_str(), &st) == 0;
        if (created) unlink(c.made.c_str());
        EXPECT_FALSE(created) << c.path << " made " << c.made;
    }
    ASSERT_EQ(chdir(cwdBefore.c_str()), 0);

    // A folder reached through a link elsewhere still gets its new file.
    std::string folderLink = path("folder");
    ASSERT_EQ(symlink(dir_.c_str(), folderLink.c_str()), 0);
    PrinterOutput d;
    EXPECT_EQ(d.put(Destination{Kind::Path, folderLink + "/../" + dir_.substr(dir_.rfind('/') + 1) + "/new.prn"}, 'x'),
              kStatusAccepted);
    d.handOver(Millis(1000));
    EXPECT_EQ(read(path("new.prn")), "x");
}

TEST_F(PrinterOutputTest, CommandGetsTheJobOnItsStandardInput) {
    std::string file = path("piped.prn");
    PrinterOutput d;
    Destination destination{Kind::Command, "cat > '" + file + "'"};
    std::string page = pageBytes();
    EXPECT_TRUE(allAccepted(send(d, destination, page)));
    EXPECT_EQ(d.handOver(Millis(5000)), "");
    EXPECT_EQ(read(file), page);
}

TEST_F(PrinterOutputTest, CommandThatRefusesTheJobAsksAgainInTheBackground) {
    struct Case {
        std::string command;
        std::string why;
    } cases[] = {
        {"false", "the command ended with status 1"},
        {"readme-test-no-such-command", "not found"},
        {"echo 'lp: Error - no default destination available.' >&2; exit 1",
         "lp: Error - no default destination available."},
    };
    for (const Case& c0 : cases) {
        // The command refuses a moment later, once the job is laid out; a refusal that comes
        // while it is laid out shows in a byte's status instead (see CommandThatDiesMidJob...).
        Case c{"sleep 0.3; " + c0.command, c0.why};
        PrinterOutput d;
        Destination destination{Kind::Command, c.command};
        // Nothing waits for the command while the job is laid out.
        EXPECT_TRUE(allAccepted(send(d, destination, "a job\f"))) << c.command;
        d.endJob();
        EXPECT_EQ(untilAsked(d), kStatusOffLine) << c.command;
        EXPECT_NE(d.lastFailure().find(c.why), std::string::npos) << d.lastFailure();
        // A retry starts the command again with the whole job, and it refuses again.
        d.retry();
        EXPECT_EQ(untilAsked(d), kStatusOffLine) << c.command;
        EXPECT_EQ(d.giveUp(), "6 bytes of the job not printed: " + d.lastFailure());
        EXPECT_FALSE(d.jobOpen());
    }
}

TEST_F(PrinterOutputTest, RefusalIsSeenWhenTheViewerWasStartedWithChildrenIgnored) {
    // A parent that ignores SIGCHLD passes that on: the kernel then reaps the commands itself,
    // and their exit status would be lost.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCHLD, &ignore, &previous);
    PrinterOutput d;
    send(d, Destination{Kind::Command, "sleep 0.3; false"}, "x");
    std::string atOnce = d.handOver(Millis(5000));
    EXPECT_TRUE(allAccepted(send(d, Destination{Kind::Command, "cat >/dev/null; exit 4"}, "job")));
    std::string late = d.handOver(Millis(5000));
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(atOnce, "1 byte of the job not printed: the command ended with status 1");
    EXPECT_EQ(late, "the command ended with status 4");
}

TEST_F(PrinterOutputTest, RefusalAfterTheLastByteComesBackFromTheHandOver) {
    PrinterOutput d;
    Destination destination{Kind::Command, "cat > /dev/null; echo 'queue stopped' >&2; exit 3"};
    EXPECT_TRUE(allAccepted(send(d, destination, "a short job\f")));
    EXPECT_EQ(d.handOver(Millis(5000)), "queue stopped");
}

TEST_F(PrinterOutputTest, CommandThatStopsReadingWellTakesTheRestAsSent) {
    std::string file = path("head.prn");
    PrinterOutput d;
    Destination destination{Kind::Command, "head -c 10 > '" + file + "'"};
    EXPECT_TRUE(allAccepted(send(d, destination, pageBytes() + pageBytes() + pageBytes())));
    EXPECT_EQ(d.handOver(Millis(5000)), "");
    EXPECT_EQ(read(file), pageBytes().substr(0, 10));
}

TEST_F(PrinterOutputTest, HeldBytesPastTheLimitWaitAndTimeOut) {
    // The job is held while the command does not read it; past the limit a byte waits for the
    // destination, at most the stall limit, and then times out.
    PrinterOutput d(Millis(200), 64 * 1024);
    Destination destination{Kind::Command, "sleep 2"};  // never reads
    std::string big(512 * 1024, 'x');
    std::size_t accepted = 0;
    uint8_t status = kStatusAccepted;
    for (char c : big) {
        status = d.put(destination, static_cast<uint8_t>(c));
        if (status != kStatusAccepted) break;
        ++accepted;
    }
    EXPECT_EQ(status, kStatusTimeOut);
    EXPECT_LT(accepted, big.size());
    EXPECT_EQ(accepted, 64u * 1024);
    // Retrying the byte waits again and still times out: the job stays open meanwhile.
    EXPECT_EQ(d.put(destination, 'x'), kStatusTimeOut);
    EXPECT_TRUE(d.jobOpen());
    EXPECT_EQ(d.handOver(Millis(0)), "") << "cancelled in the dialog: dropped quietly";
    EXPECT_FALSE(d.jobOpen());
}

TEST_F(PrinterOutputTest, StalledCommandGetsEveryByteOnceAfterRetry) {
    // The command takes 2,000 bytes, stalls, then reads the rest: a job far larger than the
    // pipe, so that most of it is still held here when the stall shows.
    std::string a = path("a"), b = path("b");
    PrinterOutput d(Millis(300));
    Destination destination{
        Kind::Command, "dd bs=1 count=2000 status=none >'" + a + "'; sleep 1; cat >'" + b + "'"};
    std::string job = bigJob();
    EXPECT_TRUE(allAccepted(send(d, destination, job)));
    EXPECT_GT(d.held(), 64u * 1024);
    d.endJob();
    EXPECT_EQ(untilAsked(d), kStatusTimeOut);
    EXPECT_NE(d.lastFailure().find("took no bytes"), std::string::npos) << d.lastFailure();
    int asked = 1;
    d.retry();
    while (untilAsked(d) != 0) {
        ++asked;
        d.retry();
    }
    EXPECT_FALSE(d.jobOpen());
    EXPECT_LE(asked, 20);
    EXPECT_TRUE(read(a) + read(b) == job) << read(a).size() << " + " << read(b).size() << " of "
                                          << job.size();
}

TEST_F(PrinterOutputTest, CommandThatDiesMidJobGetsEveryByteOnceAfterRetry) {
    // The first run of the command takes 3,000 bytes and fails; the retry's run takes the rest.
    struct Case {
        const char* when;
        bool whileLaidOut;  // the failure shows in a byte's status, not in the background
    } cases[] = {{"while the job is laid out", true}, {"while it is handed over", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        std::string out = path(std::string("out-") + (c.whileLaidOut ? "1" : "2"));
        std::string flag = out + ".ran";
        PrinterOutput d(Millis(5000));
        // Handed over: the first run waits until the whole job is laid out.
        std::string go = out + ".go";
        std::string first = c.whileLaidOut ? "" : "while [ ! -e '" + go + "' ]; do sleep 0.05; done; ";
        Destination destination{Kind::Command, "if [ -e '" + flag + "' ]; then cat >>'" + out +
                                                   "'; else touch '" + flag + "'; " + first +
                                                   "dd bs=1 count=3000 status=none >>'" + out +
                                                   "'; exit 1; fi"};
        std::string job = bigJob();
        std::size_t refused = 0;
        for (std::size_t i = 0; i < job.size(); ++i) {
            if (c.whileLaidOut && i == 10000) {
                // Laid out: the first run takes its 3,000 bytes and ends meanwhile.
                for (int wait = 0; wait < 500 && read(out).size() < 3000; ++wait) usleep(10000);
                usleep(300000);
            }
            // As the printer layer does after the dialog's "retry": the same byte again.
            while (d.put(destination, static_cast<uint8_t>(job[i])) != kStatusAccepted) {
                EXPECT_EQ(++refused, 1u) << d.lastFailure();
                if (refused > 1) return;
            }
        }
        EXPECT_EQ(refused, c.whileLaidOut ? 1u : 0u);
        d.endJob();
        std::ofstream{go};
        int asked = 0;
        while (uint8_t status = untilAsked(d)) {
            EXPECT_EQ(status, kStatusOffLine);
            EXPECT_EQ(d.lastFailure(), "the command ended with status 1");
            if (++asked > 1) break;
            d.retry();
        }
        EXPECT_EQ(asked, c.whileLaidOut ? 0 : 1);
        EXPECT_FALSE(d.jobOpen());
        EXPECT_TRUE(read(out) == job) << read(out).size() << " of " << job.size();
    }
}

TEST_F(PrinterOutputTest, JobLaidOutDuringAnEarlierHandOverWaitsItsTurn) {
    // Each job gets a run of the command of its own, in order.
    std::string out = path("queued.prn");
    PrinterOutput d;
    Destination destination{Kind::Command, "sleep 0.3; cat >>'" + out + "'"};
    std::string first = pageBytes(), second = bigJob();
    EXPECT_TRUE(allAccepted(send(d, destination, first)));
    d.endJob();
    d.pump();
    EXPECT_TRUE(allAccepted(send(d, destination, second)));
    d.endJob();
    EXPECT_EQ(untilAsked(d), 0);
    EXPECT_TRUE(read(out) == first + second) << read(out).size() << " of " << first.size() + second.size();
}

TEST_F(PrinterOutputTest, UnfinishedJobAtTheEndIsWaitedForAndReported) {
    PrinterOutput d(Millis(300));
    EXPECT_TRUE(allAccepted(send(d, Destination{Kind::Command, "sleep 5"}, pageBytes())));
    auto before = std::chrono::steady_clock::now();
    std::string report = d.handOver(Millis(2000));
    auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(report, std::to_string(pageBytes().size()) +
                          " bytes of the job not printed: the printer took no bytes for 1 s");
    EXPECT_LT(took, std::chrono::seconds(4)) << "bounded by the wait, not by the command";
    EXPECT_FALSE(d.jobOpen());
}

}  // namespace
