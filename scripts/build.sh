#!/usr/bin/env bash
# The main command: installs what is missing, builds the deliverables for
# every target, loads each built plug-in in our host and prints its
# description and pin table, then validates the Windows deliverables.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
# bench: the optimised x86_64 build without sanitizers (the sehost users run).
for preset in bench i386 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target sehost se_deliverables >/dev/null
done

echo "== Windows deliverables (build/win32/plugins), read by our host under Wine"
scripts/run-wine.sh build/win32/tools/sehost/sehost.exe info build/win32/plugins/*.sep | tr -d '\r'
for preset in bench i386; do
  echo "== $preset Linux builds (build/$preset/plugins)"
  "build/$preset/tools/sehost/sehost" info "build/$preset/plugins/"*.so
done

echo "== the Windows deliverables validated under Wine"
scripts/run-wine.sh build/win32/tools/sehost/sehost.exe validate build/win32/plugins/*.sep | tr -d '\r' |
  grep -E '^[^ ]|passed|FAIL|^  [a-z-]+: '
