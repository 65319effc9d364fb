// view: readmec's view command runs the viewer itself on the file, here on the virtual machine.
#include <gtest/gtest.h>

#include "app/viewer.h"
#include "platform/virtual_machine.h"
#include "compiler_test_util.h"

namespace {

// Keeps the screen as it stood each time the program waited for a key.
class ScreenAtEachKey : public VirtualMachine {
public:
    uint16_t readKey() override {
        screens.push_back(screenText());
        return VirtualMachine::readKey();
    }
    std::vector<std::string> screens;
};

int viewOnVirtualMachine(const char* helpPath, int argc, const char* const* argv) {
    return runViewer(helpPath, argc, argv);
}

const char kSource[] =
    "@title Viewed help\n"
    "@topic First topic\n"
    "Hello from ~bthe source~b.\n"
    "@topic Second topic\n"
    "More.\n";

TEST(View, OpensAHelpFileInTheViewer) {
    ScratchDir dir;
    const std::vector<uint8_t> file = helpBuildHelpFile(blockOf(kSource));
    writeFile(dir.path("a.hlp"), std::string(file.begin(), file.end()));

    ScreenAtEachKey machine;
    setMachine(&machine);
    machine.pressKeyCode(13);  // Enter: open the first topic
    machine.pressKeyCode(27);  // Esc: close it
    machine.pressKeyCode(27);  // Esc: leave the menu, and the program
    const RunResult r = runReadmec({"view", dir.path("a.hlp")}, viewOnVirtualMachine);
    setMachine(nullptr);

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(machine.screens.size(), 3u);
    const std::string& menu = machine.screens[0];
    EXPECT_NE(menu.find("Viewed help"), std::string::npos) << menu;
    EXPECT_NE(menu.find(" Topics "), std::string::npos) << menu;
    EXPECT_NE(menu.find("Second topic"), std::string::npos) << menu;
    const std::string& topic = machine.screens[1];
    EXPECT_NE(topic.find("Hello from the source."), std::string::npos) << topic;
}

TEST(View, CompilesASourceAndKeepsTheScreenWithTheOption) {
    ScratchDir dir;
    writeFile(dir.path("a.rdm"), kSource);
    ScreenAtEachKey machine;
    setMachine(&machine);
    machine.pressKeyCode(27);
    const RunResult r = runReadmec({"view", dir.path("a.rdm"), "-s"}, viewOnVirtualMachine);
    setMachine(nullptr);

    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(machine.screens.size(), 1u);
    // No title screen: the menu stands over the blank screen the machine started with.
    EXPECT_EQ(machine.screens[0].find("Viewed help"), std::string::npos) << machine.screens[0];
    EXPECT_NE(machine.screens[0].find("First topic"), std::string::npos) << machine.screens[0];
}

}  // namespace
