// The readmec command line: what each command writes, its messages and its exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "helpdata/help_data.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "compiler_test_util.h"

namespace {

const char kSource[] =
    "@title Bundled help\n"
    "@topic First\n"
    "Hello from ~bthe manual~b.\n"
    "@menu More\n"
    "@topic Second\n"
    "Deeper.\n"
    "@end\n";

std::string ownExecutable() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

int fakeViewerThatMustNotRun(const char*, int, const char* const*) {
    ADD_FAILURE() << "the viewer was started";
    return 0;
}

TEST(Commands, BuildWritesAHelpFile) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    const RunResult r = runReadmec({"build", dir.path("a.rdm"), "-o", dir.path("a.hlp")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.path("a.hlp")), bytesOf(helpBuildHelpFile(blockOf(kSource))));
    // The long and the joined spellings of the option do the same.
    EXPECT_EQ(runReadmec({"build", "--output=" + dir.path("b.hlp"), dir.path("a.rdm")}).status, 0);
    EXPECT_EQ(runReadmec({"build", "-o" + dir.path("c.hlp"), dir.path("a.rdm")}).status, 0);
    EXPECT_EQ(readFile(dir.path("b.hlp")), readFile(dir.path("a.hlp")));
    EXPECT_EQ(readFile(dir.path("c.hlp")), readFile(dir.path("a.hlp")));
}

TEST(Commands, BuildWritesNothingOnError) {
    ScratchDir dir;
    writeFile(dir.path("bad.rdm"), "@topic Fine\nok\n@topic Broken\nthis ~q is wrong\n");
    writeFile(dir.path("old.hlp"), "previous contents");
    RunResult r = runReadmec({"build", dir.path("bad.rdm"), "-o", dir.path("new.hlp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(dir.path("bad.rdm") + ":4:6: error: unknown markup ~q", 0), 0u) << r.err;
    EXPECT_FALSE(fileExists(dir.path("new.hlp")));
    r = runReadmec({"build", dir.path("bad.rdm"), "-o", dir.path("old.hlp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(dir.path("old.hlp")), "previous contents");
    // A missing source, or an output folder that does not exist, also fails with nothing left.
    r = runReadmec({"build", dir.path("none.rdm"), "-o", dir.path("x.hlp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open " + dir.path("none.rdm")), std::string::npos) << r.err;
    writeFile(dir.path("good.rdm"), kSource);
    r = runReadmec({"build", dir.path("good.rdm"), "-o", dir.path("no/such/dir.hlp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("readmec: cannot create a temporary file"), std::string::npos) << r.err;
}

// Outputs land where the name leads: through a symbolic link (even one to a file not made yet)
// into the file it names, into a pipe as a stream. A rename over a pipe or a device would have
// put a plain file in its place.
TEST(Commands, OutputsGoThroughLinksAndIntoPipes) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    const std::string expected = bytesOf(helpBuildHelpFile(blockOf(kSource)));
    ASSERT_EQ(symlink("target.hlp", dir.path("link.hlp").c_str()), 0);
    for (int pass = 0; pass < 2; ++pass) {  // first to nothing, then over the file
        const RunResult r = runReadmec({"build", dir.path("a.rdm"), "-o", dir.path("link.hlp")});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(lstat(dir.path("link.hlp").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "pass " << pass << ": the link is kept";
        EXPECT_EQ(readFile(dir.path("target.hlp")), expected) << "pass " << pass;
    }

    const std::string fifo = dir.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open first, so the small source fits in the pipe without a reader
    // waiting on it, and nothing hangs when the pipe is not written.
    const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const RunResult r = runReadmec({"dump", dir.path("target.hlp"), "-o", fifo});
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(readEnd, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    close(readEnd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, runReadmec({"dump", dir.path("target.hlp")}).out);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe";
}

// A folder named as an input or an output is refused with a message, and nothing is written.
TEST(Commands, FoldersAreRefused) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    const std::string folder = dir.path("");
    const std::vector<std::vector<std::string>> cases = {
        {"build", folder, "-o", dir.path("out")},
        {"build", dir.path("a.rdm"), "-o", folder},
        {"bundle", dir.path("a.rdm"), "-o", dir.path("out"), "--viewer", folder},
        {"bundle", folder, "-o", dir.path("out"), "--viewer", ownExecutable()},
        {"dump", folder},
        {"check", folder},
        {"view", folder},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult r = runReadmec(args, fakeViewerThatMustNotRun);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE((r.err + r.out).find("it is a folder"), std::string::npos)
            << args[0] << "\nerr: " << r.err << "\nout: " << r.out;
        EXPECT_FALSE(fileExists(dir.path("out"))) << args[0];
    }
}

// Nothing larger than kMaxSourceBytes is read: a regular file is refused by its size, a device
// or a pipe once it has given one byte more. /dev/zero never ends.
TEST(Commands, InputsLargerThanTheLimitAreRefused) {
    ScratchDir dir;
    const std::string big = dir.path("big.rdm");
    writeFile(big, "");
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kMaxSourceBytes) + 1), 0);
    const std::string exactly = dir.path("exactly.rdm");
    writeFile(exactly, "");
    ASSERT_EQ(truncate(exactly.c_str(), static_cast<off_t>(kMaxSourceBytes)), 0);
    for (const std::string& input : {big, std::string("/dev/zero")}) {
        const RunResult r = runReadmec({"build", input, "-o", dir.path("out.hlp")});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.err, "readmec: cannot read " + input +
                             ": it is larger than 134,217,728 bytes, the most readmec reads\n");
        EXPECT_FALSE(fileExists(dir.path("out.hlp")));
    }
    // A source of exactly the limit is read; it fails only for what it holds: one line of
    // zero bytes, far longer than a line may be.
    const RunResult r = runReadmec({"build", exactly, "-o", dir.path("out.hlp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, exactly + ":1:1: error: the line is 134,217,728 bytes long; a source line "
                               "holds at most 1,048,576 bytes\n");
}

// An output that is one of the inputs, by its own name, a symbolic link or a hard link, is
// refused before anything is written: the input stays as it was.
TEST(Commands, AnOutputThatIsAnInputIsRefused) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    const std::string helpFile = bytesOf(helpBuildHelpFile(blockOf(kSource)));
    writeFile(dir.path("a.hlp"), helpFile);
    ASSERT_EQ(symlink("a.rdm", dir.path("link.rdm").c_str()), 0);
    ASSERT_EQ(link(dir.path("a.hlp").c_str(), dir.path("hard.hlp").c_str()), 0);
    // A viewer to bundle with: a copy of a help file serves, its load image is its MZ header.
    writeFile(dir.path("viewer"), helpFile);
    const std::vector<std::vector<std::string>> cases = {
        {"build", dir.path("a.rdm"), "-o", dir.path("a.rdm")},
        {"build", dir.path("a.rdm"), "-o", dir.path("link.rdm")},
        {"build", dir.path("link.rdm"), "-o", dir.path("a.rdm")},
        {"dump", dir.path("a.hlp"), "-o", dir.path("a.hlp")},
        {"dump", dir.path("a.hlp"), "-o", dir.path("hard.hlp")},
        {"bundle", dir.path("a.hlp"), "-o", dir.path("a.hlp"), "--viewer", dir.path("viewer")},
        {"bundle", dir.path("a.rdm"), "-o", dir.path("viewer"), "--viewer", dir.path("viewer")},
    };
    for (const std::vector<std::string>& args : cases) {
        const RunResult r = runReadmec(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1] << " -o " << args[3];
        EXPECT_NE(r.err.find("readmec: cannot write " + args[3] + ": it is the input "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(readFile(dir.path("a.rdm")), kSource);
    EXPECT_EQ(readFile(dir.path("a.hlp")), helpFile);
    EXPECT_EQ(readFile(dir.path("viewer")), helpFile);
    struct stat st {};
    ASSERT_EQ(lstat(dir.path("link.rdm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A device is read and written as a stream: the same device on both sides replaces nothing.
    const RunResult r = runReadmec({"build", "/dev/null", "-o", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A file that is replaced keeps its permission bits; a program bundle writes stays runnable by
// whoever may read it. A new file gets the usual mode.
TEST(Commands, ReplacingAFileKeepsItsMode) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    struct Case {
        std::vector<std::string> args;
        mode_t before;  // 0: no file there yet
        mode_t after;
    };
    const mode_t mask = umask(022);
    const Case cases[] = {
        {{"build", dir.path("a.rdm"), "-o", dir.path("private.hlp")}, 0600, 0600},
        {{"build", dir.path("a.rdm"), "-o", dir.path("shared.hlp")}, 0664, 0664},
        {{"build", dir.path("a.rdm"), "-o", dir.path("new.hlp")}, 0, 0644},
        {{"dump", dir.path("private.hlp"), "-o", dir.path("private.rdm")}, 0640, 0640},
        {{"bundle", dir.path("a.rdm"), "-o", dir.path("prog"), "--viewer", ownExecutable()},
         0640, 0750},
        {{"bundle", dir.path("a.rdm"), "-o", dir.path("newprog"), "--viewer", ownExecutable()},
         0, 0755},
    };
    for (const Case& c : cases) {
        const std::string& output = c.args[3];
        if (c.before != 0) {
            writeFile(output, "old");
            ASSERT_EQ(chmod(output.c_str(), c.before), 0);
        }
        const RunResult r = runReadmec(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat(output.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << output;
        EXPECT_NE(readFile(output), "old") << output;
    }
    umask(mask);
}

// Whatever is thrown inside a command (here: standard output fails with an exception) ends it
// with one line on standard error and status 1.
TEST(Commands, AnythingThrownEndsWithOneLineAndStatusOne) {
    struct FailingBuffer : std::streambuf {
        int overflow(int) override { return traits_type::eof(); }
    } failing;
    std::ostream out(&failing);
    out.exceptions(std::ios::badbit);
    std::ostringstream err;
    const char* argv[] = {"readmec", "--help"};
    EXPECT_EQ(readmecMain(2, argv, out, err, nullptr), 1);
    const std::string message = err.str();
    EXPECT_EQ(message.rfind("readmec: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
}

// Messages quote at most a short piece of what they complain about.
TEST(Commands, MessagesQuoteOnlyAnExcerpt) {
    const std::string huge(100000, 'x');
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{huge}, {"build", "--" + huge}, {"build", "-" + huge}}) {
        const RunResult r = runReadmec(args);
        EXPECT_EQ(r.status, 2);
        const std::string firstLine = r.err.substr(0, r.err.find('\n'));
        EXPECT_LT(firstLine.size(), 120u) << firstLine.substr(0, 200);
        EXPECT_NE(firstLine.find("xxx..."), std::string::npos) << firstLine.substr(0, 200);
    }
}

TEST(Commands, HelpSourceIsNoHelpFile) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    for (const char* command : {"dump", "check"}) {
        const RunResult r = runReadmec({command, dir.path("a.rdm")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE((r.err + r.out).find("the file is no program or help file"), std::string::npos)
            << command << "\nerr: " << r.err << "\nout: " << r.out;
    }
}

TEST(Commands, TheManualBuildsCleanly) {
    ScratchDir dir;
    const std::string manual = std::string(README_SOURCE_DIR) + "/docs/manual.rdm";
    RunResult r = runReadmec({"build", manual, "-o", dir.path("manual.hlp")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "no warnings either";
    r = runReadmec({"check", "--strict", dir.path("manual.hlp")});
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Commands, ReplaceOptionWarnsAndBuilds) {
    ScratchDir dir;
    writeFile(dir.path("e.rdm"), "@topic Euro\n5 \u20AC\n");
    EXPECT_EQ(runReadmec({"build", dir.path("e.rdm"), "-o", dir.path("e.hlp")}).status, 1);
    const RunResult r = runReadmec({"build", "-r", dir.path("e.rdm"), "-o", dir.path("e.hlp")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(":2:3: warning: "), std::string::npos) << r.err;
    EXPECT_NE(readFile(dir.path("e.hlp")).find("5 ?\n"), std::string::npos);
}

TEST(Commands, UsageErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* stream;  // "out" or "err"
        const char* text;
    };
    const Case cases[] = {
        {{}, 2, "err", "Usage: readmec COMMAND"},
        {{"--help"}, 0, "out", "Usage: readmec COMMAND"},
        {{"--version"}, 0, "out", "readmec "},
        {{"frobnicate"}, 2, "err", "unknown command 'frobnicate'"},
        {{"build", "a.rdm"}, 2, "err", "name the help file to write with -o FILE"},
        {{"build", "-o", "x"}, 2, "err", "expected one SOURCE file"},
        {{"build", "a.rdm", "-o"}, 2, "err", "option '-o' needs a value"},
        {{"build", "--wobble", "a.rdm"}, 2, "err", "unknown option '--wobble'"},
        {{"check", "--strict=yes", "a"}, 2, "err", "option --strict takes no value"},
        {{"dump", "a", "b"}, 2, "err", "expected one FILE"},
        {{"build", "--help"}, 0, "out", "Usage: readmec build SOURCE -o FILE"},
        {{"bundle", "-h"}, 0, "out", "Usage: readmec bundle INPUT -o PROGRAM"},
        {{"help", "dump"}, 0, "out", "Usage: readmec dump FILE"},
        {{"check", "--help"}, 0, "out", "Usage: readmec check FILE"},
        {{"view", "--help"}, 0, "out", "Usage: readmec view FILE [-s]"},
    };
    for (const Case& c : cases) {
        const RunResult r = runReadmec(c.args);
        EXPECT_EQ(r.status, c.status) << c.text;
        const std::string& stream = std::string(c.stream) == "out" ? r.out : r.err;
        EXPECT_NE(stream.find(c.text), std::string::npos) << c.text << "\nout: " << r.out
                                                          << "\nerr: " << r.err;
    }
}

TEST(Commands, DumpPrintsOrWritesSource) {
    ScratchDir dir;
    const std::vector<uint8_t> file = helpBuildHelpFile(blockOf(kSource));
    writeFile(dir.path("a.hlp"), bytesOf(file));
    const RunResult r = runReadmec({"dump", dir.path("a.hlp")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("@topic First\nHello from ~bthe manual~b.\n"), std::string::npos) << r.out;
    EXPECT_EQ(runReadmec({"dump", dir.path("a.hlp"), "-o", dir.path("a.rdm")}).status, 0);
    EXPECT_EQ(readFile(dir.path("a.rdm")), r.out);

    // A file name that no source line can hold still gives a source that builds.
    const std::string odd = dir.path("two\nlines\xff.hlp");
    writeFile(odd, bytesOf(file));
    const RunResult oddDump = runReadmec({"dump", odd});
    EXPECT_EQ(oddDump.status, 0) << oddDump.err;
    EXPECT_EQ(buildBlock(compileSource(oddDump.out, "dumped.rdm")), blockOf(kSource)) << oddDump.out;

    writeFile(dir.path("empty"), "MZ");
    const RunResult none = runReadmec({"dump", dir.path("empty")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no load image"), std::string::npos) << none.err;
}

TEST(Commands, CheckExitStatus) {
    ScratchDir dir;
    std::vector<uint8_t> block = blockOf(kSource);
    writeFile(dir.path("good.hlp"), bytesOf(helpBuildHelpFile(block)));
    RunResult r = runReadmec({"check", dir.path("good.hlp")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, dir.path("good.hlp") + ": 3 topics in 2 menus, 0 errors, 0 warnings: "
                                           "the viewer can use it\n");

    put16(block, recordAt(0, 12), 2);  // a wrong textWidth: a warning
    writeFile(dir.path("warn.hlp"), bytesOf(helpBuildHelpFile(block)));
    EXPECT_EQ(runReadmec({"check", dir.path("warn.hlp")}).status, 0);
    EXPECT_EQ(runReadmec({"check", "--strict", dir.path("warn.hlp")}).status, 1);
    r = runReadmec({"check", "-q", dir.path("warn.hlp")});
    EXPECT_EQ(r.out.find("the viewer can use it"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("warning: record 1 \"First\": textWidth is 2"), std::string::npos) << r.out;

    put32(block, recordAt(0, 0), 99999);  // a text outside the block: an error
    writeFile(dir.path("bad.hlp"), bytesOf(helpBuildHelpFile(block)));
    r = runReadmec({"check", dir.path("bad.hlp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("the viewer cannot use it"), std::string::npos) << r.out;
}

// The program bundle writes is found and read by the viewer's own reader.
TEST(Commands, BundledProgramIsReadByTheViewersReader) {
    ScratchDir dir;
    ScopedVirtualMachine vm;
    writeFile(dir.path("a.rdm"), kSource);
    const std::string viewer = ownExecutable();  // any ELF executable serves as the image
    RunResult r = runReadmec({"bundle", dir.path("a.rdm"), "-o", dir.path("prog"), "--viewer", viewer});
    ASSERT_EQ(r.status, 0) << r.err;

    struct stat st {};
    ASSERT_EQ(stat(dir.path("prog").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the program is executable";
    ASSERT_EQ(helpDataOpen(dir.path("prog").c_str()), 1) << vm.vm.standardOutput();
    EXPECT_STREQ(helpHeader.title, "Bundled help");
    EXPECT_EQ(topicCount, 3);
    TopicRecord record{};
    ASSERT_TRUE(helpReadRecord(0, &record));
    EXPECT_STREQ(record.title, "First");
    char* text = helpTextLoad(&record);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Hello from \x01the manual\x01.\n");
    heapFree(text);
    ASSERT_TRUE(helpReadRecord(2, &record));
    EXPECT_EQ(record.parentMenu, 1);
    helpDataClose();

    // A help file serves as input too; bundled onto a program that already carries help data,
    // the new block replaces the old one.
    HelpBlockSource other;
    other.title = "Second block";
    other.topics.push_back({"Only", "one\n"});
    writeFile(dir.path("b.hlp"), bytesOf(helpBuildHelpFile(helpBuildBlock(other))));
    r = runReadmec({"bundle", dir.path("b.hlp"), "-o", dir.path("prog2"), "--viewer", dir.path("prog")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(helpDataOpen(dir.path("prog2").c_str()), 1);
    EXPECT_STREQ(helpHeader.title, "Second block");
    EXPECT_EQ(topicCount, 1);
    helpDataClose();
    // The old block is replaced, not stacked: the same program as bundling the bare image once.
    r = runReadmec({"bundle", dir.path("b.hlp"), "-o", dir.path("prog3"), "--viewer", viewer});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(dir.path("prog2")) == readFile(dir.path("prog3")))
        << "re-bundling gave " << readFile(dir.path("prog2")).size() << " bytes, bundling once "
        << readFile(dir.path("prog3")).size();
}

TEST(Commands, BundleFailures) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    writeFile(dir.path("not-a-viewer"), "");
    RunResult r = runReadmec({"bundle", dir.path("a.rdm"), "-o", dir.path("p"), "--viewer",
                              dir.path("not-a-viewer")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fileExists(dir.path("p")));
    // A help file without a usable block is refused, as is a viewer that cannot be found.
    writeFile(dir.path("short.hlp"), bytesOf(helpBuildHelpFile(std::vector<uint8_t>(40, 1))));
    r = runReadmec({"bundle", dir.path("short.hlp"), "-o", dir.path("p"), "--viewer", ownExecutable()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("shorter than its 126-byte header"), std::string::npos) << r.err;
    r = runReadmec({"bundle", dir.path("a.rdm"), "-o", dir.path("p")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot find the viewer"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir.path("p")));
}

// A viewer that is no well-formed 64-bit ELF executable is refused with the reason, and an
// existing output stays as it was.
TEST(Commands, BundleRefusesWhatIsNoViewer) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    writeFile(dir.path("p"), "old program");
    std::string elf = readFile(ownExecutable());
    struct Case {
        const char* what;
        std::string viewer;
        const char* says;
    } cases[] = {
        {"a script", "#!/bin/sh\nexec less \"$0\"\n", "ELF magic"},
        {"truncated", elf.substr(0, 1000), "truncated"},
        {"32-bit", elf.substr(0, 4) + '\x01' + elf.substr(5), "32-bit"},
        {"big-endian", elf.substr(0, 5) + '\x02' + elf.substr(6), "big-endian"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path("viewer"), c.viewer);
        RunResult r = runReadmec({"bundle", dir.path("a.rdm"), "-o", dir.path("p"), "--viewer",
                                  dir.path("viewer")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("not a viewer"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.path("p")), "old program");
    }
}

// What view hands the viewer: the file's path (a compiled temporary file for a source) and
// the viewer's own command line.
struct ViewCall {
    int calls = 0;
    std::string path;
    std::vector<std::string> argv;
    std::string block;  // the file's contents at the time of the call
};
ViewCall lastView;

int fakeViewer(const char* helpPath, int argc, const char* const* argv) {
    ++lastView.calls;
    lastView.path = helpPath;
    lastView.argv.assign(argv, argv + argc);
    lastView.block = readFile(helpPath);
    return 0;
}

TEST(Commands, ViewHandsTheFileToTheViewer) {
    ScratchDir dir;
    const std::string helpFile = bytesOf(helpBuildHelpFile(blockOf(kSource)));
    writeFile(dir.path("a.hlp"), helpFile);
    writeFile(dir.path("a.rdm"), kSource);

    lastView = {};
    EXPECT_EQ(runReadmec({"view", dir.path("a.hlp")}, fakeViewer).status, 0);
    EXPECT_EQ(lastView.path, dir.path("a.hlp"));
    EXPECT_EQ(lastView.argv, std::vector<std::string>{"readme"});

    EXPECT_EQ(runReadmec({"view", "-s", dir.path("a.rdm")}, fakeViewer).status, 0);
    EXPECT_EQ(lastView.argv, (std::vector<std::string>{"readme", "-s"}));
    EXPECT_EQ(lastView.block, helpFile) << "a source is compiled into a help file first";
    EXPECT_FALSE(fileExists(lastView.path)) << "and that file is gone afterwards";

    lastView = {};
    writeFile(dir.path("bare"), std::string("MZ\0\0\1\0", 6));
    RunResult r = runReadmec({"view", dir.path("bare")}, fakeViewer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastView.calls, 0);
    r = runReadmec({"view", dir.path("a.hlp")}, nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("built without the viewer"), std::string::npos);

    // Standard input cannot hold the help: the viewer takes its keys from there.
    r = runReadmec({"view", "-"}, fakeViewer);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("view cannot read help from standard input"), std::string::npos) << r.err;
    EXPECT_EQ(lastView.calls, 0);
}

}  // namespace
