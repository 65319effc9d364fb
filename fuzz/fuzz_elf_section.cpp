// Fuzz target: the help-section writer. The input is the file a user names as the viewer.
//
// Besides the sanitizers: whatever the writer accepts, the viewer's reader must find the block
// in the copy, in its section; and writing another block into that copy must replace the
// section, giving the same bytes as writing that block into the input at once.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "platform/virtual_machine.h"

namespace {

std::vector<uint8_t> blockTitled(const char* title) {
    HelpBlockSource source;
    source.title = title;
    source.topics.push_back({"Topic", "text\n"});
    return helpBuildBlock(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static VirtualMachine vm;
    static bool ready = (setMachine(&vm), true);
    static_cast<void>(ready);
    static const std::vector<uint8_t> first = blockTitled("First");
    static const std::vector<uint8_t> second = blockTitled("Second, a longer title");

    const std::vector<uint8_t> input(data, data + size);
    std::vector<uint8_t> program;
    if (!helpElfWithBlock(input, first, &program).empty()) return 0;

    static int fd = memfd_create("elf-section-fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, program.data(), program.size(), 0) != static_cast<ssize_t>(program.size()))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    uint32_t start = 0;
    uint64_t end = 0;
    bool fromSection = false;
    if (!helpBlockOf(file, &start, &end, &fromSection) || !fromSection ||
        end - start != first.size())
        __builtin_trap();
    std::fclose(file);
    if (helpDataOpen(path.c_str()) != 1 || std::strcmp(helpHeader.title, "First") != 0)
        __builtin_trap();
    helpDataClose();

    std::vector<uint8_t> again, once;
    if (!helpElfWithBlock(program, second, &again).empty()) __builtin_trap();
    if (!helpElfWithBlock(input, second, &once).empty()) __builtin_trap();
    if (again != once) __builtin_trap();
    return 0;
}
