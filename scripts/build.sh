#!/usr/bin/env bash
# The main command: installs what is missing, builds the deliverables for
# every target (and for 64-bit Windows DAWs), loads each built plug-in in our host and prints its
# description and pin table, then validates the Windows deliverables.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
# bench: the optimised x86_64 build without sanitizers (the sehost users run).
# bench also builds the example modules and the LV2, VST3 and CLAP plug-ins
# users install (build/bench/lv2/, vst3/, clap/; those in build/native/
# are sanitizer builds).
# win64: the VST3 bundles and CLAP plug-ins for 64-bit Windows DAWs.
for preset in bench i386 win32 win64; do
  cmake --preset "$preset" >/dev/null
  targets=(sehost se_deliverables)
  [ "$preset" = bench ] && targets+=(se_examples se_lv2_bundles se_vst3_bundles se_clap_plugins)
  [ "$preset" = win64 ] && targets=(se_vst3_bundles se_clap_plugins)
  cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}" >/dev/null
done

echo "== Windows deliverables (build/win32/plugins), read by our host under Wine"
scripts/run-wine.sh build/win32/tools/sehost/sehost.exe info build/win32/plugins/*.sep | tr -d '\r'
for preset in bench i386; do
  echo "== $preset Linux builds (build/$preset/plugins)"
  "build/$preset/tools/sehost/sehost" info "build/$preset/plugins/"*.so
done

echo "== for 64-bit Windows DAWs (build/win64/vst3, build/win64/clap)"
ls -d build/win64/vst3/*.vst3 build/win64/clap/*.clap

echo "== the Windows deliverables validated under Wine"
scripts/run-wine.sh build/win32/tools/sehost/sehost.exe validate build/win32/plugins/*.sep | tr -d '\r' |
  grep -E '^[^ ]|passed|FAIL|CRASH|HANG|warn|^  [a-z-]+ [(]'

# A short demo through each Windows deliverable: a generated signal on the
# first pin, the other pins as the first curve of its plot.args sets them
# (within full scale); the sound, the transfer curve
# and the waveform. The Windows sehost computes everything (and writes the
# gnuplot scripts, data inside); gnuplot on this machine draws the PNGs.
echo "== demo through the Windows deliverables (build/demo)"
mkdir -p build/demo
for sep in build/win32/plugins/*.sep; do
  name=$(basename "$sep" .sep)
  sets=()
  if [ -f "modules/$name/plot.args" ]; then
    while IFS= read -r group; do [ -n "$group" ] && sets+=(--set "$group"); done < <(sed 's/ *--set /\n/g' "modules/$name/plot.args")
  fi
  # The sound takes the first group's values, so that it stays within full scale.
  values=()
  if [ "${#sets[@]}" -gt 1 ]; then
    IFS=, read -ra pins <<< "${sets[1]}"
    for pin in "${pins[@]}"; do values+=(-i "$pin"); done
  fi
  scripts/run-wine.sh build/win32/tools/sehost/sehost.exe render "$sep" -i 0=sine:220 "${values[@]}" --seconds 2 \
    -o "build/demo/$name.wav" >/dev/null
  scripts/run-wine.sh build/win32/tools/sehost/sehost.exe plot "$sep" --transfer "${sets[@]}" \
    --script "build/demo/$name-transfer.gp" -o "build/demo/$name-transfer.png" >/dev/null
  scripts/run-wine.sh build/win32/tools/sehost/sehost.exe plot "$sep" --wave -i 0=sine:220 \
    --script "build/demo/$name-wave.gp" -o "build/demo/$name-wave.png" >/dev/null
  gnuplot "build/demo/$name-transfer.gp" "build/demo/$name-wave.gp"
  echo "build/demo/$name.wav"
  echo "build/demo/$name-transfer.png"
  echo "build/demo/$name-wave.png"
done

# The example patch of docs/sehost.md: tiltbias into splitgain, silent, then a sine,
# then silent again; the sound, every state, sleep and wake, their plot and
# a picture of the patch.
echo "== the example patch (build/bench/patches/tilt-split.json)"
sehost=build/bench/tools/sehost/sehost
"$sehost" patch build/bench/patches/tilt-split.json -o build/demo/patch.wav --states build/demo/patch-states.csv --seconds 2
"$sehost" patch plot build/demo/patch-states.csv -o build/demo/patch-states.png
"$sehost" patch draw build/bench/patches/tilt-split.json -o build/demo/patch.svg --seconds 2
