// readmec: the help compiler.
#include <iostream>

#include "compiler/commands.h"

int main(int argc, char** argv) {
    return readmecMain(argc, argv, std::cout, std::cerr, terminalViewRunner());
}
