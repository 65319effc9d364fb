#!/usr/bin/env bash
# Installs what building and testing need, where it is missing (Debian packages).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] || need+=(libncurses-dev)
# Markdown sources for readmec: CommonMark with GitHub's extensions.
[ -e /usr/include/cmark-gfm.h ] || need+=(libcmark-gfm-dev)
[ -e /usr/include/cmark-gfm-core-extensions.h ] || need+=(libcmark-gfm-extensions-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The spooler end-to-end test starts a private CUPS scheduler of its own (it never touches a
# system one). Where CUPS cannot be installed that test is skipped, visibly, so a failed
# installation here does not stop the build.
if [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/lib/cups/daemon/cups-exec ] || ! command -v lp >/dev/null; then
  echo "setup: installing cups-daemon cups-client"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  { $SUDO apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends cups-daemon cups-client; } ||
    echo "setup: CUPS could not be installed; the spooler test will be skipped"
fi
