# The terminal is given back as it was found on every way out: ended by a signal (SIGTERM,
# SIGHUP, SIGINT from Ctrl-C, SIGQUIT from Ctrl-\), after a crash (SIGSEGV, SIGABRT), and
# while stopped (SIGTSTP); SIGCONT takes it again and draws the screen anew.
source "$(dirname "$0")/lib.sh"

open_a_topic() {
  wait_for " Topics "
  keys Enter
  wait_for "Plain line of the short topic"
}

for how in TERM HUP INT QUIT SEGV ABRT; do
  start_viewer xterm-256color
  open_a_topic
  case $how in
    INT) keys C-c ;;
    QUIT) keys 'C-\' ;;
    *) kill -s "$how" "$(viewer_pid)" ;;
  esac
  status=$(wait_exit)
  [ "$status" != 0 ] || fail "SIG$how: exit status 0"
  expect_terminal_restored
  case $how in
    TERM) [ "$status" = 143 ] || fail "SIGTERM: exit status $status, not 128 + 15" ;;
    HUP) [ "$status" = 129 ] || fail "SIGHUP: exit status $status, not 128 + 1" ;;
    INT) [ "$status" = 130 ] || fail "Ctrl-C: exit status $status, not 128 + 2" ;;
  esac
done

# Stopped from outside (as a shell's job) and continued with fg.
JOB_CONTROL=1 start_viewer xterm-256color
open_a_topic
pid=$(viewer_pid)
kill -s TSTP "$pid"
deadline=$((SECONDS + 10))
until [ "$(pane '#{alternate_on}')" = 0 ] && [ "$(pane '#{cursor_flag}')" = 1 ]; do
  [ $SECONDS -lt $deadline ] || fail "the terminal was not given back on SIGTSTP"
  sleep 0.05
done
[ "$(awk '{print $3}' "/proc/$pid/stat")" = T ] || fail "the viewer did not stop"
touch "$E2E_TMP/resume"
wait_for "Plain line of the short topic"
[ "$(pane '#{alternate_on}')" = 1 ] || fail "not back on the alternate screen after SIGCONT"
keys Down
wait_for "Line 2 of 4"
keys Escape
wait_gone "Plain line of the short topic"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after a stop"
expect_terminal_restored

echo "PASS: signals"
