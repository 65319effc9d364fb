#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

namespace {
Machine* currentMachine = nullptr;
}

Machine& machine() {
    if (currentMachine == nullptr) {
        // A program error, not a user error: nothing may run before a machine is installed.
        std::fputs("readme: no machine installed\n", stderr);
        std::abort();
    }
    return *currentMachine;
}

void setMachine(Machine* m) { currentMachine = m; }

void Machine::writeStderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool hasMachine() { return currentMachine != nullptr; }
