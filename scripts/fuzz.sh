#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) and runs one.
#   scripts/fuzz.sh TARGET SECONDS    e.g. scripts/fuzz.sh gui_fuzzer 600
# TARGET is, for any module, <module>_fuzzer (its entry points),
# <module>_lv2_fuzzer (the LV2 adapter) or <module>_vst3_fuzzer (the VST3
# face), the two checked against our host; or gui_fuzzer, or
# plugin_file_fuzzer (the plug-in file checks, seeded with the plug-ins of
# every target built). New inputs go to
# build/fuzz/corpus/TARGET (the seeds in fuzz/corpus are only read); a finding
# is written to build/fuzz/findings/ and makes the script exit non-zero.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}

# (SE_FUZZ_BUILT=1: the caller built every target already, and may run
# several at once, which must not configure the one build folder together.)
if [ "${SE_FUZZ_BUILT:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)" --target "$target" >/dev/null
fi

seeds=fuzz/corpus/module
[ "$target" = gui_fuzzer ] && seeds=fuzz/corpus/gui
case "$target" in
  *_lv2_fuzzer) seeds=fuzz/corpus/lv2 ;;
  *_vst3_fuzzer) seeds=fuzz/corpus/vst3 ;;
  *_clap_fuzzer) seeds=fuzz/corpus/clap ;;
esac
if [ "$target" = plugin_file_fuzzer ]; then
  # Real plug-ins of every target built so far, and a few damaged ones.
  seeds=build/fuzz/seeds/plugin_file
  rm -rf "$seeds" && mkdir -p "$seeds"
  for file in build/bench/plugins/*.so build/i386/plugins/*.so build/win32/plugins/*.sep \
              build/*/test-plugins/probe.so build/win32/test-plugins/probe.sep; do
    [ -f "$file" ] || continue
    name=$(echo "$file" | tr / _)
    cp "$file" "$seeds/$name"
    head -c 3000 "$file" > "$seeds/$name.cut"
  done
  [ -n "$(ls "$seeds")" ] || cp fuzz/corpus/gui/* "$seeds"/
fi
corpus=build/fuzz/corpus/$target
mkdir -p "$corpus" build/fuzz/findings
exec "build/fuzz/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/findings/"$target"- 2>&1
