# Printing from the viewer through real destinations: a file, a full device (out of paper), a
# missing device (time-out) under any spelling of its path, a retry after the trouble is mended, a command that refuses the
# job (off line), a command that refuses it only after the last byte, and a command that stops
# reading early.
source "$(dirname "$0")/lib.sh"

# --- To a file: the job arrives byte for byte, appended.
out="$E2E_TMP/printed.prn"
printf 'earlier|' >"$out"
start_viewer xterm-256color "README_LPT1=$out"
print_short_topic
wait_gone "Print this section"
expect_screen_has "Line 1 of 4"
leave_viewer
cmp "$out" <(printf 'earlier|'; expected_short_topic_job) || fail "the file does not hold the job: $(od -c "$out" | head -20)"

# --- To /dev/full: out of paper, cancelled with Esc.
start_viewer xterm-256color README_LPT1=/dev/full
print_short_topic
wait_for " Printer error "
expect_screen_has "The printer on LPT1: is"
expect_screen_has "out of paper"
keys Escape
wait_gone " Printer error "
wait_gone "Print this section"
leave_viewer
grep -qF "readme: printing on LPT1: /dev/full: No space left on device" "$E2E_TMP/stderr" ||
  fail "no report on standard error: $(cat "$E2E_TMP/stderr")"

# --- To a missing device: a time-out ("confused"), cancelled; nothing is created in its place.
missing=/dev/readme-e2e-no-such-printer
start_viewer xterm-256color "README_LPT1=$missing"
print_short_topic
wait_for " Printer error "
expect_screen_has "confused"
keys Escape
wait_gone " Printer error "
leave_viewer
[ ! -e "$missing" ] || fail "a file was created in place of the missing device"

# --- The dialog names the condition only; the reason shows on the bottom row while it asks,
# and goes with the key that answers.
mkfifo "$E2E_TMP/fifo"
for case in "none|not connected" "$E2E_TMP|$E2E_TMP: Is a directory" \
  "$E2E_TMP/fifo|$E2E_TMP/fifo: No such device or address" \
  "$missing|$missing: No such file or directory"; do
  start_viewer xterm-256color "README_LPT1=${case%%|*}"
  print_short_topic
  wait_for " Printer error "
  expect_screen_has "confused"
  expect_screen_has " LPT1: ${case#*|}"
  keys Escape
  wait_gone " Printer error "
  expect_screen_lacks " LPT1: ${case#*|}"
  leave_viewer
done

# --- Other spellings of a path under /dev: refused the same way, and nothing is created.
ln -s /dev "$E2E_TMP/devices"
for spelling in /usr/../dev/readme-e2e-lp5 /./dev/readme-e2e-lp6 "$E2E_TMP/devices/readme-e2e-lp7"; do
  start_viewer xterm-256color "README_LPT1=$spelling"
  print_short_topic
  wait_for " Printer error "
  expect_screen_has "confused"
  keys Escape
  wait_gone " Printer error "
  leave_viewer
  made="/dev/${spelling##*/}"
  [ ! -e "$made" ] || { rm -f "$made"; fail "$spelling made a file $made"; }
done

# --- Retry: the folder of the printer file is missing at first; once it is there, any key
# sends the failed byte again and the job goes on, with no byte lost or doubled.
late="$E2E_TMP/late/printed.prn"
start_viewer xterm-256color "README_LPT1=$late"
print_short_topic
wait_for " Printer error "
expect_screen_has "confused"
mkdir "$E2E_TMP/late"
keys Enter
wait_gone " Printer error "
wait_gone "Print this section"
leave_viewer
cmp "$late" <(expected_short_topic_job) || fail "the retried job differs: $(od -c "$late" | head -20)"

# --- Trouble in the middle of a job: the file may not grow past 6 KiB (a soft size limit, with
# SIGXFSZ ignored so that the write fails instead of ending the viewer), which stops the big
# topic part of the way through a block of bytes the printer already took. Once the limit is
# lifted, the retry goes on with the job: it arrives whole, as a job that never failed does.
if command -v prlimit >/dev/null; then
  leave_big_topic() {
    wait_gone "Print this section" 20
    keys Escape
    wait_gone "Big line 0001"
    keys Escape
    local status
    status=$(wait_exit)
    [ "$status" = 0 ] || fail "exit status $status"
  }
  whole="$E2E_TMP/whole.prn"
  start_viewer xterm-256color "README_LPT1=$whole"
  print_big_topic
  leave_big_topic

  limited="$E2E_TMP/limited.prn"
  PANE_SETUP="trap '' XFSZ; ulimit -S -f 6" start_viewer xterm-256color "README_LPT1=$limited"
  print_big_topic
  wait_for " Printer error "
  prlimit --pid "$(viewer_pid)" --fsize=unlimited: || fail "prlimit could not lift the limit"
  keys Enter
  leave_big_topic
  cmp "$whole" "$limited" || fail "the job retried in the middle differs from the whole job"

  # Cancelled in the middle: what the destination had not taken is dropped with the job, and
  # the next job starts on its own.
  cancelled="$E2E_TMP/cancelled.prn"
  PANE_SETUP="trap '' XFSZ; ulimit -S -f 6" start_viewer xterm-256color "README_LPT1=$cancelled"
  print_big_topic
  wait_for " Printer error "
  keys Escape
  wait_gone " Printer error "
  wait_gone "Print this section" 20
  keys Escape
  wait_gone "Big line 0001"
  prlimit --pid "$(viewer_pid)" --fsize=unlimited: || fail "prlimit could not lift the limit"
  keys Up Up Up Up Up
  print_short_topic
  leave_viewer
  cmp "$cancelled" <(head -c 6144 "$whole"; expected_short_topic_job) ||
    fail "the job after a cancelled one differs: $(od -c "$cancelled" | tail -12)"
else
  echo "SKIPPED (part): prlimit is not installed; no retry in the middle of a job"
fi

# --- To a command that refuses the job: off line.
start_viewer xterm-256color 'README_LPT1=|false'
print_short_topic
wait_for " Printer error "
expect_screen_has "off line"
keys Escape
wait_gone " Printer error "
leave_viewer

# --- A refusal that shows only after the last byte: the note over the bottom row, which the
# next key takes away without doing anything else.
start_viewer xterm-256color 'README_LPT1=|cat >/dev/null; echo "queue is paused" >&2; exit 1'
print_short_topic
wait_for "Printing on LPT1 failed: queue is paused (press a key)"
expect_screen_lacks " Printer error "
keys Down
wait_gone "Printing on LPT1 failed"
expect_screen_has "Line 1 of 4"  # Down only took the note away
leave_viewer
grep -qF "readme: printing on LPT1: queue is paused" "$E2E_TMP/stderr" ||
  fail "no report on standard error: $(cat "$E2E_TMP/stderr")"

# --- A command that stops reading early: the rest of the job goes nowhere, the viewer lives on
# (writing to the closed pipe must not end it with SIGPIPE).
start_viewer xterm-256color "README_LPT1=|head -c 10 >'$E2E_TMP/head.prn'"
wait_for " Topics "
wait_for "Big topic"
keys Down Down Down Down Down Enter
wait_for "Big line 0001 of fifteen hundred"
keys p
wait_for "Ready printer and press a key (ESC to cancel)"
keys Enter
wait_gone "Print this section"
keys Escape
wait_gone "Big line 0001"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status after a reader that stopped early"
[ "$(cat "$E2E_TMP/head.prn")" = "      "$'\n\n'"Bi" ] || fail "head got: $(od -c "$E2E_TMP/head.prn")"

echo "PASS: printing"
