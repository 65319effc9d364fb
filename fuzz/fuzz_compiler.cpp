// Fuzz target: the help compiler's source reader. The input is a help source (byte 0 holds the
// options, the rest is the source text).
//
// With bit 7 of byte 0 set, bytes 1 and 2 give a count R (little-endian) and the source that
// follows is grown: its first line is repeated R times in front, its last line R times at the
// end, up to kGrownLimit bytes in all. So small inputs reach what only large sources hold:
// menus nested thousands deep ("@menu M" ... "@end"), tens of thousands of topics, and topics
// of many lines or many blank lines.
//
// Besides the sanitizers, a source that compiles must give a block that the compiler's block
// reader opens, holding every topic with the text compiled for it; and that block, written back
// as source and compiled again, must come back byte for byte.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helpdata/help_writer.h"
#include "compiler/block_file.h"
#include "compiler/dump.h"
#include "compiler/source.h"

namespace {

int memoryFile() {
    static int fd = memfd_create("readmec-fuzz", 0);
    return fd;
}

constexpr std::size_t kGrownLimit = std::size_t{256} << 10;

std::string grown(std::string_view source, unsigned count) {
    const std::size_t firstEnd = source.find('\n');
    if (firstEnd == std::string_view::npos) return std::string(source);
    const std::string_view first = source.substr(0, firstEnd + 1);
    std::string_view rest = source.substr(firstEnd + 1);
    std::string_view last;
    if (!rest.empty()) {
        const std::size_t cut = rest.substr(0, rest.size() - 1).rfind('\n');
        const std::size_t at = cut == std::string_view::npos ? 0 : cut + 1;
        last = rest.substr(at);
        rest = rest.substr(0, at);
    }
    const std::size_t each = first.size() + last.size();
    const std::size_t times = std::min<std::size_t>(count, kGrownLimit / each);
    std::string out;
    out.reserve(times * each + rest.size());
    for (std::size_t i = 0; i < times; ++i) out += first;
    out += rest;
    for (std::size_t i = 0; i < times; ++i) out += last;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CompileOptions options;
    options.replaceUnmappable = data[0] & 1;
    std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string grownSource;
    if (data[0] & 0x80) {
        if (size < 3) return 0;
        source.remove_prefix(2);
        grownSource = grown(source, static_cast<unsigned>(data[1] | data[2] << 8));
        source = grownSource;
    }

    CompiledHelp help = compileSource(source, "fuzz.rdm", options);
    for (const Diagnostic& d : help.diagnostics)
        if (d.message.empty() || d.line < 0 || d.column < 0) __builtin_trap();
    if (!help.ok()) return 0;

    std::vector<uint8_t> block = buildBlock(help);
    if (block.empty()) __builtin_trap();  // a source without errors always gives a block

    std::vector<uint8_t> file = helpBuildHelpFile(block);
    int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        return 0;
    BlockRead read = readBlockFile("/proc/self/fd/" + std::to_string(fd));
    if (read.status != BlockRead::Status::Ok) __builtin_trap();
    const auto& topics = help.block.topics;
    if (read.image.topics.size() != topics.size()) __builtin_trap();
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const BlockTopic& t = read.image.topics[i];
        if (t.title != topics[i].title) __builtin_trap();
        if (topics[i].subMenu == 0 &&
            (t.textState != BlockTopic::Text::Loaded || t.text != topics[i].text))
            __builtin_trap();
    }

    DumpResult dump = dumpBlock(read.image, "fuzz.hlp");
    CompiledHelp again = compileSource(dump.source, "dump.rdm");
    if (!again.ok() || buildBlock(again) != block) __builtin_trap();
    return 0;
}
