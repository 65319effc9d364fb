// The terminal benchmark's own parts: its terminal emulator must show what a real terminal
// shows, or the figures it gives mean nothing.
#include <gtest/gtest.h>

#include <string>

#include "bench/pty_session.h"
#include "bench/vt_screen.h"

namespace {

std::string row(const VtScreen& s, int r) {
    std::string t = s.rowText(r);
    return t.substr(0, t.find_last_not_of(' ') + 1);
}

TEST(VtScreen, CursorAddressingEraseAndColours) {
    VtScreen s(10, 4);
    s.feed("abcdefghij\r\nklm");
    s.feed("\x1b[1;3H\x1b[1;31mXY\x1b[m");  // overwrite c, d in bold red
    EXPECT_EQ(row(s, 0), "abXYefghij");
    EXPECT_EQ(s.cell(2, 0).attr.fg, 1);
    EXPECT_TRUE(s.cell(3, 0).attr.flags & VtAttr::kBold);
    EXPECT_EQ(s.cell(4, 0).attr, VtAttr{});
    s.feed("\x1b[1;6H\x1b[K");  // erase to the end of the line
    EXPECT_EQ(row(s, 0), "abXYe");
    s.feed("\x1b[2;2H\x1b[1K");  // erase to the cursor
    EXPECT_EQ(row(s, 1), "  m");
    s.feed("\x1b[44m\x1b[2J\x1b[m");  // clear in blue: back-colour erase
    EXPECT_EQ(row(s, 0), "");
    EXPECT_EQ(s.cell(9, 3).attr.bg, 4);
    s.feed("\x1b[3;4H\x1b[2Cz\x1b[Aq\x1b[4Gw\x1b[4dv");
    EXPECT_EQ(row(s, 2), "     z");
    EXPECT_EQ(row(s, 1), "   w  q");
    EXPECT_EQ(row(s, 3), "    v");
    EXPECT_EQ(s.cursorColumn(), 5);
    EXPECT_EQ(s.cursorRow(), 3);
}

TEST(VtScreen, ScrollRegionsIndexAndLineEditing) {
    VtScreen s(4, 5);
    s.feed("0\r\n1\r\n2\r\n3\r\n4");
    s.feed("\x1b[2;4r");        // rows 2-4 scroll; the cursor goes home
    s.feed("\x1b[4;1H\n");      // index at the region's bottom scrolls the region only
    EXPECT_EQ(s.text(), "0   \n2   \n3   \n    \n4   ");
    s.feed("\x1b[2;1H\x1bM");   // reverse index at the region's top
    EXPECT_EQ(s.text(), "0   \n    \n2   \n3   \n4   ");
    s.feed("\x1b[r\x1b[1;1H\x1b[2M");  // delete two lines
    EXPECT_EQ(s.text(), "2   \n3   \n4   \n    \n    ");
    s.feed("\x1b[2;1H\x1b[L");  // insert one
    EXPECT_EQ(s.text(), "2   \n    \n3   \n4   \n    ");
    s.feed("\x1b[5;1H\n");      // a line feed on the last row scrolls the screen
    EXPECT_EQ(s.text(), "    \n3   \n4   \n    \n    ");
    s.feed("\x1b[1;1Habcd\x1b[1;2H\x1b[P");
    EXPECT_EQ(row(s, 0), "acd");
    s.feed("\x1b[2@");
    EXPECT_EQ(row(s, 0), "a  c");
    s.feed("\x1b[1;1H\x1b[2X");
    EXPECT_EQ(row(s, 0), "   c");
}

TEST(VtScreen, WrapRepeatLineDrawingAndUtf8) {
    VtScreen s(5, 3);
    s.feed("abcde");  // the cursor waits on the last column until the next character
    EXPECT_EQ(s.cursorRow(), 0);
    EXPECT_EQ(s.cursorColumn(), 4);
    s.feed("f");
    EXPECT_EQ(row(s, 1), "f");
    s.feed("\x1b[3;1H-\x1b[3b");  // repeat the last character
    EXPECT_EQ(row(s, 2), "----");
    s.feed("\x1b[1;1H\x1b(0lqk\x1b(B");  // DEC line drawing
    EXPECT_EQ(row(s, 0), "┌─┐de");
    s.feed("\x1b[2;1H\xe2\x96\x91\xc3\xa4\xff");  // ░ ä and a stray byte
    EXPECT_EQ(row(s, 1), "░ä\uFFFD");
    s.feed("\x1b]0;a title\x07\x1bP+q\x1b\\\x1b[22;0;0t");  // parsed, nothing shown
    EXPECT_EQ(row(s, 1), "░ä\uFFFD");
}

TEST(VtScreen, AlternateScreenAndCursorKeyMode) {
    VtScreen s(6, 2);
    s.feed("main");
    s.feed("\x1b[?1049h\x1b[?1h\x1b=");
    EXPECT_TRUE(s.alternateScreen());
    EXPECT_EQ(row(s, 0), "");
    EXPECT_TRUE(s.applicationCursorKeys());
    EXPECT_EQ(xtermKeyBytes("down", s.applicationCursorKeys()), "\x1bOB");
    s.feed("alt\x1b[?1049l\x1b[?1l");
    EXPECT_EQ(row(s, 0), "main");
    EXPECT_EQ(s.cursorColumn(), 4);
    EXPECT_EQ(xtermKeyBytes("down", s.applicationCursorKeys()), "\x1b[B");
    s.feed("\x1b[6n");
    EXPECT_EQ(s.takeReplies(), "\x1b[1;5R");
}

TEST(VtScreen, DifferenceCountsOnlyWhatLooksDifferent) {
    VtScreen a(4, 1), b(4, 1);
    a.feed("ab  ");
    // Same text; a blank's colour does not show; reverse video on the default colours is the
    // same as the swapped colours written out.
    b.feed("a\x1b[7m\x1b[m" "b\x1b[31m \x1b[m ");
    EXPECT_EQ(VtScreen::difference(a.cells(), b.cells()).cells, 0);
    b.feed("\x1b[1;1H\xe2\x94\x80\x1b[1;2H\x1b[1mb\x1b[m\x1b[1;4H\x1b[41m ");
    auto d = VtScreen::difference(a.cells(), b.cells());
    EXPECT_EQ(d.cells, 3);   // ─ replaces a, b turns bold, a red blank
    EXPECT_EQ(d.bytes, 5);   // ─ is three bytes in UTF-8
}

TEST(KeyScript, NamesRepeatsAndUnknownKeys) {
    std::vector<std::string> keys;
    std::string error;
    ASSERT_TRUE(parseKeyScript("down*3 pgdn ctrl-pgup q", &keys, &error)) << error;
    EXPECT_EQ(keys, (std::vector<std::string>{"down", "down", "down", "pgdn", "ctrl-pgup", "q"}));
    EXPECT_EQ(xtermKeyBytes("pgdn", false), "\x1b[6~");
    EXPECT_EQ(xtermKeyBytes("ctrl-pgdn", true), "\x1b[6;5~");
    EXPECT_EQ(xtermKeyBytes("ctrl-home", false), "\x1b[1;5H");
    EXPECT_EQ(xtermKeyBytes("ctrl-w", false), "\x17");
    EXPECT_FALSE(parseKeyScript("down sideways", &keys, &error));
    EXPECT_EQ(error, "sideways: unknown key");
}

// A whole session with a shell script as the program: the first screen, one key's bytes and
// the cells it changed, idle time, and the program ending on its quit key.
TEST(PtySession, MeasuresFirstScreenKeysAndExit) {
    SessionOptions o;
    o.argv = {"/bin/sh", "-c",
              "stty -echo; printf READY; read x; printf '\\033[1;1HX'; read y; exit 3"};
    o.env = {{"TERM", "xterm-256color"}};
    o.readyText = "READY";
    o.steps = {{"enter", {"enter"}}};
    o.quitKeys = {"enter"};
    o.idleSeconds = 0.3;
    o.quietMs = 50;
    SessionResult r = runSession(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.startupBytes, 5);
    ASSERT_EQ(r.steps.size(), 1u);
    EXPECT_EQ(r.steps[0].bytes, 7);
    EXPECT_EQ(r.steps[0].controlBytes, 6);  // the cursor move; the X is text
    EXPECT_EQ(r.steps[0].change.cells, 1);
    EXPECT_EQ(r.steps[0].screenAfter.substr(0, 5), "XEADY");
    EXPECT_EQ(r.idleBytes, 0);
    EXPECT_LT(r.idleCpuSeconds, 0.2);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_GT(r.peakRssKiB, 0);
}

TEST(PtySession, ReportsAFirstScreenThatNeverComes) {
    SessionOptions o;
    o.argv = {"/bin/sh", "-c", "printf nothing; sleep 5"};
    o.readyText = "READY";
    o.readyTimeoutMs = 300;
    SessionResult r = runSession(o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("never showed \"READY\""), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("nothing"), std::string::npos) << r.error;
}

}  // namespace
