# Help programs survive strip: readmec bundles the manual, then each strip command that packaging
# runs works on a copy. Every copy's help data is read back (readmec check and dump, and the
# program itself, which finds its data before it asks for a terminal) and one copy is shown in
# tmux. A program with its block appended behind the image, as earlier readmec wrote them, still
# opens. Environment: READMEC, BARE (the bare viewer), APPENDED (a program with an appended
# block), MANUAL (a source).
set -euo pipefail
: "${READMEC:?}" "${BARE:?}" "${APPENDED:?}" "${MANUAL:?}"
for tool in strip objcopy install; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (binutils, coreutils)"
    exit 77
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-strip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$READMEC" bundle "$MANUAL" -o "$work/help" --viewer "$BARE" || fail "bundle failed"
"$READMEC" dump "$work/help" -o "$work/help.rdm" || fail "dump of the bundled program failed"
"$READMEC" build "$MANUAL" -o "$work/expected.hlp"

# opens PROGRAM: the program finds its help data, and then wants a terminal (status 2); without
# data it would print the missing-data message and end with 0.
opens() {
  local status=0
  "$1" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 2 ] && grep -q "must both be a terminal" "$work/err" ||
    fail "$1 does not find its help data: status $status, $(cat "$work/out" "$work/err")"
}

stripped=()
i=0
while IFS= read -r command; do
  i=$((i + 1))
  copy="$work/copy$i"
  cp "$work/help" "$copy"
  if [ "$command" = "install -s" ]; then
    install -s "$work/help" "$copy"
  else
    $command "$copy"
  fi
  cmp -s "$work/help" "$copy" && fail "$command changed nothing: the test would prove nothing"
  "$READMEC" check -q "$copy" || fail "$command: readmec check finds no usable help data"
  "$READMEC" dump "$copy" -o "$copy.rdm" || fail "$command: readmec dump failed"
  # The first line names the file dumped.
  cmp -s <(sed 1d "$work/help.rdm") <(sed 1d "$copy.rdm") ||
    fail "$command: dump differs from the unstripped program's"
  "$READMEC" build "$copy.rdm" -o "$copy.hlp"
  cmp -s "$work/expected.hlp" "$copy.hlp" || fail "$command: the dumped source builds other help data"
  opens "$copy"
  stripped+=("$copy")
  echo "ok: $command ($(stat -c %s "$copy") bytes, from $(stat -c %s "$work/help"))"
done <<'COMMANDS'
strip
strip --strip-all
strip --strip-debug
strip --strip-unneeded
objcopy --strip-debug
install -s
COMMANDS

# Re-bundling a stripped program replaces its section: as large as bundling the bare viewer
# stripped the same way (strip may have put the sections in another order, so the bytes differ).
"$READMEC" bundle "$MANUAL" -o "$work/again" --viewer "${stripped[0]}" || fail "re-bundle failed"
cp "$BARE" "$work/bare-stripped" && strip "$work/bare-stripped"
"$READMEC" bundle "$MANUAL" -o "$work/once" --viewer "$work/bare-stripped"
[ "$(stat -c %s "$work/again")" = "$(stat -c %s "$work/once")" ] ||
  fail "re-bundling a stripped program stacked or kept old data"
opens "$work/again"

# The old layout, a block behind the ELF image, still opens and dumps.
opens "$APPENDED"
"$READMEC" check -q "$APPENDED" || fail "readmec check cannot use the appended block"

# One stripped program in a real terminal.
FIXTURE=${stripped[0]}
source "$(dirname "$0")/../e2e/lib.sh"
start_viewer xterm-256color
wait_for " Topics "
expect_screen_has "Writing help"
keys Enter
wait_for "Welcome to readme"
keys Escape
wait_gone "Welcome to readme"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "the stripped program ended with status $status"
expect_terminal_restored
echo "PASS"
