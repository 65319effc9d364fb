#!/usr/bin/env bash
# Builds the viewer with its built-in manual and runs it. Arguments go to the viewer (e.g. -s).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target readme_manual
if [ -t 0 ] && [ -t 1 ]; then
  exec build/default/readme "$@"
fi
echo "run: built build/default/readme; run it in a terminal to read the manual." >&2
