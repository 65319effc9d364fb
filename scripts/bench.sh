#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", optimised) and runs them: the harness's own tests, the
# terminal benchmark beside less, and the micro-benchmarks on the virtual machine.
#
#   bash scripts/bench.sh                 everything
#   bash scripts/bench.sh terminal        only the terminal benchmark
#   bash scripts/bench.sh micro           only the micro-benchmarks
#   bash scripts/bench.sh compiler        only the help compiler's memory on large sources
#   bash scripts/bench.sh import          only readmec's importers (1 MB of Markdown, of text)
#
# BENCH_TEXT names the long text both programs show (default: the GPL version 3 that Debian
# keeps in /usr/share/common-licenses); BENCH_RUNS the runs of the terminal benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
what="${1:-all}"
text="${BENCH_TEXT:-/usr/share/common-licenses/GPL-3}"
runs="${BENCH_RUNS:-3}"

bash scripts/setup.sh bench
if ! command -v less >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq less
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j2 --target readme_bare ptybench termbench microbench \
  bench_harness_tests make_bundle readmec compilerbench importbench

build/bench/bench/bench_harness_tests --gtest_brief=1

if [ "$what" = all ] || [ "$what" = terminal ]; then
  if [ ! -r "$text" ]; then
    echo "bench: no text to show: $text (set BENCH_TEXT to a long text file)" >&2
    exit 1
  fi
  build/bench/bench/termbench --viewer build/bench/readme-bare --text "$text" --runs "$runs"
fi
if [ "$what" = all ] || [ "$what" = micro ]; then
  build/bench/bench/microbench --benchmark_min_warmup_time=0.1
fi
if [ "$what" = all ] || [ "$what" = compiler ]; then
  build/bench/bench/compilerbench --readmec build/bench/readmec --megabytes "${BENCH_SOURCE_MB:-50}"
fi
if [ "$what" = all ] || [ "$what" = import ]; then
  build/bench/bench/importbench --benchmark_min_warmup_time=0.1
fi
