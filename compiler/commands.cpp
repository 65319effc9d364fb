/*
 * Implements the readmec command line. runCommand picks a command from kCommands, parse turns the
 * rest of its arguments into options and files, and one handler per command reads its input,
 * compiles or locates a help block and writes the result. Inputs go through readWhole, which caps
 * their size. Outputs go through writeOutput, and sameFileAsInput refuses an output that is one of
 * the inputs before anything is read. Handlers report through Context, whose usage and fail return
 * kExitUsage and kExitFailed. readmecMain turns any exception that escapes into one line and
 * status 1.
 */
#include "compiler/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "compiler/attributes.h"
#include "compiler/block_file.h"
#include "compiler/check.h"
#include "compiler/diagnostic.h"
#include "compiler/dump.h"
#include "compiler/import.h"
#include "compiler/source.h"
#include "compiler/web_page.h"

namespace {

#ifndef README_VERSION
// The version used when the build does not define one.
#define README_VERSION "1.0.0"
#endif
const char kVersion[] = "readmec " README_VERSION;

const char kUsage[] =
    "Usage: readmec COMMAND [OPTIONS] FILE\n"
    "The help compiler of the readme viewer.\n"
    "\n"
    "Commands:\n"
    "  build SOURCE -o FILE      compile help source into a help file\n"
    "  bundle INPUT -o PROGRAM   make a self-contained program: the viewer with the help\n"
    "                            data of INPUT (a source, or any file that carries help data)\n"
    "  dump FILE [-o SOURCE]     write the help data of any file back as source\n"
    "  check FILE                report what is wrong with the help data of any file\n"
    "  view FILE [-s]            open the help data of a file, or a source, in the viewer\n"
    "  web INPUT -o PAGE         make one self-contained web page that shows the help data\n"
    "                            of INPUT in the browser, as the viewer does in a terminal\n"
    "\n"
    "Run 'readmec COMMAND --help' for a command's options. Source '-' is standard input.\n"
    "Exit status: 0 done, 1 the input has errors or a file cannot be read or written\n"
    "(nothing is written then), 2 the command line is wrong.\n";

// The options of every command that reads a source.
#define IMPORT_OPTIONS_HELP                                                                    \
    "      --from FORMAT     the source's format: rdm (help source), markdown or text; by\n"  \
    "                        default from its name: .md and .markdown are Markdown, .txt\n"   \
    "                        plain text, anything else help source\n"                          \
    "      --title TITLE     the help's title (Markdown, plain text); by default the single\n" \
    "                        top-level heading, else the file's name\n"                        \
    "      --width N         wrap Markdown paragraphs to N columns (20 to 200; default 72)\n"  \
    "      --split-level N   Markdown headings of level N and above start topics (1 to 6;\n"  \
    "                        default 3)\n"

// A subcommand: its name, the text that --help prints, and the options that parse accepts for it.
// -h and --help are accepted for every command without an entry here.
struct Command {
    const char* name;
    const char* help;
    // Options: short form, long form, and whether a value follows.
    struct Option {
        char shortName;
        const char* longName;
        bool takesValue;
    };
    std::vector<Option> options;
};

// runCommand matches these by name, and view is its final case. A new command needs an entry here
// and a branch there, or it would run as view.
const Command kCommands[] = {
    {"build",
     "Usage: readmec build SOURCE -o FILE [--replace]\n"
     "Compiles help source (UTF-8) into a help file: a small MZ header and the help data.\n"
     "\n"
     "  -o, --output FILE   the help file to write (required)\n"
     "  -r, --replace       write '?' for characters without a code page 437 form or a\n"
     "                      replacement, with a warning, instead of stopping with an error\n"
     IMPORT_OPTIONS_HELP
     "  -h, --help          show this help\n"
     "\n"
     "Errors are reported as FILE:LINE:COLUMN: error: MESSAGE; nothing is written then.\n",
     {{'o', "output", true}, {'r', "replace", false}, {0, "from", true}, {0, "title", true},
      {0, "width", true}, {0, "split-level", true}}},
    {"bundle",
     "Usage: readmec bundle INPUT -o PROGRAM [--viewer VIEWER] [--replace]\n"
     "Writes a self-contained program: a copy of the readme viewer with help data in a section\n"
     "of its own, which strip and install -s keep.\n"
     "INPUT is help source, or any file that carries help data (a help file, a program).\n"
     "\n"
     "  -o, --output PROGRAM   the program to write (required); it is made executable\n"
     "      --viewer VIEWER    the viewer to copy, a 64-bit ELF program; by default\n"
     "                         readme-bare (or else readme) next to readmec, or in\n"
     "                         ../libexec/readme or ../lib/readme. Help data it carries\n"
     "                         already is left out.\n"
     "  -r, --replace          as for build\n"
     IMPORT_OPTIONS_HELP
     "  -h, --help             show this help\n",
     {{'o', "output", true}, {0, "viewer", true}, {'r', "replace", false}, {0, "from", true},
      {0, "title", true}, {0, "width", true}, {0, "split-level", true}}},
    {"dump",
     "Usage: readmec dump FILE [-o SOURCE]\n"
     "Writes the help data of FILE (a help file, a bundled program, an old PC program with\n"
     "help data behind its image) as source. Building that source gives the same topics\n"
     "again; help data that readmec built comes back byte for byte.\n"
     "\n"
     "  -o, --output SOURCE   write the source to this file instead of standard output\n"
     "  -h, --help            show this help\n",
     {{'o', "output", true}}},
    {"check",
     "Usage: readmec check FILE [--strict] [--quiet]\n"
     "Reports what the viewer cannot use in the help data of FILE (errors) and where it\n"
     "breaks the rules that readmec keeps (warnings).\n"
     "\n"
     "  -s, --strict   exit with status 1 on warnings too\n"
     "  -q, --quiet    print only what is wrong, without the closing summary\n"
     "  -h, --help     show this help\n"
     "\n"
     "Exit status: 0 the viewer can use the help data, 1 it cannot (or FILE cannot be read).\n",
     {{'s', "strict", false}, {'q', "quiet", false}}},
    {"view",
     "Usage: readmec view FILE [-s]\n"
     "Opens the help data of FILE in the viewer, in this terminal. FILE may also be help\n"
     "source, which is compiled first.\n"
     "\n"
     "  -s, --keep-screen   no title screen, and the screen is left as it was found\n"
     IMPORT_OPTIONS_HELP
     "  -h, --help          show this help\n",
     {{'s', "keep-screen", false}, {0, "from", true}, {0, "title", true}, {0, "width", true},
      {0, "split-level", true}}},
    {"web",
     "Usage: readmec web INPUT -o PAGE [--web-viewer FOLDER] [--replace]\n"
     "Writes one self-contained HTML file that shows the help data of INPUT (help source, or\n"
     "any file that carries help data) in a browser, with the viewer's menus, keys and look,\n"
     "offline: the web viewer (WebAssembly), the help data and a font are inside it.\n"
     "Open PAGE?MMMODE=B (or M) for monochrome colours.\n"
     "\n"
     "  -o, --output PAGE        the page to write (required)\n"
     "      --web-viewer FOLDER  the built web viewer (page.html, readme-web.js and .wasm,\n"
     "                           font.ttf); by default readme-web next to readmec, or\n"
     "                           ../share/readme/web\n"
     "  -r, --replace            as for build\n"
     "  -h, --help               show this help\n",
     {{'o', "output", true}, {0, "web-viewer", true}, {'r', "replace", false}}},
};

// Options are keyed by long name, so -o FILE and --output FILE land in the same entry, and an
// option given twice keeps its last value.
struct Parsed {
    std::map<std::string, std::string> options;  // by long name; flags hold ""
    std::vector<std::string> files;
    bool help = false;
    std::string error;

    bool has(const std::string& name) const { return options.count(name) != 0; }
};

// argv starts after the program and command names. The loop stops at the first error, which is
// left in Parsed::error.
Parsed parse(const Command& command, int argc, const char* const* argv) {
    Parsed p;
    bool onlyFiles = false;
    for (int i = 0; i < argc && p.error.empty(); ++i) {
        const std::string arg = argv[i];
        // "-" (standard input) and an empty argument are files. After "--" every argument is a
        // file, even one that begins with '-'.
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            p.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            p.help = true;
            continue;
        }
        const Command::Option* found = nullptr;
        std::string value;
        bool haveValue = false;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            // For "--width=80", eq is 7, so the name is the 5 characters after "--": "width".
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            for (const Command::Option& o : command.options)
                if (name == o.longName) found = &o;
            // An unknown long name leaves found null and is reported below. A flag given "=value"
            // is an error rather than being ignored.
            if (found && eq != std::string::npos) {
                if (!found->takesValue) {
                    p.error = "option --" + name + " takes no value";
                    break;
                }
                value = arg.substr(eq + 1);
                haveValue = true;
            }
        } else {
            // Short options are matched on their second character only, as -o FILE or -oFILE.
            // "-rq" is refused as unknown because -r takes no value, so flags cannot be bundled.
            for (const Command::Option& o : command.options)
                if (o.shortName != 0 && arg[1] == o.shortName) found = &o;
            if (found && arg.size() > 2) {
                if (!found->takesValue) found = nullptr;  // no bundled flags
                else value = arg.substr(2), haveValue = true;
            }
        }
        if (found == nullptr) {
            p.error = "unknown option '" + excerpt(arg) + "'";
            break;
        }
        // A value given apart is taken from the next argument, even when that argument begins with
        // '-'.
        if (found->takesValue && !haveValue) {
            if (i + 1 >= argc) {
                p.error = "option '" + excerpt(arg) + "' needs a value";
                break;
            }
            value = argv[++i];
        }
        // A flag is stored with an empty value, so has() is the only test it needs.
        p.options[found->longName] = value;
    }
    return p;
}

struct Context {
    std::ostream& out;
    std::ostream& err;
    ViewRunner view;
    const Command& command;

    // For a wrong command line: the message, a pointer to the command's help, and status
    // kExitUsage.
    int usage(const std::string& message) {
        err << "readmec " << command.name << ": " << message << "\n"
            << "Run 'readmec " << command.name << " --help' for its usage.\n";
        return kExitUsage;
    }
    // For a failure of the input or of a file: one line and status kExitFailed.
    int fail(const std::string& message) {
        err << "readmec: " << message << "\n";
        return kExitFailed;
    }
};

// Reads a whole file, or standard input for "-". Nothing larger than kMaxSourceBytes is taken:
// a regular file is refused by its size, anything else (a pipe, a device such as /dev/zero)
// once it has given one byte more, so that no input makes readmec read without end.
bool readWhole(const std::string& path, std::string* text, std::string* message) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *message = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Standard input is never closed here; a descriptor this function opened is closed on every
    // path.
    auto fail = [&](const std::string& why) {
        if (!standardInput) close(fd);
        *message = "cannot read " + name + ": " + why;
        return false;
    };
    const std::string tooLarge = "it is larger than " + withCommas(kMaxSourceBytes) +
                                 " bytes, the most readmec reads";
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (known && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxSourceBytes)
        return fail(tooLarge);
    text->clear();
    // A regular file is read into a string of its size, not one grown by doubling.
    if (known && S_ISREG(st.st_mode)) text->reserve(static_cast<std::size_t>(st.st_size) + 1);
    char buffer[65536];
    for (;;) {
        // At most one byte past the cap is read: with the string at kMaxSourceBytes, room is 1,
        // and that one byte ends the read with tooLarge.
        const std::size_t room = kMaxSourceBytes + 1 - text->size();
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, room));
        // A read cut short by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        text->append(buffer, static_cast<std::size_t>(n));
        if (text->size() > kMaxSourceBytes) {
            // Swapping with an empty string frees the memory at once, which clear() would not.
            std::string().swap(*text);
            return fail(tooLarge);
        }
    }
    if (!standardInput) close(fd);
    return true;
}

// The identity of a regular file (through links): its device and inode. A device or a pipe has
// none here: it is written as a stream, and reading from it and writing to it (a terminal as
// standard input and /dev/stdout) replaces nothing.
struct FileId {
    dev_t device;
    ino_t inode;
};
// For "-", the descriptor of standard input is examined. Anything that is not a regular file, or
// that stat cannot reach, has no identity, so it clashes with nothing.
std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat st {};
    const int result = path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
    if (result != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// An output that is one of the inputs (the same file, by any name or link) would replace what
// was read: refused before anything is read or written. Returns the message, or "".
std::string sameFileAsInput(const std::string& output, const std::vector<std::string>& inputs) {
    // An output that does not exist yet, or is a device or pipe, cannot be an input, so there is
    // nothing to refuse.
    const std::optional<FileId> out = fileIdOf(output);
    if (!out) return {};
    for (const std::string& input : inputs) {
        const std::optional<FileId> in = fileIdOf(input);
        if (in && in->device == out->device && in->inode == out->inode)
            return "cannot write " + output + ": it is the input " +
                   (input == "-" ? std::string("(standard input)") : input) +
                   "; nothing is written";
    }
    return {};
}

// Writes an output file. A regular file, or a new one, is written whole or not at all (a
// temporary file beside it, renamed into place); behind a symbolic link it is the file the link
// names that is replaced, and the link stays. A device or a pipe (/dev/stdout, /dev/null, a
// FIFO) is written to directly: a rename would put a plain file in its place. A folder is
// refused. Returns an empty string on success, else the message.
std::string writeOutput(const std::string& path, const std::vector<uint8_t>& bytes,
                        bool executable = false) {
    struct stat st {};
    // stat follows links, so ENOENT means either no file at all or a link whose target does not
    // exist.
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return "cannot write " + path + ": " + std::strerror(errno);
        // Nothing there yet: a new file, where a link to nothing leads.
        std::string target = path;
        // A dangling link is followed by hand, at most 40 hops, so that the file is created where
        // the link leads. A relative target is taken against the link's own folder: link out/a
        // pointing to ../b gives out/../b.
        for (int hops = 0; hops < 40; ++hops) {
            std::error_code ec;
            const std::filesystem::path link(target);
            if (!std::filesystem::is_symlink(link, ec)) break;
            const std::filesystem::path next = std::filesystem::read_symlink(link, ec);
            if (ec) break;
            target = (next.is_absolute() ? next : link.parent_path() / next).string();
        }
        return helpWriteFile(target, bytes, executable);
    }
    if (S_ISDIR(st.st_mode)) return "cannot write " + path + ": it is a folder";
    if (S_ISREG(st.st_mode)) {
        struct stat link {};
        // A regular file reached through a link is written at its resolved path, which keeps the
        // link. If canonical fails, the path itself is written.
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::canonical(path, ec);
            if (!ec) return helpWriteFile(target.string(), bytes, executable);
        }
        return helpWriteFile(path, bytes, executable);
    }
    // Anything else (a device, a FIFO) is written to in place. O_NOCTTY keeps a terminal opened
    // here from becoming the controlling terminal.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as failure, so the loop cannot spin without end.
        if (n <= 0) {
            const std::string why = n < 0 ? std::strerror(errno) : "nothing was taken";
            close(fd);
            return "cannot write " + path + ": " + why;
        }
        done += static_cast<std::size_t>(n);
    }
    // An error that close reports is treated as a failed write.
    if (close(fd) != 0) return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

// The name used in diagnostics; standard input appears as "<stdin>".
std::string sourceName(const std::string& path) { return path == "-" ? "<stdin>" : path; }

// Files that carry a block begin like a PC or a Linux executable; anything else is source.
// With --from, the input is a source whatever it begins with.
bool looksLikeBlockFile(const std::string& text) {
    return text.rfind("MZ", 0) == 0 || text.rfind("\x7f" "ELF", 0) == 0;
}

// The source's format and the options for importing it, from the command line. Returns a
// message for a wrong command line, else an empty string.
std::string importOptionsOf(const Parsed& p, const std::string& path, SourceFormat* format,
                            ImportOptions* options) {
    *format = path == "-" ? SourceFormat::Help : sourceFormatOf(path);
    // --from overrides the format taken from the name. Standard input has no name, so without
    // --from it is help source.
    if (p.has("from")) {
        const std::optional<SourceFormat> named = sourceFormatNamed(p.options.at("from"));
        if (!named) return "--from takes rdm, markdown or text, not '" + p.options.at("from") + "'";
        *format = *named;
    }
    // An option that is absent leaves its default in ImportOptions untouched. A bad value gives a
    // message that begins with the option's name.
    auto number = [&](const char* name, long min, long max, int* value) -> std::string {
        if (!p.has(name)) return {};
        long n = 0;
        std::string message;
        if (!parseNumber(p.options.at(name), min, max, &n, &message))
            return std::string("--") + name + ": " + message;
        *value = static_cast<int>(n);
        return {};
    };
    std::string message = number("width", kMinImportWidth, kMaxImportWidth, &options->width);
    // split-level is checked only when width was valid, so one message is reported at a time.
    if (message.empty()) message = number("split-level", 1, kMaxSplitLevel, &options->splitLevel);
    if (!message.empty()) return message;
    if (p.has("title")) options->title = p.options.at("title");
    options->replaceUnmappable = p.has("replace");
    return {};
}

// Compiles a source, printing its messages. Empty on errors.
std::vector<uint8_t> compileFile(Context& c, const std::string& path, const std::string& text,
                                 SourceFormat format, const ImportOptions& options) {
    // The diagnostics are printed whether or not the compile succeeds, so warnings show on success
    // too.
    const CompiledHelp help = compileAnySource(text, sourceName(path), format, options);
    printDiagnostics(c.err, help.diagnostics);
    if (!help.ok()) return {};
    std::vector<uint8_t> block = buildBlock(help);
    // A layout failure is reported here. The empty block that is returned makes the caller exit
    // with kExitFailed without a second message.
    if (block.empty()) c.fail(sourceName(path) + ": the help data cannot be laid out");
    return block;
}

// The command line and the same-file test are checked before anything is read. Then the source is
// read, compiled and written, so an error at any step leaves no output.
int build(Context& c, const Parsed& p) {
    if (p.files.size() != 1) return c.usage("expected one SOURCE file");
    if (!p.has("output")) return c.usage("name the help file to write with -o FILE");
    SourceFormat format;
    ImportOptions options;
    std::string message = importOptionsOf(p, p.files[0], &format, &options);
    if (!message.empty()) return c.usage(message);
    message = sameFileAsInput(p.options.at("output"), {p.files[0]});
    if (!message.empty()) return c.fail(message);
    std::string text;
    if (!readWhole(p.files[0], &text, &message)) return c.fail(message);
    std::vector<uint8_t> block = compileFile(c, p.files[0], text, format, options);
    if (block.empty()) return kExitFailed;
    // The source is not needed any more: its memory goes before the file is laid out.
    std::string().swap(text);
    std::vector<uint8_t> file = helpBuildHelpFile(block);
    // The block is freed before the write; only the laid-out file is still needed.
    std::vector<uint8_t>().swap(block);
    message = writeOutput(p.options.at("output"), file);
    return message.empty() ? kExitOk : c.fail(message);
}

// The folder of the running program, by the /proc/self/exe link, or "" where that link cannot be
// read.
std::string ownDirectory() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

int bundle(Context& c, const Parsed& p) {
    if (p.files.size() != 1) return c.usage("expected one INPUT file");
    if (!p.has("output")) return c.usage("name the program to write with -o PROGRAM");

    std::string viewer;
    if (p.has("viewer")) {
        viewer = p.options.at("viewer");
    } else {
        // Beside readmec in a build folder; in an installed tree, where the viewer is no
        // command of its own, under ../libexec/readme or ../lib/readme.
        const std::string dir = ownDirectory();
        // The search order is readme-bare before readme in each folder, and folders as listed:
        // dir/readme-bare, dir/readme, dir/../libexec/readme/readme-bare, and so on. The first
        // readable one wins.
        for (const char* folder : {"", "/../libexec/readme", "/../lib/readme"}) {
            for (const char* name : {"readme-bare", "readme"}) {
                const std::string candidate = dir + folder + "/" + name;
                // With no known folder, every candidate is skipped and the message below is given.
                if (!dir.empty() && access(candidate.c_str(), R_OK) == 0) {
                    viewer = candidate;
                    break;
                }
            }
            if (!viewer.empty()) break;
        }
        if (viewer.empty())
            return c.fail("cannot find the viewer: no readme-bare or readme next to readmec in " +
                          (dir.empty() ? std::string("its folder") : dir) +
                          " nor in ../libexec/readme or ../lib/readme; name it with --viewer");
    }

    const std::string& input = p.files[0];
    SourceFormat format;
    ImportOptions options;
    std::string message = importOptionsOf(p, input, &format, &options);
    if (!message.empty()) return c.usage(message);
    // The output is compared with the viewer too, since the viewer is read after the input.
    message = sameFileAsInput(p.options.at("output"), {input, viewer});
    if (!message.empty()) return c.fail(message);
    std::string text;
    if (!readWhole(input, &text, &message)) return c.fail(message);
    std::vector<uint8_t> block;
    // A file that carries help data is copied as its raw block, not recompiled. --from forces even
    // such a file to be compiled as source.
    if (!p.has("from") && looksLikeBlockFile(text)) {
        if (!readBlockBytes(input, &block, &message)) return c.fail(message);
    } else {
        block = compileFile(c, input, text, format, options);
        if (block.empty()) return kExitFailed;
    }
    // A copy of the viewer with the block in its help section, which strip keeps; help data
    // the viewer carries already (in the section or behind its image) is left out.
    std::string image;
    if (!readWhole(viewer, &image, &message)) return c.fail(message);
    std::vector<uint8_t> program;
    const std::string why =
        helpElfWithBlock(std::vector<uint8_t>(image.begin(), image.end()), block, &program);
    // helpElfWithBlock returns "" on success and otherwise says why the viewer cannot take the
    // block.
    if (!why.empty()) return c.fail(viewer + ": not a viewer: " + why + "; nothing is written");
    // true: the program is written executable.
    message = writeOutput(p.options.at("output"), program, true);
    return message.empty() ? kExitOk : c.fail(message);
}

// The block of INPUT: compiled from source, or read from a file that carries one. Empty on
// errors, which have been reported.
std::vector<uint8_t> inputBlock(Context& c, const Parsed& p) {
    const std::string& input = p.files[0];
    std::string text, message;
    if (!readWhole(input, &text, &message)) {
        c.fail(message);
        return {};
    }
    std::vector<uint8_t> block;
    // A source in any format, taken by its name; web has no options to import it with.
    ImportOptions options;
    options.replaceUnmappable = p.has("replace");
    // There is no --from for web, so the format comes from the name alone. A source that begins
    // with MZ or an ELF header is read as a block file.
    const SourceFormat format = input == "-" ? SourceFormat::Help : sourceFormatOf(input);
    if (!looksLikeBlockFile(text)) return compileFile(c, input, text, format, options);
    if (!readBlockBytes(input, &block, &message)) c.fail(message);
    return block;
}

int web(Context& c, const Parsed& p) {
    if (p.files.size() != 1) return c.usage("expected one INPUT file");
    if (!p.has("output")) return c.usage("name the page to write with -o PAGE");

    // The built web viewer: named, or beside readmec in the build folder, or installed.
    std::vector<std::string> folders;
    // A named folder is the only candidate. Otherwise the build folder comes before the installed
    // tree, and with no known folder there is none.
    if (p.has("web-viewer")) {
        folders.push_back(p.options.at("web-viewer"));
    } else if (const std::string dir = ownDirectory(); !dir.empty()) {
        folders.push_back(dir + "/readme-web");
        folders.push_back(dir + "/../share/readme/web");
    }
    std::string folder;
    // The first folder that holds all three required files is used; font.ttf is looked for later
    // and is optional.
    for (const std::string& f : folders) {
        if (access((f + "/page.html").c_str(), R_OK) == 0 &&
            access((f + "/readme-web.js").c_str(), R_OK) == 0 &&
            access((f + "/readme-web.wasm").c_str(), R_OK) == 0) {
            folder = f;
            break;
        }
    }
    if (folder.empty()) {
        std::string where;
        // Candidates are joined with " or " for the message.
        for (const std::string& f : folders) where += (where.empty() ? "" : " or ") + f;
        return c.fail("cannot find the web viewer (page.html, readme-web.js, readme-web.wasm) in " +
                      (where.empty() ? std::string("readmec's folder") : where) +
                      "; it is built where emscripten is installed; name it with --web-viewer");
    }

    const std::vector<uint8_t> block = inputBlock(c, p);
    if (block.empty()) return kExitFailed;
    WebPageParts parts;
    std::string message, font, wasm;
    if (!readWhole(folder + "/page.html", &parts.pageTemplate, &message) ||
        !readWhole(folder + "/readme-web.js", &parts.viewerScript, &message) ||
        !readWhole(folder + "/readme-web.wasm", &wasm, &message))
        return c.fail(message);
    parts.viewerWasm.assign(wasm.begin(), wasm.end());
    // Without the font the page still works, with the reader's own monospace font.
    if (access((folder + "/font.ttf").c_str(), R_OK) == 0) {
        if (!readWhole(folder + "/font.ttf", &font, &message)) return c.fail(message);
        parts.font.assign(font.begin(), font.end());
    } else {
        c.err << "readmec: web: no font.ttf in " << folder
              << "; the page uses the reader's DejaVu Sans Mono or another monospace font\n";
    }
    // The page embeds a whole help file built around the block, not the bare block.
    parts.helpFile = helpBuildHelpFile(block);
    const std::string page = webPage(parts);
    message = writeOutput(p.options.at("output"), std::vector<uint8_t>(page.begin(), page.end()));
    return message.empty() ? kExitOk : c.fail(message);
}

// Without -o the source goes to standard output, so the same-file test applies only to a named
// output.
int dump(Context& c, const Parsed& p) {
    if (p.files.size() != 1) return c.usage("expected one FILE");
    const std::string& path = p.files[0];
    if (p.has("output")) {
        const std::string message = sameFileAsInput(p.options.at("output"), {path});
        if (!message.empty()) return c.fail(message);
    }
    const BlockRead read = readBlockFile(path);
    if (read.status != BlockRead::Status::Ok) return c.fail(read.message);
    const DumpResult result = dumpBlock(read.image, path);
    // Notes from the dump go to the error stream, so they stay out of the source when it goes to
    // standard output.
    printDiagnostics(c.err, result.notes);
    if (!p.has("output")) {
        c.out << result.source << std::flush;
        // The stream is flushed first, so a failed write shows up in its state before the exit
        // status is chosen.
        return c.out ? kExitOk : c.fail("cannot write the source to standard output");
    }
    const std::vector<uint8_t> bytes(result.source.begin(), result.source.end());
    const std::string message = writeOutput(p.options.at("output"), bytes);
    return message.empty() ? kExitOk : c.fail(message);
}

int check(Context& c, const Parsed& p) {
    if (p.files.size() != 1) return c.usage("expected one FILE");
    const std::string& path = p.files[0];
    // checkBlock also takes a failed read and makes it one error, so an unreadable file prints a
    // finding and exits 1 like any unusable block.
    const CheckReport report = checkBlock(readBlockFile(path), path);
    printDiagnostics(c.out, report.findings);
    const int errors = countOf(report.findings, Diagnostic::Severity::Error);
    const int warnings = countOf(report.findings, Diagnostic::Severity::Warning);
    if (!p.has("quiet")) {
        c.out << path << ": " << report.topics << (report.topics == 1 ? " topic" : " topics")
              << " in " << report.menus << (report.menus == 1 ? " menu" : " menus") << ", "
              << errors << (errors == 1 ? " error" : " errors") << ", " << warnings
              << (warnings == 1 ? " warning" : " warnings") << ": "
              << (report.usable() ? "the viewer can use it" : "the viewer cannot use it") << "\n";
    }
    // Errors always fail. With --strict, warnings fail too.
    if (!report.usable() || (p.has("strict") && warnings > 0)) return kExitFailed;
    return kExitOk;
}

// A help file that only this process can reach: written to a temporary file that is removed
// at once, and kept open. However the viewer ends, nothing is left behind. Returns the open
// descriptor, or -1 with a message.
int temporaryHelpFile(const std::vector<uint8_t>& bytes, std::string* message) {
    // TMPDIR is used when it is set and not empty; otherwise /tmp.
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/readmec-view-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so path then names the file it created.
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        *message = "cannot create a temporary help file in " + path + ": " + std::strerror(errno);
        return -1;
    }
    // Unlinked at once: the open descriptor keeps the data, and the file is gone when it is closed
    // or the process ends.
    unlink(path.c_str());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *message = "cannot write a temporary help file: " + std::string(std::strerror(errno));
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    // The descriptor is left open. runView reaches the file through /proc/self/fd/N and closes it
    // after the viewer returns.
    return fd;
}

int runView(Context& c, const Parsed& p) {
    if (p.files.size() != 1) return c.usage("expected one FILE");
    // view is null when readmec was built without the viewer.
    if (c.view == nullptr) return c.fail("view: this readmec was built without the viewer");
    const std::string& input = p.files[0];
    // The viewer takes its keys from standard input: it cannot also be where the help comes from.
    if (input == "-")
        return c.usage("view cannot read help from standard input, where the viewer takes its "
                       "keys; name a file");
    SourceFormat format;
    ImportOptions options;
    std::string text, message = importOptionsOf(p, input, &format, &options);
    if (!message.empty()) return c.usage(message);
    if (!readWhole(input, &text, &message)) return c.fail(message);

    std::string path = input;
    int temporary = -1;
    if (!p.has("from") && looksLikeBlockFile(text)) {
        // A file that carries help data is only checked for a usable block here. The viewer then
        // opens the original path itself.
        const BlockRead read = readBlockFile(input);
        if (read.status != BlockRead::Status::Ok) return c.fail(read.message);
    } else {
        const std::vector<uint8_t> block = compileFile(c, input, text, format, options);
        if (block.empty()) return kExitFailed;
        temporary = temporaryHelpFile(helpBuildHelpFile(block), &message);
        if (temporary < 0) return c.fail(message);
        // Compiled help has no path of its own, so the viewer is given the open descriptor's /proc
        // path.
        path = "/proc/self/fd/" + std::to_string(temporary);
    }
    // The viewer reads its option from its first argument, as from its own command line.
    std::vector<const char*> args{"readme"};
    if (p.has("keep-screen")) args.push_back("-s");
    const int status = c.view(path.c_str(), static_cast<int>(args.size()), args.data());
    // Closing the descriptor releases the unlinked temporary file.
    if (temporary >= 0) close(temporary);
    return status;
}

// argv[1] is the command. "help" alone, -h and --help print the general usage; "help COMMAND"
// prints that command's text. Any other name must match kCommands.
int runCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
               ViewRunner view) {
    if (argc < 2) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "-h" || name == "--help" || (name == "help" && argc == 2)) {
        out << kUsage;
        return kExitOk;
    }
    if (name == "--version") {
        out << kVersion << "\n";
        return kExitOk;
    }
    const bool helpFor = name == "help";
    // argc is at least 3 here, since "help" with argc 2 has already returned, so argv[2] exists.
    const std::string commandName = helpFor ? argv[2] : name;
    for (const Command& command : kCommands) {
        if (commandName != command.name) continue;
        if (helpFor) {
            out << command.help;
            return kExitOk;
        }
        Context c{out, err, view, command};
        // The program and command names are skipped, so parse sees only the command's own
        // arguments.
        const Parsed p = parse(command, argc - 2, argv + 2);
        if (!p.error.empty()) return c.usage(p.error);
        if (p.help) {
            out << command.help;
            return kExitOk;
        }
        if (commandName == "build") return build(c, p);
        if (commandName == "bundle") return bundle(c, p);
        if (commandName == "dump") return dump(c, p);
        if (commandName == "check") return check(c, p);
        if (commandName == "web") return web(c, p);
        // Every other name has been tested above, so only view reaches this line.
        return runView(c, p);
    }
    err << "readmec: unknown command '" << excerpt(commandName) << "'\n" << kUsage;
    return kExitUsage;
}

}  // namespace

int readmecMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                ViewRunner view) {
    // Whatever is still thrown (memory running out, a stream that fails) ends the command with
    // one line and status 1; the outputs are written whole or not at all, so nothing is left
    // half written.
    try {
        return runCommand(argc, argv, out, err, view);
    } catch (const std::bad_alloc&) {
        err << "readmec: out of memory\n";
    } catch (const std::exception& e) {
        // excerpt shortens the exception's text, and line breaks become spaces so the report stays
        // on one line.
        std::string what = excerpt(e.what());
        for (char& ch : what)
            if (ch == '\n' || ch == '\r') ch = ' ';
        err << "readmec: stopped: " << what << "\n";
    } catch (...) {
        err << "readmec: stopped by an unexpected failure\n";
    }
    return kExitFailed;
}
