# A README in Markdown made into a program with readmec bundle, in a real terminal: its
# headings are the menu, a topic shows its wrapped text with bright and reverse words, a
# heading with sub-headings opens a menu, and a table is drawn with box characters.
# Environment: READMEC the help compiler (readme-bare lies beside it).
FIXTURE=${FIXTURE:-pending}
source "$(dirname "$0")/../e2e/lib.sh"
: "${READMEC:?READMEC must name readmec}"

cat >"$E2E_TMP/README.md" <<'EOS'
# Widget Tool

[![build](https://ci.example/badge.svg)](https://ci.example)

Widget Tool turns **plain widgets** into fancy ones, quickly and safely, with nothing to
configure beforehand — run `widget` and it is done.

## Installing

Build it from source with the usual steps, which every widget maker knows by heart and which take a minute at most on any machine.

## Options

Every option in one table:

| Option | Meaning |
|--------|---------|
| `-v` | verbose output |
| `-q` | quiet |

### Advanced options

Rarely needed.

## Licence

Free.
EOS
FIXTURE="$E2E_TMP/widget"
"$READMEC" bundle "$E2E_TMP/README.md" -o "$FIXTURE" 2>"$E2E_TMP/bundle.err" ||
  fail "readmec bundle failed: $(cat "$E2E_TMP/bundle.err")"
grep -q 'written as their nearest ASCII' "$E2E_TMP/bundle.err" ||
  fail "no warning counts the transliterated dash: $(cat "$E2E_TMP/bundle.err")"

start_viewer xterm-256color
wait_for " Topics "
[ "$(screen | head -1 | sed 's/^ *//; s/ *$//')" = "Widget Tool" ] || fail "the title is not the heading"
for item in "Widget Tool" Installing Options Licence; do
  expect_screen_has "$item"
done

# The text before the first heading: wrapped, with bright and reverse words, no badge.
keys Enter
wait_for "Widget Tool turns plain widgets into fancy ones"
expect_screen_has "configure beforehand -- run widget and it is done."
expect_screen_lacks "build"
screen_colours | grep -qF $'\e[97mplain widgets' || fail "strong words are not bright"
# Reverse: the text's colours exchanged (white on blue becomes blue on white).
screen_colours | grep -qF $'run \e[34m\e[47mwidget' || fail "inline code is not reverse"
keys Escape
wait_gone "Widget Tool turns"

# A long paragraph, wrapped at 72 columns.
keys Down Enter
wait_for "Build it from source with the usual steps"
expect_screen_has "take a minute at most on any machine."
keys Escape
wait_gone "Build it from source"

# Options has a sub-heading: a menu whose first entry holds the table.
keys Down Enter
wait_for "Advanced options"
keys Enter
wait_for "Every option in one table:"
expect_screen_has "┌────────┬────────────────┐"
expect_screen_has "│ -v     │ verbose output │"
expect_screen_has "└────────┴────────────────┘"
keys Escape Escape
wait_gone "Advanced options"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "the program ended with status $status"
expect_terminal_restored
echo "PASS"
