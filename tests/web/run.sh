#!/usr/bin/env bash
# The browser test: node --test with playwright-core and Debian's Chromium. Exits 77 (skipped)
# with the reason where emscripten, Chromium, tmux or the test's npm packages are missing
# (scripts/setup-browser-test.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${README_BUILD:-$here/../../build/default}
skip() { echo "SKIPPED: $*"; exit 77; }
[ -f "$build/readme-web/readme-web.js" ] ||
  skip "the web viewer is not built (emscripten is not installed): $build/readme-web"
command -v node >/dev/null || skip "node is not installed"
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || skip "Chromium is not installed (apt-get install chromium)"
command -v tmux >/dev/null || skip "tmux is not installed"
[ -d "$here/node_modules/playwright-core" ] ||
  skip "playwright-core is not installed (npm ci in tests/web)"
cd "$here"
exec node --test --test-concurrency=1 web.test.mjs
