#!/usr/bin/env bash
# The test command: installs what is missing, builds the four targets (and
# the benchmarks, without running them), runs every target's tests (the
# Windows ones under Wine), then compares the plug-ins' output vectors
# across the targets byte for byte.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
# Each stage's heading says how long the run has taken so far, so a slow one shows.
stage() { echo "== $* ($((SECONDS / 60)) min in)"; }
passed=0
failed=0
# win64: the tests again for 64-bit Windows, where DAWs load the VST3 and
# CLAP plug-ins, under Wine's 64-bit loader.
# tsan: the soak test again, under ThreadSanitizer.
for preset in native i386 win32 win64 tsan; do
  stage "$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  log=$(mktemp)
  if ctest --preset "$preset" -j "$jobs" | tee "$log"; then :; fi
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || echo "0% tests passed, 1 tests failed out of 1")
  total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
  bad=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  rm -f "$log"
done

stage "benchmarks (build only)"
# The module SDK is packaged from this build, with the win32 build's sehost.exe.
cmake --preset bench -DSE_SDK_WINDOWS_SEHOST="$root/build/win32/tools/sehost/sehost.exe" >/dev/null
cmake --build --preset bench -j "$jobs"

# The module SDK's packages from a developer's side: the tar.gz unpacked and
# moved, the Debian package's files, projects sehost new writes (every
# example dropped into one) built and checked by their native, win32 and
# i386 workflows.
stage "module SDK"
log=$(mktemp)
bash tests/scripts/check-sdk-package.sh build/bench . 2>&1 | tee "$log" || true
passed=$((passed + $(grep -c '^ok' "$log" || true)))
failed=$((failed + $(grep -c '^FAIL' "$log" || true)))
grep -qE '^(ok|FAIL): with the SDK moved and CMAKE_PREFIX_PATH naming its new folder, the i386 preset' "$log" || { echo "FAIL check-sdk-package did not finish"; failed=$((failed + 1)); }
rm -f "$log"

# The LV2 bundles of the optimised build, in LV2 hosts nobody here wrote.
stage "LV2 hosts"
# (Debian's python3-jack-client works with /usr/bin/python3 only.)
for check in check_lv2 check_jalv; do
  log=$(mktemp)
  /usr/bin/python3 "tests/scripts/$check.py" build/bench 2>"$log.err" | tee "$log" || true
  passed=$((passed + $(grep -c '^ok ' "$log" || true)))
  failed=$((failed + $(grep -c '^FAIL ' "$log" || true)))
  if ! grep -qE '^(lv2|jalv): ' "$log"; then
    tail -20 "$log.err"
    echo "FAIL $check did not finish"
    failed=$((failed + 1))
  fi
  rm -f "$log" "$log.err"
done

# The VST3 bundles of the optimised build, in the VST3 SDK's own validator.
stage "VST3 validator"
log=$(mktemp)
bash tests/scripts/check_vst3.sh build/bench | tee "$log" || true
passed=$((passed + $(grep -c '^ok ' "$log" || true)))
failed=$((failed + $(grep -c '^FAIL ' "$log" || true)))
grep -qE '^vst3: ' "$log" || { echo "FAIL check_vst3 did not finish"; failed=$((failed + 1)); }
rm -f "$log"

# The CLAP plug-ins of the optimised build, in the CLAP community's validator
# and a few seconds of its fuzzer each.
stage "CLAP validator"
log=$(mktemp)
bash tests/scripts/check_clap.sh build/bench | tee "$log" || true
passed=$((passed + $(grep -c '^ok ' "$log" || true)))
failed=$((failed + $(grep -c '^FAIL ' "$log" || true)))
grep -qE '^clap: ' "$log" || { echo "FAIL check_clap did not finish"; failed=$((failed + 1)); }
rm -f "$log"

# The 64-bit Windows plug-ins (VST3 bundles and CLAP plug-ins, built with
# the win64 tests above) as Windows DAWs get them: the VST3 SDK's validator
# under Wine, the exports and imports of every DLL, and VST3 class ids that
# read as on Linux.
stage "win64 plug-ins, under Wine"
log=$(mktemp)
bash tests/scripts/check_win64.sh build/win64 build/bench | tee "$log" || true
passed=$((passed + $(grep -c '^ok ' "$log" || true)))
failed=$((failed + $(grep -c '^FAIL ' "$log" || true)))
grep -qE '^win64: ' "$log" || { echo "FAIL check_win64 did not finish"; failed=$((failed + 1)); }
rm -f "$log"

# Each module's four fuzz targets (its entry points, its LV2, VST3 and CLAP
# plug-ins; deliverables and examples), the GUI side's and the plug-in
# file checks', for a bounded time; any finding fails the run
# (scripts/fuzz.sh runs one for as long as asked).
fuzz_seconds=${SE_FUZZ_SECONDS:-12}
stage "fuzzing, $fuzz_seconds s per target, $jobs at a time"
cmake --preset fuzz >/dev/null
log=$(mktemp)
cmake --build --preset fuzz -j "$jobs" --target fuzzers > "$log" 2>&1 || { tail -40 "$log"; echo "(the fuzz build failed: each target missing fails below)"; }
rm -f "$log"
modules=$(for dir in modules/*/ examples/*/; do basename "$dir"; done)
targets=$(for m in $modules; do echo "${m}_fuzzer ${m}_lv2_fuzzer ${m}_vst3_fuzzer ${m}_clap_fuzzer"; done; echo gui_fuzzer plugin_file_fuzzer)
# One target per core (each fuzzer runs on one); their logs read in order after.
fuzz_logs=$(mktemp -d)
for target in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (if SE_FUZZ_BUILT=1 bash scripts/fuzz.sh "$target" "$fuzz_seconds" > "$fuzz_logs/$target.log" 2>&1; then
     touch "$fuzz_logs/$target.ok"
   fi) &
done
wait
for target in $targets; do
  log=$fuzz_logs/$target.log
  if [ -f "$fuzz_logs/$target.ok" ]; then
    echo "ok $target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no finding"
    passed=$((passed + 1))
  else
    tail -40 "$log"
    echo "FAIL $target"
    failed=$((failed + 1))
  fi
done
rm -rf "$fuzz_logs"

stage "the same output on every target"
for vector in build/native/vectors/*.bin; do
  plugin=$(basename "$vector" .bin)
  for preset in i386 win32 win64; do
    if cmp "$vector" "build/$preset/vectors/$plugin.bin"; then
      echo "ok $plugin: native and $preset give the same $(stat -c %s "$vector") bytes"
      passed=$((passed + 1))
    else
      echo "FAIL $plugin: native and $preset differ"
      failed=$((failed + 1))
    fi
  done
done

echo "total: $passed passed, $failed failed, in $((SECONDS / 60)) min"
[ "$failed" -eq 0 ]
