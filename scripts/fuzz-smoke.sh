#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a short while from its
# seeds, after running every saved reproducer under fuzz/regressions/<target>/ once.
#
#   bash scripts/fuzz-smoke.sh                 about 15 s a target (CI)
#   FUZZ_SECONDS=3600 bash scripts/fuzz-smoke.sh   a long local run
#
# The corpora grow in build/fuzz/corpus/<target> and are kept between runs; a fault is written
# to build/fuzz/artifacts/ and ends the script with an error. At the end the script prints the
# executions of each target and their total.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-15}"
targets=(viewer compiler key_decoder elf_section markdown)

bash scripts/setup.sh

# clang with its libFuzzer and sanitizer runtimes (Debian: clang and libclang-rt-NN-dev).
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  version="$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)"
  pkgs=(clang)
  if [ -n "$version" ] && apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1; then
    pkgs+=("libclang-rt-$version-dev")
  else
    pkgs+=(libclang-rt-dev)
  fi
  echo "fuzz-smoke: installing ${pkgs[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${pkgs[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target fuzz_make_seeds $(printf 'fuzz_%s ' "${targets[@]}")

out=build/fuzz
rm -rf "$out/seeds"
mapfile -t fixtures < <(find tests docs README.md bench/README.md -type f \( -name '*.rdm' -o -name '*.hlp' \
  -o -name '*.md' -o -name '*.txt' \) 2>/dev/null | sort)
"$out/fuzz/fuzz_make_seeds" "$out/seeds" "${fixtures[@]}"
mkdir -p "$out/artifacts"

total=0
for t in "${targets[@]}"; do
  bin="$out/fuzz/fuzz_$t"
  log="$out/artifacts/$t.log"
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    echo "fuzz-smoke: $t: the reproducers in fuzz/regressions/$t"
    if ! "$bin" fuzz/regressions/"$t"/* >"$log" 2>&1; then
      tail -40 "$log"
      echo "fuzz-smoke: $t: a saved reproducer fails again" >&2
      exit 1
    fi
  fi
  mkdir -p "$out/corpus/$t"
  echo "fuzz-smoke: $t: fuzzing for $seconds s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$t-" "$out/corpus/$t" "$out/seeds/$t" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz-smoke: $t: a fault was found; its input is in $out/artifacts/" >&2
    exit 1
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  echo "fuzz-smoke: $t: ${runs:-0} executions, $(ls "$out/corpus/$t" | wc -l) inputs in the corpus"
  total=$((total + ${runs:-0}))
done
echo "fuzz-smoke: $total executions in all"
