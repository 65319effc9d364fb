// Attaches the end-to-end tests' help data to a copy of the bare viewer:
//   make_fixture <readme-bare> <output>
// The block has a short topic with bright and reverse highlighting, a long topic for paging,
// a sub-menu with a topic of its own, a topic of code page 437 graphics and a big topic.
#include <cstdio>
#include <string>

#include "helpdata/help_writer.h"

namespace {

HelpBlockSource fixture() {
    HelpBlockSource block;
    block.title = "E2E Fixture Help";

    HelpTopicSource shortTopic;
    shortTopic.title = "Short topic";
    shortTopic.text =
        "Plain line of the short topic\n"
        "\x01" "Bright words" "\x01" " then " "\x02" "reverse words" "\x02" " end\n"
        "Last line\n";
    block.topics.push_back(shortTopic);

    HelpTopicSource longTopic;
    longTopic.title = "Long topic";
    for (int i = 1; i <= 60; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Long line %02d of sixty\n", i);
        longTopic.text += line;
    }
    block.topics.push_back(longTopic);

    HelpTopicSource subMenu;
    subMenu.title = "More topics";
    subMenu.subMenu = 1;
    block.topics.push_back(subMenu);

    HelpTopicSource nested;
    nested.title = "Nested topic";
    nested.parentMenu = 1;
    nested.text = "Inside the sub-menu\n";
    block.topics.push_back(nested);

    HelpTopicSource glyphs;
    glyphs.title = "Glyphs";
    glyphs.text =
        "Arrows \x18\x19 triangles \x1E\x1F shades \xB0\xB1\xB2 block \xDB accent \x84\n"
        "Box \xDA\xC4\xC2\xC4\xBF \xB3 \xC0\xC4\xC1\xC4\xD9 letters \x82 \x87 \x81 \xA4 \xE1\n";
    block.topics.push_back(glyphs);

    // Long enough that printing it writes the spooler pipe many times.
    HelpTopicSource big;
    big.title = "Big topic";
    for (int i = 1; i <= 1500; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Big line %04d of fifteen hundred\n", i);
        big.text += line;
    }
    block.topics.push_back(big);
    return block;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fixture <readme-bare> <output>\n");
        return 2;
    }
    std::string error = helpAppendToExecutable(argv[1], argv[2], helpBuildBlock(fixture()));
    if (!error.empty()) {
        std::fprintf(stderr, "make_fixture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
