// make_bundle: attaches a plain text file, as the one topic of a help-data block, to a copy of
// the bare viewer (or writes it as a help file), for benchmarks and whole-program sessions.
//
//   make_bundle [--menu] VIEWER TEXT OUTPUT [TOPIC-TITLE]    a self-contained viewer
//   make_bundle [--menu] --help-file TEXT OUTPUT [TOPIC-TITLE]
//
// --menu adds a sub-menu with a short topic beside the text's topic.
#include <cstdio>
#include <cstring>
#include <string>

#include "helpdata/help_writer.h"
#include "bench/text_topic.h"

int main(int argc, char** argv) {
    bool withMenu = argc > 1 && std::strcmp(argv[1], "--menu") == 0;
    if (withMenu) {
        --argc;
        ++argv;
    }
    bool helpFile = argc > 1 && std::string(argv[1]) == "--help-file";
    if (argc < 4 || argc > 5) {
        std::fputs("usage: make_bundle [--menu] VIEWER|--help-file TEXT OUTPUT [TOPIC-TITLE]\n",
                   stderr);
        return 2;
    }
    std::string text, error;
    if (!readTextAsTopic(argv[2], &text, &error)) {
        std::fprintf(stderr, "make_bundle: %s\n", error.c_str());
        return 1;
    }
    std::string title = argc == 5 ? argv[4] : "The text";
    auto block = textTopicBlock("Benchmark text", title, text, withMenu);
    if (block.empty()) {
        std::fputs("make_bundle: the topic title is too long\n", stderr);
        return 1;
    }
    error = helpFile ? helpWriteFile(argv[3], helpBuildHelpFile(block))
                     : helpAppendToExecutable(argv[1], argv[3], block);
    if (!error.empty()) {
        std::fprintf(stderr, "make_bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
