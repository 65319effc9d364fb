# Helpers of the end-to-end tests, sourced by each test script: a private tmux server whose one
# pane (80 x 25) runs the viewer, keys sent with send-keys, and the screen polled with
# capture-pane until the expected text shows or a time limit passes.
set -euo pipefail

: "${FIXTURE:?FIXTURE must name the viewer with the test help data attached}"
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIPPED: tmux is not installed (scripts/setup.sh installs it)"
  exit 77
fi

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/readme-e2e.XXXXXX")
# Each run of the viewer gets a tmux server of its own: a server that is still shutting down
# must not take the next run's session with it.
RUNS=0
SOCK="$E2E_TMP/tmux-0.sock"
cleanup() {
  local s
  for s in "$E2E_TMP"/tmux-*.sock; do
    tmux -S "$s" kill-server >/dev/null 2>&1 || true
  done
  rm -rf "$E2E_TMP"
}
trap cleanup EXIT

tm() { tmux -S "$SOCK" -f /dev/null "$@"; }

screen() { tm capture-pane -p -t e2e; }
# The screen with its colours as SGR sequences.
screen_colours() { tm capture-pane -p -e -t e2e; }
pane() { tm display-message -p -t e2e "$1"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  screen >&2 || true
  if [ -s "$E2E_TMP/stderr" ]; then
    echo "--- viewer's standard error:" >&2
    cat "$E2E_TMP/stderr" >&2
  fi
  exit 1
}

# start_viewer TERM [NAME=value...]: runs the viewer in a fresh pane with that TERM and those
# variables. The pane's shell notes the terminal modes (stty -g) before and after the viewer,
# its exit status, and then prints VIEWER-DONE. Arguments for the viewer go in VIEWER_ARGS;
# shell commands that set up the viewer's process (limits, ignored signals) in PANE_SETUP.
start_viewer() {
  local term=$1
  shift
  tm kill-server >/dev/null 2>&1 || true
  RUNS=$((RUNS + 1))
  SOCK="$E2E_TMP/tmux-$RUNS.sock"
  rm -f "$E2E_TMP"/{pid,status,before,after,stderr}
  local command
  # The printer variables of whoever runs the tests do not leak in: each test sets its own.
  command=$(printf '%q ' env -u README_LPT1 -u README_LPT2 -u README_LPT3 \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 "TERM=$term" "$@" "$FIXTURE" ${VIEWER_ARGS:-})
  # The pane's shell catches Ctrl-C and Ctrl-\\ (a handler, not SIG_IGN, which the viewer would
  # inherit) so that it lives on to note the modes after the viewer.
  # With JOB_CONTROL=1 the viewer runs as a job in a process group of its own, as an
  # interactive shell runs it: only then can SIGTSTP stop it (a stop signal to an orphaned
  # process group is discarded). When it stops, the shell waits for the file 'resume' and
  # continues it with fg.
  cat >"$E2E_TMP/pane.sh" <<EOS
trap true INT QUIT
ulimit -c 0
${PANE_SETUP:-}
[ "${JOB_CONTROL:-0}" = 1 ] && set -m
stty -g >'$E2E_TMP/before'
sh -c 'echo \$\$ >"\$0"; exec "\$@"' '$E2E_TMP/pid' $command 2>'$E2E_TMP/stderr'
status=\$?
while [ \$status = 148 ]; do
  until [ -e '$E2E_TMP/resume' ]; do sleep 0.05; done
  rm -f '$E2E_TMP/resume'
  fg >/dev/null
  status=\$?
done
echo \$status >'$E2E_TMP/status'
stty -g >'$E2E_TMP/after'
echo VIEWER-DONE
exec sleep 120
EOS
  tm new-session -d -s e2e -x 80 -y 25 "bash '$E2E_TMP/pane.sh'"
  # Modified keys (Ctrl-PgUp) in xterm's form, ESC [ 5 ; 5 ~, whatever TERM the pane has: the
  # default of today's tmux, which an older one has to be told.
  tm set -g xterm-keys on >/dev/null 2>&1 || true
}

# wait_for TEXT [SECONDS]: until the screen shows TEXT.
wait_for() {
  local text=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  while ! screen | grep -qF -- "$text"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for '$text'"
    sleep 0.05
  done
}

# wait_gone TEXT [SECONDS]: until the screen no longer shows TEXT.
wait_gone() {
  local text=$1 limit=${2:-10}
  local deadline=$((SECONDS + limit))
  while screen | grep -qF -- "$text"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for '$text' to go"
    sleep 0.05
  done
}

keys() { tm send-keys -t e2e "$@"; }

viewer_pid() { cat "$E2E_TMP/pid"; }

# The viewer has ended: its exit status.
wait_exit() {
  wait_for VIEWER-DONE "${1:-10}"
  cat "$E2E_TMP/status"
}

# After the viewer ended: the terminal is as it was found (same modes, normal screen, cursor
# shown).
expect_terminal_restored() {
  cmp -s "$E2E_TMP/before" "$E2E_TMP/after" ||
    fail "terminal modes changed: before $(cat "$E2E_TMP/before"), after $(cat "$E2E_TMP/after")"
  [ "$(pane '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "the cursor is still hidden"
}

expect_screen_has() { screen | grep -qF -- "$1" || fail "the screen does not show '$1'"; }
expect_screen_lacks() { ! screen | grep -qF -- "$1" || fail "the screen shows '$1'"; }

# The short topic of the fixture as the page layout prints it: margins, CR LF line ends, the
# highlighting bytes as they stand, the empty last line and the closing form feed.
expected_short_topic_job() {
  printf '      \n\nPlain line of the short topic\r\n   \001Bright words\001 then \002reverse words\002 end\r\n   Last line\r\n   \r\n   \014'
}

# Opens the short topic, presses P and starts printing.
print_short_topic() {
  wait_for " Topics "
  keys Enter
  wait_for "Line 1 of 4"
  keys p
  wait_for "Ready printer and press a key (ESC to cancel)"
  keys Enter
}

# Opens the fixture's big topic (1,500 lines), presses P and starts printing.
print_big_topic() {
  wait_for " Topics "
  keys Down Down Down Down Down Enter
  wait_for "Big line 0001 of fifteen hundred"
  keys p
  wait_for "Ready printer and press a key (ESC to cancel)"
  keys Enter
}

# Leaves the short topic and the menu; the viewer must end well and give the terminal back.
leave_viewer() {
  keys Escape
  wait_gone "Plain line of the short topic"
  keys Escape
  local status
  status=$(wait_exit)
  [ "$status" = 0 ] || fail "exit status $status"
  expect_terminal_restored
}
