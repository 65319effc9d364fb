# Printing through the system spooler, the default for LPT1 (lp -s -o document-format=text/plain):
# a private CUPS scheduler, started here with its own configuration, spool and socket in a
# temporary folder, and a queue whose backend saves each job's bytes unchanged. In a UTF-8
# locale the spooler gets the job as UTF-8 text without the highlighting marks, byte for byte;
# a queue that refuses jobs must bring up the error dialog.
source "$(dirname "$0")/lib.sh"

if ! command -v lp >/dev/null || ! command -v lpadmin >/dev/null || ! command -v lpstat >/dev/null ||
  [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/lib/cups/daemon/cups-exec ]; then
  echo "SKIPPED: CUPS is not installed (scripts/setup.sh installs cups-daemon and cups-client)"
  exit 77
fi

cups="$E2E_TMP/cups"
mkdir -p "$cups"/{conf,spool/tmp,cache,state,log,bin/backend,bin/daemon,jobs}
sock="$cups/cups.sock"
cat >"$cups/conf/cupsd.conf" <<EOS
Listen $sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOS
cat >"$cups/conf/cups-files.conf" <<EOS
ServerRoot $cups/conf
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
DataDir /usr/share/cups
ServerBin $cups/bin
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
EOS
if [ "$(id -u)" != 0 ]; then
  # A scheduler run by an ordinary user runs its backends as that user.
  printf 'User %s\nGroup %s\n' "$(id -un)" "$(id -gn)" >>"$cups/conf/cups-files.conf"
fi
# The scheduler starts backends through its helper.
ln -s /usr/lib/cups/daemon/cups-exec "$cups/bin/daemon/cups-exec"
# save:<folder> writes each job, unchanged, to <folder>/job-<id>.prn.
cat >"$cups/bin/backend/save" <<'EOS'
#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct save "Unknown" "Save each job"'
  exit 0
fi
folder=${DEVICE_URI#save:}
if [ $# -ge 6 ]; then cat "$6"; else cat; fi >"$folder/job-$1.prn.part" &&
  mv "$folder/job-$1.prn.part" "$folder/job-$1.prn"
EOS
chmod 700 "$cups/bin/backend/save"

/usr/sbin/cupsd -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" \
  >"$cups/log/stdout" 2>&1 &
cupsd_pid=$!
trap 'kill "$cupsd_pid" 2>/dev/null; wait "$cupsd_pid" 2>/dev/null; cleanup' EXIT
export CUPS_SERVER="$sock"
# Nothing of the user's own printing set-up may choose another destination for lp.
unset LPDEST PRINTER
export HOME="$E2E_TMP"
deadline=$((SECONDS + 15))
until lpstat -r 2>/dev/null | grep -q "is running"; do
  kill -0 "$cupsd_pid" 2>/dev/null || fail "cupsd did not start: $(cat "$cups/log/stdout" "$cups/log/error_log" 2>/dev/null)"
  [ $SECONDS -lt $deadline ] || fail "cupsd did not answer"
  sleep 0.1
done
lpadmin -p e2e -v "save:$cups/jobs" -E || fail "lpadmin could not add the queue"
lpadmin -d e2e || fail "lpadmin could not make the queue the default"

# wait_jobs_done: until the scheduler has no job left and the backend has saved one.
wait_jobs_done() {
  local deadline=$((SECONDS + 20))
  until [ -z "$(lpstat -o)" ] && ls "$cups/jobs"/job-*.prn >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "the job did not finish: $(lpstat -o; tail -5 "$cups/log/error_log" 2>/dev/null)"
    sleep 0.1
  done
}

# --- The default destination of LPT1 is the spooler: the job arrives byte for byte, in UTF-8
# and without the highlighting marks.
start_viewer xterm-256color "CUPS_SERVER=$sock"
print_short_topic
wait_gone "Print this section"
expect_screen_lacks " Printer error "
expect_screen_lacks "Printing on LPT1 failed"
leave_viewer
wait_jobs_done
job=$(ls "$cups/jobs"/job-*.prn)
cmp "$job" <(expected_short_topic_job | tr -d '\001\002') || fail "the spooled job differs: $(od -c "$job" | head -20)"
rm "$job"

# --- Box characters, accented letters and the PC's symbols reach the spooler as UTF-8.
start_viewer xterm-256color "CUPS_SERVER=$sock"
wait_for " Topics "
keys Down Down Down Enter
wait_for "Box ┌─┬─┐ │ └─┴─┘ letters é ç ü ñ ß"
keys p
wait_for "Ready printer and press a key (ESC to cancel)"
keys Enter
wait_gone "Print this section"
keys Escape
wait_gone "Box ┌─┬─┐"
keys Escape
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
wait_jobs_done
job=$(ls "$cups/jobs"/job-*.prn)
cmp "$job" <(printf '      \n\nArrows ↑↓ triangles ▲▼ shades ░▒▓ block █ accent ä\r\n   Box ┌─┬─┐ │ └─┴─┘ letters é ç ü ñ ß\r\n   \r\n   \014') ||
  fail "the spooled job in UTF-8 differs: $(od -c "$job" | head -20)"
rm "$job"

# --- A queue that refuses jobs: lp fails before it reads the job, and the dialog says off line.
cupsreject e2e
start_viewer xterm-256color "CUPS_SERVER=$sock"
print_short_topic
wait_for " Printer error "
expect_screen_has "off line"
keys Escape
wait_gone " Printer error "
leave_viewer
grep -q "readme: printing on LPT1: lp: " "$E2E_TMP/stderr" ||
  fail "no reason on standard error: $(cat "$E2E_TMP/stderr")"

echo "PASS: spooler"
