# Without a terminal: the bare viewer still reports its missing data first, exactly, and with
# data the viewer says it needs a terminal and fails, touching nothing.
set -euo pipefail
: "${FIXTURE:?}" "${BARE:?}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/readme-e2e.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
"$BARE" </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" = 0 ] || fail "bare viewer: exit status $status"
cmp -s "$tmp/out" <(printf 'Readme error: no attached data.\n') || fail "bare viewer printed: $(cat "$tmp/out")"
[ ! -s "$tmp/err" ] || fail "bare viewer wrote on standard error: $(cat "$tmp/err")"

# The message on a pipe whose reader has gone: the write fails, the viewer still ends with 0.
if command -v perl >/dev/null; then
  status=0
  perl -e 'pipe(R, W) or die; close R; open(STDOUT, ">&", \*W) or die; close W; exec @ARGV or die' \
    "$BARE" </dev/null 2>"$tmp/err" || status=$?
  [ "$status" = 0 ] || fail "bare viewer on a closed pipe: exit status $status"
fi

# The viewer finds its own executable through the system, not through argv[0]: named as
# something that does not exist, it still finds its data (and only then asks for a terminal).
status=0
(exec -a /nonexistent/readme "$FIXTURE" </dev/null >"$tmp/out" 2>"$tmp/err") || status=$?
[ "$status" != 0 ] && grep -q "must both be a terminal" "$tmp/err" ||
  fail "run as /nonexistent/readme: status $status, $(cat "$tmp/out" "$tmp/err")"

for redirect in stdin stdout; do
  status=0
  if [ $redirect = stdin ]; then
    "$FIXTURE" </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?
  else
    "$FIXTURE" >"$tmp/out" 2>"$tmp/err" || status=$?
  fi
  [ "$status" != 0 ] || fail "no terminal ($redirect): exit status 0"
  grep -q "must both be a terminal" "$tmp/err" || fail "no terminal ($redirect): $(cat "$tmp/err")"
  [ ! -s "$tmp/out" ] || fail "no terminal ($redirect): wrote on standard output: $(od -c "$tmp/out" | head)"
done
echo "PASS: no terminal"
