# The viewer in a real terminal: title screen, menu, sub-menu, a topic with highlighting,
# paging, Ctrl-PgUp/Ctrl-PgDn, Ctrl-W/Ctrl-Z as keys, code page 437 graphics and a clean exit.
# Argument: the TERM to run under.
source "$(dirname "$0")/lib.sh"
term=${1:?TERM}

printed="$E2E_TMP/printed.prn"
start_viewer "$term" "README_LPT1=$printed"
wait_for " Topics "
[ "$(screen | head -1 | sed 's/ *$//')" = "                               E2E Fixture Help" ] ||
  fail "the title is not centred on the top row"
[ "$(screen | sed -n 25p)" = "$(printf '░%.0s' $(seq 80))" ] || fail "no shaded background"
expect_screen_has "Short topic"
expect_screen_has "More topics"

# A topic with bright and reverse highlighting (0x17 text: bright is white, reverse blue on grey).
keys Enter
wait_for "Plain line of the short topic"
expect_screen_has "Line 1 of 4"
expect_screen_has "P=print"
screen_colours | grep -qF $'\e[97mBright words' || fail "bright words are not bright"
screen_colours | grep -qF $'\e[34m\e[47mreverse words' || fail "reverse words are not reversed"
# The print dialog; the job goes to the file LPT1 names (checked at the end).
keys p
wait_for "Ready printer and press a key (ESC to cancel)"
expect_screen_has " Print this section "
keys Enter
wait_gone "Print this section"
keys Escape
wait_gone "Plain line of the short topic"
# Ctrl-J (Ctrl-Enter) closes a topic as Enter does.
keys Enter
wait_for "Plain line of the short topic"
keys C-j
wait_gone "Plain line of the short topic"

# Paging in a long topic.
keys Down Enter
wait_for "Long line 01 of sixty"
expect_screen_has "Line 1 of 61"
keys PageDown
wait_for "Line 20 of 61"
keys PageDown
wait_gone "Long line 01 of sixty"
wait_for "Line 39 of 61"
expect_screen_has "Long line 39 of sixty"
keys C-PageDown
wait_for "Line 61 of 61"
expect_screen_has "Long line 60 of sixty"
keys C-PageUp
wait_for "Line 1 of 61"
expect_screen_has "Long line 01 of sixty"
# Ctrl-Z scrolls the text up a line (it does not suspend the viewer); Ctrl-W brings it back.
keys C-z
wait_gone "Long line 01 of sixty"
expect_screen_has "Long line 21 of sixty"
keys C-w
wait_for "Long line 01 of sixty"
keys Enter
wait_gone "Long line 02 of sixty"

# A sub-menu and its topic.
keys Down Enter
wait_for "Nested topic"
keys Enter
wait_for "Inside the sub-menu"
keys Escape
wait_gone "Inside the sub-menu"
keys Escape
wait_gone "Nested topic"

# Code page 437 graphics.
keys Down Enter
wait_for "Arrows ↑↓ triangles ▲▼ shades ░▒▓ block █ accent ä"
keys Escape
wait_gone "Arrows"

# Leaving the root menu ends the program and gives the terminal back.
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
expect_terminal_restored
cmp "$printed" <(expected_short_topic_job) || fail "the printed job differs: $(od -c "$printed" | head -20)"
echo "PASS: browse under $term"
