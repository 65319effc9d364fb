# The 80 x 25 screen on other terminal sizes: a larger terminal shows it in its top-left
# corner with the rest blank; a smaller one shows what fits and the size it needs; a resize
# redraws at once. Also MMMODE=M (the monochrome segment is shown) and the -s option.
source "$(dirname "$0")/lib.sh"

start_viewer xterm-256color
wait_for " Topics "

tm resize-window -t e2e -x 60 -y 20
wait_for "The viewer needs a terminal of 80 x 25; this one is 60 x 20"
expect_screen_has "E2E Fixture Help"
[ "$(screen | sed -n 20p)" = "The viewer needs a terminal of 80 x 25; this one is 60 x 20." ] ||
  fail "the size line is not the last row"

tm resize-window -t e2e -x 100 -y 30
wait_gone "The viewer needs"
[ "$(screen | head -1 | sed 's/ *$//')" = "                               E2E Fixture Help" ] ||
  fail "the picture is not in the top-left corner"
[ "$(screen | sed -n 25p | sed 's/ *$//')" = "$(printf '░%.0s' $(seq 80))" ] ||
  fail "row 25 is not the picture's last row"
[ -z "$(screen | sed -n 26,30p | tr -d ' \n')" ] || fail "the rows below the picture are not blank"

tm resize-window -t e2e -x 80 -y 25
keys Enter
wait_for "Plain line of the short topic"
keys Escape
wait_gone "Plain line of the short topic"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
expect_terminal_restored

# MMMODE=M: the program writes the monochrome segment, and that is what is shown (the title
# line in reverse video, black on light grey).
start_viewer xterm-256color MMMODE=M
wait_for " Topics "
screen_colours | head -1 | grep -qF $'\e[30m\e[47m' || fail "the title line is not in reverse video"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status with MMMODE=M"

# -s keeps the screen: no title screen, only the menu.
VIEWER_ARGS=-s start_viewer xterm-256color
wait_for " Topics "
expect_screen_lacks "E2E Fixture Help"
expect_screen_lacks "░"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status with -s"
expect_terminal_restored

echo "PASS: terminal sizes"
