// Fuzz target: the whole viewer on the virtual machine. The input is split into a few set-up
// bytes, a key script and a help-data block, so that one input reaches the reader, the menus,
// the topic viewer, printing and its dialogs.
//
// Layout of an input:
//   byte 0   options: 0x01 "-s" on the command line, 0x02 MMMODE=M, 0x04 MMMODE=B,
//            0x08 a monochrome adapter, 0x10 the heap runs out after byte 1 (x 4) allocations,
//            0x20 the keys are typed ahead (the program can peek at them), 0x40 the printer
//            answers with the statuses of byte 2, 0x80 the rest is the whole file as it stands
//            (no help-file header is put before it)
//   byte 1   heap allocations before the heap runs out (with 0x10)
//   byte 2   printer statuses: two bits a status (accepted; time-out; time-out and out of
//            paper; time-out and off line), four statuses, each answered twice
//   byte 3   low three bits: the column count the BIOS reports (80, 40, 132, 1, 0, 255, 81, 79)
//            high five bits: the number of keys that follow
//   keys     one byte each: below 24 a key of the table below, else that character
//   rest     the help-data block (or the whole file)
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "helpdata/help_writer.h"
#include "app/viewer.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"

namespace {

// BIOS words of the keys the viewer acts on, and a few it ignores.
constexpr uint16_t kKeys[24] = {
    0x4800, 0x5000, 0x4B00, 0x4D00, 0x4900, 0x5100,  // Up Down Left Right PgUp PgDn
    0x4700, 0x4F00, 0x8400, 0x7600, 0x1C0D, 0x011B,  // Home End Ctrl-PgUp Ctrl-PgDn Enter Esc
    0x1C0A, 0x1117, 0x2C1A, 0x1950, 0x1970, 0x3B00,  // Ctrl-Enter Ctrl-W Ctrl-Z P p F1
    0x0000, 0x0F09, 0x3920, 0x1E61, 0x8D00, 0x9100,  // Ctrl-Break Tab space a Ctrl-Up Ctrl-Down
};
constexpr uint16_t kColumns[8] = {80, 40, 132, 1, 0, 255, 81, 79};
// Accepted; timed out; timed out and out of paper; timed out and off line.
constexpr uint8_t kStatuses[4] = {0x90, 0x01, 0x21, 0x81};

// The virtual machine without its record of animation pauses (a copy of the screen each), which
// only tests read.
class FuzzMachine : public VirtualMachine {
public:
    void animationPause(uint32_t, uint32_t) override {}
};

// The help file lives in memory; helpDataOpen opens it by its /proc path.
int memoryFile() {
    static int fd = memfd_create("readme-fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t options = data[0];
    const uint8_t heapCount = data[1];
    const uint8_t printer = data[2];
    const uint16_t columns = kColumns[data[3] & 7];
    std::size_t keyCount = data[3] >> 3;
    data += 4;
    size -= 4;
    if (keyCount > size) keyCount = size;
    const uint8_t* keys = data;
    std::vector<uint8_t> rest(data + keyCount, data + size);

    std::vector<uint8_t> file = (options & 0x80) ? rest : helpBuildHelpFile(rest);
    int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    FuzzMachine vm;
    vm.setOnNoKey(VirtualMachine::OnNoKey::Escape);
    vm.setTickRate(1, 64);  // the clock moves, so the delay calibration ends soon
    vm.setColumns(columns);
    if (options & 0x02) vm.setEnv("MMMODE", "M");
    if (options & 0x04) vm.setEnv("MMMODE", "B");
    if (options & 0x08) {
        vm.setEquipmentWord(0x0030);
        vm.setVideoMode(7);
    }
    if (options & 0x40) {
        std::vector<uint8_t> statuses;
        for (int i = 0; i < 4; ++i) {
            uint8_t s = kStatuses[(printer >> (2 * i)) & 3];
            statuses.push_back(s);
            statuses.push_back(s);
        }
        vm.scriptPrinterStatus(0, statuses);
    }
    for (std::size_t i = 0; i < keyCount; ++i) {
        uint16_t word = keys[i] < 24 ? kKeys[keys[i]] : keys[i];
        if (options & 0x20) vm.typeAhead(word);
        else vm.pressKey(word);
    }
    setMachine(&vm);
    if (options & 0x10) heapFailAfter(static_cast<long>(heapCount) * 4);

    const char* argvKeep[] = {"readme", "-s", nullptr};
    const char* argvPlain[] = {"readme", nullptr};
    if (options & 0x01) runViewer(path.c_str(), 2, argvKeep);
    else runViewer(path.c_str(), 1, argvPlain);

    heapFailAfter(-1);
    setMachine(nullptr);
    return 0;
}
