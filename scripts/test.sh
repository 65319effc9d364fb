#!/usr/bin/env bash
# Builds and runs every test. Argument: the preset (default, or sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
# The web viewer and its browser test (emscripten, Chromium, playwright-core); the sanitizer
# build has no web viewer.
[ "$preset" = sanitize ] || bash scripts/web-setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
