#!/usr/bin/env bash
# Installs what is missing (Debian packages): always what building and running the viewer need;
# with arguments, what more a task needs.
#
#   bash scripts/setup.sh           compiler, CMake, Ninja, ncurses, cmark-gfm (scripts/run.sh)
#   bash scripts/setup.sh tests     and GoogleTest, tmux and the CUPS spooler (scripts/test.sh)
#   bash scripts/setup.sh bench     and Google Benchmark (scripts/bench.sh, valgrind-session.sh)
set -euo pipefail
want_tests=0 want_bench=0
for what in "$@"; do
  case $what in
    tests) want_tests=1 ;;
    bench) want_bench=1 ;;
    *) echo "setup: unknown argument '$what' (tests, bench)" >&2; exit 2 ;;
  esac
done

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev)
# Markdown sources for readmec: CommonMark with GitHub's extensions.
[ -e /usr/include/cmark-gfm.h ] || need+=(libcmark-gfm-dev)
[ -e /usr/include/cmark-gfm-core-extensions.h ] || need+=(libcmark-gfm-extensions-dev)
if [ "$want_tests" = 1 ]; then
  command -v tmux >/dev/null || need+=(tmux)
  [ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
fi
if [ "$want_bench" = 1 ]; then
  [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

# The spooler end-to-end test starts a private CUPS scheduler of its own (it never touches a
# system one). Where CUPS cannot be installed that test is skipped, visibly, so a failed
# installation here does not stop the tests.
if [ "$want_tests" = 1 ] &&
   { [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/lib/cups/daemon/cups-exec ] || ! command -v lp >/dev/null; }; then
  echo "setup: installing cups-daemon cups-client"
  { $SUDO apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends cups-daemon cups-client; } ||
    echo "setup: CUPS could not be installed; the spooler test will be skipped"
fi
