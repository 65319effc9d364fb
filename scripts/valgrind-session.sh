#!/usr/bin/env bash
# Runs whole scripted sessions of the viewer in a pseudo-terminal under valgrind's memcheck:
# menus, a sub-menu, reading a long topic with every movement key, printing it to a file, and a
# print job whose destination cannot be opened (the printer error dialog, cancelled). Fails
# unless memcheck reports no invalid access and no leak, and every session ends normally.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh bench
if ! command -v valgrind >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq valgrind
fi

build=build/valgrind
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREADME_BUILD_BENCH=ON \
  -DREADME_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target readme_bare make_bundle ptybench

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
text=/usr/share/common-licenses/GPL-3
[ -r "$text" ] || text=README.md
"$build/bench/make_bundle" --menu "$build/readme-bare" "$text" "$work/readme" "The long text"

memcheck=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible
          --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99
          --track-origins=yes --suppressions=bench/valgrind-terminfo.supp)

# session NAME PRINTER-DESTINATION STEP...: one run; each step is LABEL=KEYS.
session() {
  local name="$1" lpt="$2"
  shift 2
  local steps=()
  for s in "$@"; do steps+=(--step "$s"); done
  echo "valgrind-session: $name"
  if ! "$build/bench/ptybench" --idle 0 --quiet 400 --wait 3000 --exit-wait 120000 \
      --ready "The long text" --env "README_LPT1=$lpt" "${steps[@]}" --quit esc \
      -- "${memcheck[@]}" --log-file="$work/$name.log" "$work/readme" >"$work/$name.out" 2>&1; then
    cat "$work/$name.out" "$work/$name.log"
    echo "valgrind-session: $name: the session did not run through" >&2
    exit 1
  fi
  if ! grep -q '^exit: status 0$' "$work/$name.out" ||
     ! grep -q 'ERROR SUMMARY: 0 errors' "$work/$name.log"; then
    cat "$work/$name.out" "$work/$name.log"
    echo "valgrind-session: $name: memcheck found errors or leaks" >&2
    exit 1
  fi
  grep -E 'in use at exit|definitely lost|indirectly lost|possibly lost|suppressed:|ERROR SUMMARY' \
    "$work/$name.log" | sed 's/^==[0-9]*== /  /'
}

session read-and-print "$work/printed.txt" \
  "open=enter" \
  "read=down pgdn pgdn down ctrl-pgdn ctrl-pgup ctrl-z ctrl-z ctrl-w end home right left up" \
  "print=p enter" \
  "close=esc" \
  "sub-menu=down enter enter esc esc"
if [ ! -s "$work/printed.txt" ]; then
  echo "valgrind-session: read-and-print: nothing was printed" >&2
  exit 1
fi

session printer-error "$work/no-such-folder/printer" \
  "open=enter" \
  "print=p enter" \
  "cancel=esc" \
  "close=esc"
echo "valgrind-session: no invalid access, no leak"
