// Whole-program scenarios on the virtual PC: a help file written to a temporary path, a script
// of keys, and a picture of the screen every time the program waited for a key.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "helpdata/help_data.h"
#include "helpdata/help_writer.h"
#include "app/viewer.h"
#include "keyboard/keyboard.h"
#include "platform/heap.h"
#include "platform/virtual_machine.h"
#include "screen/screen.h"

namespace scenario {

using Bytes = std::vector<uint8_t>;

// Byte offsets of the fields a test patches in a block.
constexpr std::size_t kTopicCountAt = 122;
constexpr std::size_t kTitleAt = 60;
inline std::size_t recordAt(int index) {
    return HELP_HEADER_SIZE + static_cast<std::size_t>(index) * TOPIC_RECORD_SIZE;
}
constexpr std::size_t kTextOffsetField = 0;
constexpr std::size_t kTextLengthField = 4;
constexpr std::size_t kTextWidthField = 12;
constexpr std::size_t kRecordTitleField = 20;

inline void put16(Bytes& b, std::size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A text of `lines` lines, each ended by a line feed, the first `width` - 1 characters long so
// that the compiler's textWidth is `width`; line i reads "Line i" (numbered from 1, 2 digits).
inline std::string numberedText(int lines, int width) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        std::string line = "Line " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        if (i == 1) line.resize(static_cast<std::size_t>(width - 1), '.');
        text += line + "\n";
    }
    return text;
}

// A virtual PC that keeps a copy of itself, the screen above all, each time the program waits
// for a key: tests script every key first and then look at what was shown before each one.
class RecordingMachine : public VirtualMachine {
public:
    uint16_t readKey() override {
        waits.push_back(static_cast<const VirtualMachine&>(*this));
        return VirtualMachine::readKey();
    }
    // Also keep a copy at every cursor move: for runs that end without waiting for a key.
    void setCursor(uint8_t column, uint8_t row) override {
        VirtualMachine::setCursor(column, row);
        if (recordCursorMoves) moves.push_back(static_cast<const VirtualMachine&>(*this));
    }

    std::vector<VirtualMachine> waits;
    std::vector<VirtualMachine> moves;
    bool recordCursorMoves = false;
};

// The raw code page 437 bytes of `count` cells from (column, row), 0-based.
inline std::string cells(const VirtualMachine& screen, int column, int row, int count) {
    std::string out;
    for (int c = column; c < column + count; ++c) out += static_cast<char>(screen.charAt(c, row));
    return out;
}

inline int countChar(const VirtualMachine& screen, int row, char ch) {
    int n = 0;
    for (int c = 0; c < 80; ++c) n += screen.charAt(c, row) == static_cast<uint8_t>(ch);
    return n;
}

// Frame characters of the single-line style the viewer's windows use.
constexpr uint8_t kTopLeft = 0xDA;
constexpr uint8_t kTopRight = 0xBF;
constexpr uint8_t kBottomLeft = 0xC0;
constexpr uint8_t kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4;
constexpr uint8_t kVertical = 0xB3;

// Checks that a frame of `width` x `height` cells has its corners at (column, row), 0-based.
inline ::testing::AssertionResult frameAt(const VirtualMachine& s, int column, int row, int width,
                                          int height) {
    const int right = column + width - 1;
    const int bottom = row + height - 1;
    if (s.charAt(column, row) == kTopLeft && s.charAt(right, row) == kTopRight &&
        s.charAt(column, bottom) == kBottomLeft && s.charAt(right, bottom) == kBottomRight) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "no frame " << width << "x" << height << " at (" << column << ", " << row
           << "); screen:\n" << s.screenText();
}

// Fills the visible screen with a pattern of characters and attributes, for runs that must leave
// it as they found it.
inline void paintPattern(VirtualMachine& vm) {
    auto memory = vm.videoMemory(kColourSegment);
    for (std::size_t i = 0; i < 80 * 25; ++i) {
        memory[2 * i] = static_cast<uint8_t>('a' + i % 26);
        memory[2 * i + 1] = static_cast<uint8_t>(0x10 + i % 0x60);
    }
    vm.setCursor(5, 7);
}

inline bool screenIsBlank(const VirtualMachine& s) {
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            if (s.charAt(c, r) != ' ' || s.attrAt(c, r) != 0x07) return false;
        }
    }
    return true;
}

class ViewerScenario : public ::testing::Test {
protected:
    void SetUp() override {
        setMachine(&vm);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path = (std::filesystem::temp_directory_path() /
                ("readme_app_" + std::to_string(getpid()) + "_" + name + ".hlp"))
                   .string();
    }
    void TearDown() override {
        heapFailAfter(-1);
        helpDataClose();
        scrReset();
        viewerReset();
        setMachine(nullptr);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    void writeBlock(const Bytes& block) {
        ASSERT_EQ(helpWriteFile(path, helpBuildHelpFile(block)), "");
    }
    static Bytes build(const HelpBlockSource& source) {
        Bytes block = helpBuildBlock(source);
        EXPECT_FALSE(block.empty());
        return block;
    }
    void write(const HelpBlockSource& source) { writeBlock(build(source)); }

    // Runs the program with the given arguments after the program's name.
    int run(std::initializer_list<const char*> args = {}) {
        std::vector<const char*> argv{"readme"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runViewer(path.c_str(), static_cast<int>(argv.size()), argv.data());
    }

    void keys(std::initializer_list<KeyCode> codes) {
        for (KeyCode k : codes) vm.pressKeyCode(k);
    }
    void repeat(KeyCode code, int times) {
        for (int i = 0; i < times; ++i) vm.pressKeyCode(code);
    }

    // The screen when the program waited for its i-th key (0-based).
    const VirtualMachine& wait(std::size_t i) {
        if (i >= vm.waits.size()) {
            ADD_FAILURE() << "the program waited for only " << vm.waits.size() << " keys";
            static const VirtualMachine empty;
            return empty;
        }
        return vm.waits[i];
    }

    RecordingMachine vm;
    std::string path;
};

}  // namespace scenario
