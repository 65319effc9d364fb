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
