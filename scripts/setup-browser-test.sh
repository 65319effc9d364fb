#!/usr/bin/env bash
# What the web page and its browser test need, where it is missing: emscripten (the web
# viewer), DejaVu Sans Mono and fontTools (the page's font), Chromium, and the browser test's
# npm packages (playwright-core, from tests/web/package-lock.json; it downloads no browser).
# Nothing here stops the build: what cannot be installed makes the browser test skip, visibly.
set -uo pipefail
cd "$(dirname "$0")/.."
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
need=()
command -v em++ >/dev/null || need+=(emscripten)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need+=(fonts-dejavu-core)
/usr/bin/python3 -c 'import fontTools' 2>/dev/null || need+=(python3-fonttools)
[ -x /usr/bin/chromium ] || need+=(chromium)
command -v node >/dev/null || need+=(nodejs npm)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup-browser-test: installing ${need[*]}"
  { $SUDO apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"; } ||
    echo "setup-browser-test: could not install ${need[*]}; the web page or its browser test will be skipped"
fi
if command -v npm >/dev/null && [ ! -d tests/web/node_modules/playwright-core ]; then
  echo "setup-browser-test: installing the browser test's npm packages"
  (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
    echo "setup-browser-test: npm ci failed; the browser test will be skipped"
fi
exit 0
