#include "keyboard/keyboard.h"

#include <gtest/gtest.h>

#include "platform/virtual_machine.h"

namespace {

TEST(GetKey, BiosWordsBecomeKeyCodes) {
    struct Case {
        uint16_t bios;
        KeyCode expected;
    } cases[] = {
        {0x1C0D, KEY_ENTER}, {0x011B, KEY_ESC},      {0x4800, KEY_UP},
        {0x8400, KEY_CTRL_PGUP}, {0x7600, KEY_CTRL_PGDN}, {0x3B00, KEY_F1},
        {0x1E61, 'a'},       {0x0084, 0x84},          // a character entered with Alt and the keypad
        {0x1C0A, KEY_CTRL_ENTER}, {0x1117, KEY_CTRL_W}, {0x2C1A, KEY_CTRL_Z},
    };
    ScopedVirtualMachine pc;
    for (const auto& c : cases) pc.vm.pressKey(c.bios);
    for (const auto& c : cases) EXPECT_EQ(getKey(), c.expected) << std::hex << c.bios;
}

TEST(GetKey, CtrlBreakWordIsSkippedNotReturned) {
    ScopedVirtualMachine pc;
    pc.vm.typeAhead(0x0000);
    pc.vm.pressKey(0x1C0D);
    EXPECT_EQ(keyPoll(), 0);  // the Ctrl-Break word counts as no key
    EXPECT_EQ(getKey(), KEY_ENTER);
}

TEST(KeyPoll, SeesTypedAheadKeysWithoutTakingThem) {
    ScopedVirtualMachine pc;
    EXPECT_EQ(keyPoll(), 0);
    pc.vm.typeAhead(0x1E61);
    EXPECT_EQ(keyPoll(), 0x1E61);
    EXPECT_EQ(keyPoll(), 0x1E61);
    EXPECT_EQ(getKey(), 'a');
    EXPECT_EQ(keyPoll(), 0);
}

TEST(GetKey, WaitingWithNoKeyScriptedFailsAtOnce) {
    ScopedVirtualMachine pc;
    EXPECT_THROW(getKey(), VirtualMachine::NoKeyError);
}

TEST(ToUpperNational, Table) {
    struct Case {
        int16_t in, out;
    } cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'{', '{'}, {32, 32}, {0, 0}, {127, 127},
        {-124, -114},  // 0x84 ä -> 0x8E Ä
        {-118, 69},    // 0x8A è -> E
        {-93, 85},     // 0xA3 ú -> U
        {-104, 89},    // 0x98 ÿ -> Y
        {132, 132},    // not widened from a signed byte: no match
        {0x4820, 0x4820}, {-1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(toUpperNational(c.in), c.out) << c.in;
}

}  // namespace
