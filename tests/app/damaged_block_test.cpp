#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/app/viewer_scenario.h"

namespace {

using namespace scenario;

HelpBlockSource mixedBlock() {
    HelpBlockSource s;
    s.title = "Damaged";
    s.topics = {{"Intro", "Hello \x01world\x01\n\tTabbed\nlast\n"},
                {"Menu one", "", 0, 1},
                {"Wide", numberedText(30, 70)},
                {"In one", "\x02reverse\x02 text\n", 1},
                {"Back to one", "", 1, 1},
                {"Long", numberedText(40, 20), 1}};
    return s;
}

// Keys that open, move through, scroll and print topics and menus; the run then ends on Esc.
const std::vector<KeyCode> kScript = {
    KEY_ENTER, KEY_CTRL_Z, KEY_PGDN, KEY_END, KEY_CTRL_W, KEY_CTRL_PGDN, KEY_ESC,
    KEY_DOWN,  KEY_ENTER,  KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_UPPER_P, KEY_ENTER,
    KEY_PGUP,  KEY_HOME,   KEY_ESC,   KEY_ESC,  KEY_DOWN,  KEY_ENTER,   KEY_CTRL_Z,
    KEY_RIGHT, KEY_ENTER,  KEY_ESC,   KEY_PGDN, KEY_ENTER, KEY_CTRL_ENTER};

// Records whose every field lies in its own way: counts, offsets and lengths past the block,
// widths of any sign, overrides with any window flag, titles without zeros and menus that name
// each other. Every run must end normally, with the screen cleared and nothing left open.
TEST_F(ViewerScenario, RecordsWithLyingFieldsNeverBreakARun) {
    const Bytes clean = build(mixedBlock());
    const int records = static_cast<int>(mixedBlock().topics.size());
    std::mt19937 random(20240601);
    auto any16 = [&] { return static_cast<uint16_t>(random()); };
    auto small = [&] { return static_cast<uint16_t>(random() % 3); };
    for (int round = 0; round < 150; ++round) {
        Bytes block = clean;
        put16(block, kTopicCountAt, static_cast<uint16_t>(static_cast<int>(random() % 12) - 2));
        for (int i = 0; i < records; ++i) {
            const std::size_t at = recordAt(i);
            switch (random() % 8) {
                case 0: put32(block, at + kTextOffsetField, static_cast<uint32_t>(random())); break;
                case 1: put32(block, at + kTextLengthField, static_cast<uint32_t>(random() % 70000)); break;
                case 2: put16(block, at + kTextWidthField, any16()); break;
                case 3: put16(block, at + 8, small()); put16(block, at + 10, small()); break;
                case 4: put16(block, at + 16, any16()); put16(block, at + 18, any16()); break;
                case 5:
                    for (std::size_t t = 0; t < 60; ++t) {
                        block[at + kRecordTitleField + t] = static_cast<uint8_t>(1 + random() % 255);
                    }
                    break;
                default: break;
            }
        }
        writeBlock(block);

        // A machine of its own for each round, so that no key is left over from the last.
        VirtualMachine pc;
        setMachine(&pc);
        // The animations of windows with flags from the data calibrate their delay on the clock.
        pc.setTickRate(1, 64);
        pc.setOnNoKey(VirtualMachine::OnNoKey::Escape);
        for (KeyCode k : kScript) pc.pressKeyCode(k);

        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(screenIsBlank(pc)) << pc.screenText();
        EXPECT_EQ(menuNesting, 0);
        EXPECT_EQ(helpFile, nullptr);
        setMachine(&vm);
        if (HasFailure()) break;
    }
}

}  // namespace
