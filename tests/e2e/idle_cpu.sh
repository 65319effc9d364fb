# Waiting for a key uses no processor time: an idle viewer, measured over two seconds in the
# menu and in a topic, uses under 1% of a core.
source "$(dirname "$0")/lib.sh"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Processor time used in two seconds of waiting, in clock ticks; must stay under 1%.
measure_idle() {
  local pid=$1 where=$2 hz before after limit
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks "$pid")
  sleep 2
  after=$(cpu_ticks "$pid")
  # 1% of 2 seconds is hz / 50 ticks.
  limit=$((hz / 50))
  echo "idle in $where: $((after - before)) ticks of $((2 * hz)) in 2 s"
  [ $((after - before)) -lt "$limit" ] || fail "idle in $where used $((after - before)) ticks in 2 s"
}

start_viewer xterm-256color
wait_for " Topics "
measure_idle "$(viewer_pid)" "the menu"
keys Enter
wait_for "Plain line of the short topic"
measure_idle "$(viewer_pid)" "a topic"
keys Escape
wait_gone "Plain line of the short topic"
keys Escape
wait_exit >/dev/null
echo "PASS: idle"
