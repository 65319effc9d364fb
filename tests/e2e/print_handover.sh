# Print jobs are handed over in the background: the screen answers keys at once whatever the
# destination does, a destination that stalls or fails before taking the whole job brings up
# the " Printer error " window again, and a retry gives it exactly the bytes it has not taken,
# so that it ends up with the whole job, every byte once. A job still unfinished at the end is
# waited for, with a line on standard error, for a bounded time, and what was not delivered is
# reported.
source "$(dirname "$0")/lib.sh"

leave_big_topic() {
  keys Escape
  wait_gone "Big line 0001"
  keys Escape
  local status
  status=$(wait_exit "${1:-10}")
  [ "$status" = 0 ] || fail "exit status $status"
  expect_terminal_restored
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# key_latency KEY TEXT: milliseconds from sending KEY until the screen shows TEXT.
key_latency() {
  local start
  start=$(now_ms)
  keys "$1"
  wait_for "$2"
  echo $(($(now_ms) - start))
}

# The whole job, as a file receives it.
whole="$E2E_TMP/whole.prn"
start_viewer xterm-256color "README_LPT1=$whole"
print_big_topic
wait_gone "Print this section" 20
leave_big_topic

# --- A command that never reads: the key right after printing is answered as fast as without
# a print job (what tmux itself takes is measured first); at the end the job is waited for,
# with a line on standard error, and reported as not delivered.
start_viewer xterm-256color 'README_LPT1=|sleep 30'
wait_for " Topics "
keys Enter
wait_for "Line 1 of 4"
baseline=$(key_latency Down "Line 2 of 4")
baseline=$((baseline + $(key_latency Up "Line 1 of 4")))
baseline=$((baseline / 2))
before=$(screen)
keys p
wait_for "Ready printer and press a key (ESC to cancel)"
keys Enter
# Printed, and the dialog's closing animation over: the screen is as before.
deadline=$((SECONDS + 10))
until [ "$(screen)" = "$before" ]; do
  [ $SECONDS -lt $deadline ] || fail "the screen did not come back after printing"
  sleep 0.02
done
latency=$(key_latency Down "Line 2 of 4")
echo "key after printing to '|sleep 30': ${latency} ms (tmux round trip alone: ${baseline} ms)"
[ "$latency" -le $((baseline + 100)) ] || fail "the key took ${latency} ms, tmux alone ${baseline} ms"
keys Escape
wait_gone "Plain line of the short topic"
started=$SECONDS
keys Escape
status=$(wait_exit 20)
[ "$status" = 0 ] || fail "exit status $status"
expect_terminal_restored
[ $((SECONDS - started)) -le 13 ] || fail "the end took $((SECONDS - started)) s"
grep -qF "readme: waiting up to 10 seconds for the printer to take the print job..." "$E2E_TMP/stderr" ||
  fail "no waiting line on standard error: $(cat "$E2E_TMP/stderr")"
grep -qE "^readme: printing on LPT1: [0-9]+ bytes of the job not printed: the printer took no bytes for 10 s$" \
  "$E2E_TMP/stderr" || fail "no report of the lost job: $(cat "$E2E_TMP/stderr")"

# --- A command that takes 2,000 bytes and stalls for 14 seconds: the reader keeps reading
# meanwhile; after 10 seconds the " Printer error " window asks, with the reason on the bottom
# row; a retry waits on, and the command ends up with the whole job, every byte once.
a="$E2E_TMP/a.prn" b="$E2E_TMP/b.prn"
start_viewer xterm-256color "README_LPT1=|dd bs=1 count=2000 status=none >'$a'; sleep 14; cat >'$b'"
print_big_topic
wait_gone "Print this section" 20
keys Down
wait_for "Line 2 of 1501"
expect_screen_lacks " Printer error "
wait_for " Printer error " 15
expect_screen_has "confused"
expect_screen_has "LPT1: the printer took no bytes for 10 s"
keys Enter
wait_gone " Printer error "
expect_screen_has "Line 2 of 1501"  # the answer did nothing else
deadline=$((SECONDS + 20))
until [ -f "$b" ] && [ "$(($(stat -c %s "$a") + $(stat -c %s "$b")))" = "$(stat -c %s "$whole")" ]; do
  [ $SECONDS -lt $deadline ] || fail "the stalled command did not get the rest"
  sleep 0.1
done
cmp "$whole" <(cat "$a" "$b") || fail "the stalled command's job differs from the whole job"
leave_big_topic

# --- A command that dies after 3,000 bytes: the window asks (off line, with the command's
# reason); the retry starts it again with exactly the bytes it had not taken.
out="$E2E_TMP/died.prn"
flag="$E2E_TMP/died.ran"
start_viewer xterm-256color "README_LPT1=|if [ -e '$flag' ]; then cat >>'$out'; else touch '$flag'; dd bs=1 count=3000 status=none >>'$out'; exit 1; fi"
print_big_topic
wait_for " Printer error " 15
expect_screen_has "off line"
expect_screen_has "LPT1: the command ended with status 1"
keys Enter
wait_gone " Printer error "
wait_gone "Print this section" 20
deadline=$((SECONDS + 20))
until [ "$(stat -c %s "$out")" = "$(stat -c %s "$whole")" ]; do
  [ $SECONDS -lt $deadline ] || fail "the retried command did not get the rest"
  sleep 0.1
done
leave_big_topic
cmp "$whole" "$out" || fail "the retried command's job differs from the whole job"

echo "PASS: print hand-over"
