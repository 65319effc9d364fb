#!/usr/bin/env bash
# Installs what the WebAssembly build needs, where it is missing (Debian packages): emscripten
# (em++ with libc++ and its system libraries already built, so no compile writes a cache), Node
# to run the tests, and GoogleTest's sources to build it with em++. Exit status 1 if it cannot.
set -euo pipefail
need=()
command -v em++ >/dev/null || need+=(emscripten)
[ -e /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake ] || need+=(emscripten)
command -v node >/dev/null || need+=(nodejs)
[ -e /usr/src/googletest/googletest/CMakeLists.txt ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup-web: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  { $SUDO apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"; } || exit 1
fi
command -v em++ >/dev/null && command -v node >/dev/null
