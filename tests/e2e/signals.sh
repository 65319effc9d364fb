# The terminal is given back as it was found on every way out: ended by a signal (SIGTERM,
# SIGHUP, SIGINT from Ctrl-C, SIGQUIT from Ctrl-\, and every other signal whose default action
# ends a process: the user, timer, limit and real-time signals), after a crash (SIGSEGV,
# SIGABRT), and while stopped (SIGTSTP); SIGCONT takes it again and draws the screen anew.
# SIGXFSZ is ignored: printing past the file size limit is a printer error, not the end.
source "$(dirname "$0")/lib.sh"

open_a_topic() {
  wait_for " Topics "
  keys Enter
  wait_for "Plain line of the short topic"
}

signal_number() { kill -l "$1"; }

for how in TERM HUP INT QUIT SEGV ABRT USR1 USR2 ALRM XCPU VTALRM PROF TRAP SYS PWR STKFLT RTMIN+2; do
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
    TERM | HUP | QUIT | SEGV | ABRT) ;;
    *)
      number=$(signal_number "$how")
      [ "$status" = $((128 + number)) ] || fail "SIG$how: exit status $status, not 128 + $number"
      ;;
  esac
done

# SIGXFSZ does not end the viewer; printing to a file past the size limit (1 KiB here) brings
# up the printer error dialog, out of paper, with the reason on the bottom row.
limited="$E2E_TMP/limited.prn"
PANE_SETUP="ulimit -S -f 1" start_viewer xterm-256color "README_LPT1=$limited"
open_a_topic
kill -s XFSZ "$(viewer_pid)"
keys Escape
wait_gone "Plain line of the short topic"
keys Down Down Down Down Down Enter
wait_for "Big line 0001 of fifteen hundred"
keys p
wait_for "Ready printer and press a key (ESC to cancel)"
keys Enter
wait_for " Printer error "
expect_screen_has "out of paper"
expect_screen_has "LPT1: $limited: File too large"
keys Escape
wait_gone " Printer error "
wait_gone "Print this section" 20
keys Escape
wait_gone "Big line 0001"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after SIGXFSZ and a file past the limit"
expect_terminal_restored
[ "$(stat -c %s "$limited")" = 1024 ] || fail "the file holds $(stat -c %s "$limited") bytes, not 1024"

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
