#!/usr/bin/env bash
# Builds the viewer and runs it on its built-in content.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
if [ -x build/default/readme ]; then
  exec build/default/readme "$@"
else
  echo "run: the viewer executable is not built yet; the libraries and tests are." >&2
fi
