#!/usr/bin/env bash
# Builds and runs every test. Argument: the preset.
#   default   the host build's tests, then the WebAssembly build's (as with `wasm`)
#   sanitize  the host build's tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   wasm      the virtual-machine tests built with emscripten (libc++) and run under Node
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh tests

run() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# The WebAssembly tests need emscripten, which the setup installs where it is missing. Only where
# it cannot be installed are they skipped, and the default run says so.
run_wasm() {
  if bash scripts/setup-web.sh; then
    run wasm
  elif [ "$1" = required ]; then
    echo "test: emscripten cannot be installed; the WebAssembly tests cannot run" >&2
    exit 1
  else
    echo "test: SKIPPED the WebAssembly tests: emscripten cannot be installed" >&2
  fi
}

case "$preset" in
  # The default build also builds the web viewer (emscripten) and runs the page's browser test
  # (Chromium, playwright-core), whose needs are installed first.
  default) bash scripts/setup-browser-test.sh; run default; run_wasm optional ;;
  wasm) run_wasm required ;;
  *) run "$preset" ;;
esac
