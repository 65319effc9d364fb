# The built-in manual and readmec view in a real terminal: the readme that the build bundles
# opens the manual (nested menus, highlighting, a long topic) and ends cleanly; readmec view
# shows a help file, and a source compiled on the fly with -s.
# Environment: FIXTURE is the readme with the manual appended, READMEC the help compiler.
source "$(dirname "$0")/../e2e/lib.sh"
: "${READMEC:?READMEC must name readmec}"

start_viewer xterm-256color
wait_for " Topics "
[ "$(screen | head -1 | sed 's/^ *//; s/ *$//')" = "readme: the help viewer and its help compiler" ] ||
  fail "the manual's title is not on the top row"
for item in Welcome "Reading help" "Writing help" "The readmec commands"; do
  expect_screen_has "$item"
done
keys Enter
wait_for "Welcome to readme"
screen_colours | grep -qF $'\e[97mreadme' || fail "bright words are not bright"
keys Escape
wait_gone "Welcome to readme"

# Reading help > Reading a topic: a long topic, paged to its end and back.
keys Down Enter
wait_for "Moving through menus"
keys Down Enter
wait_for "The topic window"
total=$(screen | grep -o 'Line 1 of [0-9]*' | grep -o '[0-9]*$') || fail "no line counter"
[ "$total" -gt 40 ] || fail "the topic is not long: $total lines"
keys C-PageDown
wait_for "Line $total of $total"
expect_screen_has "first line; Esc closes it."
keys C-PageUp
wait_for "Line 1 of $total"
keys Escape
wait_gone "The topic window"

# Reading help > Setting up the printer > README_LPT1...: a menu two levels down.
keys Down Down Enter
wait_for "When printing fails"
keys Enter
wait_for "Where printing goes"
expect_screen_has "lp -s -o document-format=text/plain"
keys Escape Escape Escape
wait_gone "Moving through menus"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "the manual ended with status $status"
expect_terminal_restored

# readmec view on a help file: the same viewer, on the file's help data.
cat >"$E2E_TMP/hello.rdm" <<'EOS'
@title Hello help
@topic Greeting
Hello, ~bworld~b!
@topic Farewell
See you.
EOS
"$READMEC" build "$E2E_TMP/hello.rdm" -o "$E2E_TMP/hello.hlp" || fail "readmec build failed"
FIXTURE=$READMEC VIEWER_ARGS="view $E2E_TMP/hello.hlp" start_viewer xterm-256color
wait_for " Topics "
expect_screen_has "Hello help"
expect_screen_has "Farewell"
keys Enter
wait_for "Hello, world!"
keys Escape
wait_gone "Hello, world!"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "readmec view ended with status $status"
expect_terminal_restored

# A source, with -s: no title screen, and the screen as it was found afterwards.
FIXTURE=$READMEC VIEWER_ARGS="view -s $E2E_TMP/hello.rdm" start_viewer xterm-256color
wait_for " Topics "
expect_screen_lacks "Hello help"
expect_screen_has "Greeting"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "readmec view -s ended with status $status"
expect_terminal_restored
echo "PASS"
