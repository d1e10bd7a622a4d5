#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) and runs one.
#   scripts/fuzz.sh TARGET SECONDS    e.g. scripts/fuzz.sh gui_fuzzer 600
# TARGET is <module>_fuzzer for any module, or gui_fuzzer. New inputs go to
# build/fuzz/corpus/TARGET (the seeds in fuzz/corpus are only read); a finding
# is written to build/fuzz/findings/ and makes the script exit non-zero.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "$target" >/dev/null

seeds=fuzz/corpus/module
[ "$target" = gui_fuzzer ] && seeds=fuzz/corpus/gui
corpus=build/fuzz/corpus/$target
mkdir -p "$corpus" build/fuzz/findings
exec "build/fuzz/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/findings/"$target"- 2>&1
