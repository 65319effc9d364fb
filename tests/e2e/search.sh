# The reader's keys in a real terminal: finding text in a topic (/, n, F3, Shift-F3, Ctrl-F) and
# across every topic (/ in a menu), F1, q, Space, a letter in a menu, and a terminal of 80 x 24
# showing a full-height window's bottom frame and shadow without the size line.
source "$(dirname "$0")/lib.sh"

start_viewer xterm-256color
wait_for " Topics "

# 80 x 24: the long topic's window (26 columns at column 28, rows 2 to 23) and its shadow on
# row 24 show whole; nothing about the size.
tm resize-window -t e2e -x 80 -y 24
keys Down Enter
wait_for "Long line 01 of sixty"
wait_for "Line 1 of 61"
[ "$(screen | wc -l)" = 24 ] || fail "the pane is not 24 rows high"
expect_screen_lacks "The viewer needs"
# The key reminder is cut before the counter in a window this narrow.
bottom=$(screen | sed -n 23p)
case "$bottom" in
  *"░ └─↑↓ PgU Line 1 of 61 ───┘░"*) ;;
  *) fail "row 23 is not the window's bottom frame with the shadow left of it: '$bottom'" ;;
esac
shade26=$(printf '░%.0s' $(seq 26))
shade28=$(printf '░%.0s' $(seq 28))
[ "$(screen | sed -n 24p)" = "$shade26$(printf ' %.0s' $(seq 26))$shade28" ] ||
  fail "row 24 is not the shadow below the window: '$(screen | sed -n 24p)'"

# Space pages down, b up.
keys Space
wait_for "Line 20 of 61"
keys Space
wait_for "Line 39 of 61"
keys b
wait_for "Line 20 of 61"
keys b
wait_for "Line 1 of 61"

# / finds a line further down; the match is shown in reverse (blue on grey).
keys /
wait_for " Find "
keys -l "LINE 45"
wait_for "LINE 45"
keys Enter
wait_for "Line 45 of 61"
expect_screen_has "Long line 45 of sixty"
screen_colours | grep -qF $'47mline 45' || fail "the match is not shown in reverse"
# Its only match: n wraps round to it and says so; the next key brings the counter back.
keys n
wait_for "Search wrapped"
keys Down
wait_for "Line 46 of 61"
expect_screen_lacks "Search wrapped"
# Ctrl-F finds from the cursor on (line 46 holds the words too); F3 and Shift-F3 go to the
# next and the previous match.
keys C-f
wait_for " Find "
keys -l "of sixty"
keys Enter
wait_gone " Find "
keys F3
wait_for "Line 47 of 61"
keys F3
wait_for "Line 48 of 61"
keys S-F3
wait_for "Line 47 of 61"
keys /
wait_for " Find "
keys -l "zebra"
keys Enter
wait_for "Not found"
expect_screen_lacks "Line 47 of 61"
# F1 lists the topic's keys; any key closes the list.
keys F1
wait_for "previous match"
keys x
wait_gone "previous match"
# The list closes as the printing dialog does, imploding; the topic is whole afterwards.
wait_for "Long line 47 of sixty"
# q closes the topic as Esc does.
keys q
wait_gone "Long line 47 of sixty"
wait_for " Topics "

# / in the menu finds text in every topic, sub-menus included.
tm resize-window -t e2e -x 80 -y 25
keys /
wait_for " Find "
keys -l "inside"
keys Enter
wait_for "Found in 1 topic"
expect_screen_has "Nested topic"
expect_screen_has "Inside the sub-menu"
keys Enter
wait_for "Line 1 of 2"
screen_colours | grep -qF $'47mInside' || fail "the match is not shown in reverse"
keys Escape
wait_gone "Line 1 of 2"
wait_for "Found in 1 topic"
keys Escape
wait_gone "Found in 1 topic"
keys /
wait_for " Find "
keys -l "zebra"
keys Enter
wait_for "Not found"
# F1 in a menu lists the menu's keys.
keys F1
wait_gone "Not found"
wait_for "next title with that letter"
keys x
wait_gone "next title with that letter"
# A letter moves the bar: G to Glyphs, which Enter opens.
keys G Enter
wait_for "Arrows"
keys q
wait_gone "Arrows"

# q leaves the root menu: the program ends and gives the terminal back.
keys q
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
expect_terminal_restored
echo "PASS: search, key help, q and 80 x 24"
