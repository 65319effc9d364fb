/*
 * Tests the emulated PC that the platform layer runs on. It covers the code page 437 tables, video
 * memory read back as UTF-8 rows and hex attributes, and a tick clock that moves only after a set
 * number of reads. It also covers scripted printer statuses with a log of accepted bytes, recorded
 * animation pauses, and what readKey does with no key queued.
 */
#include "platform/virtual_machine.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

TEST(Cp437, GlyphsOfControlAndHighBytes) {
    EXPECT_EQ(cp437ToUnicode(0x00), U' ');
    EXPECT_EQ(cp437ToUnicode(0x01), U'☺');
    EXPECT_EQ(cp437ToUnicode(0x18), U'↑');
    EXPECT_EQ(cp437ToUnicode(0x1E), U'▲');
    EXPECT_EQ(cp437ToUnicode(0x1F), U'▼');
    EXPECT_EQ(cp437ToUnicode(0x7F), U'⌂');
    EXPECT_EQ(cp437ToUnicode(0xB0), U'░');
    EXPECT_EQ(cp437ToUnicode(0xC4), U'─');
    EXPECT_EQ(cp437ToUnicode(0x84), U'ä');
    EXPECT_EQ(cp437ToUnicode('A'), U'A');
}

// Byte 0 is left out because it shows as the same blank as 0x20, so converting that blank back can
// only give 0x20.
TEST(Cp437, EveryByteRoundTripsExceptTheBlankZero) {
    for (int b = 1; b < 256; ++b) {
        auto back = unicodeToCp437(cp437ToUnicode(static_cast<uint8_t>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
    // The euro sign has no code page 437 byte, so the reverse lookup gives no value.
    EXPECT_FALSE(unicodeToCp437(U'€').has_value());
}

TEST(VirtualMachine, ScreenTextShowsCodePage437AsUnicode) {
    VirtualMachine vm;
    auto mem = vm.videoMemory(kColourSegment);
    mem[0] = 0xDA;
    mem[1] = 0x1E;
    mem[2] = 'A';
    // The box corner takes three UTF-8 bytes and 'A' one, hence the four-byte prefix.
    EXPECT_EQ(vm.rowText(0).substr(0, 4), "┌A");
    EXPECT_EQ(vm.attrAt(0, 0), 0x1E);
    // Attributes are two hex digits per cell, separated by a space; the untouched second cell
    // reads 07.
    EXPECT_EQ(vm.rowAttrs(0).substr(0, 5), "1E 07");
}

TEST(VirtualMachine, ShowsTheSegmentLastWrittenTo) {
    VirtualMachine vm;
    // Writing to the mono segment is enough to make it the segment that screen reads use.
    vm.videoMemory(kMonoSegment)[0] = 'M';
    EXPECT_EQ(vm.activeSegment(), kMonoSegment);
    EXPECT_EQ(vm.charAt(0, 0), 'M');
}

TEST(VirtualMachine, TickClockAdvancesOnReads) {
    VirtualMachine vm;
    vm.setTicks(100);
    EXPECT_EQ(vm.biosTicks(), 100u);
    // One tick per three reads, so the clock stays at 100 until three reads have passed.
    vm.setTickRate(1, 3);
    EXPECT_EQ(vm.biosTicks(), 100u);
    EXPECT_EQ(vm.biosTicks(), 100u);
    EXPECT_EQ(vm.biosTicks(), 100u);  // this third read advances the clock
    EXPECT_EQ(vm.biosTicks(), 101u);
}

TEST(VirtualMachine, PrinterScriptAndAcceptedBytes) {
    VirtualMachine vm;
    // Each printChar takes the next scripted status. Only a call answered 0x90 adds its byte to
    // printedText, while printAttempts counts every call. Once the script runs out the status is
    // 0x90, as the fourth call shows.
    vm.scriptPrinterStatus(0, {0x01, 0x21, 0x90});
    EXPECT_EQ(vm.printChar(0, 'a'), 0x01);
    EXPECT_EQ(vm.printChar(0, 'a'), 0x21);
    EXPECT_EQ(vm.printChar(0, 'a'), 0x90);
    EXPECT_EQ(vm.printChar(0, 'b'), 0x90);
    EXPECT_EQ(vm.printedText(0), "ab");
    EXPECT_EQ(vm.printAttempts(0), 4);
    EXPECT_TRUE(vm.printed(1).empty());
}

TEST(VirtualMachine, PausesRecordLengthAndScreen) {
    VirtualMachine vm;
    vm.videoMemory(kColourSegment)[0] = 'X';
    vm.animationPause(12, 50);
    ASSERT_EQ(vm.pauses().size(), 1u);
    EXPECT_EQ(vm.pauses()[0].passes, 12u);
    EXPECT_EQ(vm.pauses()[0].screen.substr(0, 1), "X");
}

TEST(VirtualMachine, NoKeyFailsWithScreenInMessageOrPressesEsc) {
    VirtualMachine vm;
    vm.videoMemory(kColourSegment)[0] = 'Q';
    try {
        // With nothing queued readKey throws, and the message carries the screen text, so the 'Q'
        // written above must appear in it.
        vm.readKey();
        FAIL() << "readKey returned with no key scripted";
    } catch (const VirtualMachine::NoKeyError& e) {
        EXPECT_NE(std::string(e.what()).find("Q"), std::string::npos);
    }
    // In Escape mode an empty queue answers with the Esc key word instead of throwing.
    vm.setOnNoKey(VirtualMachine::OnNoKey::Escape);
    EXPECT_EQ(vm.readKey(), 0x011B);
}

}  // namespace
