#!/usr/bin/env bash
# Makes the release packages: the Windows ZIP (deliverables, sehost.exe,
# user's README) from the win32 build, the ZIP for 64-bit Windows DAWs
# (VST3 bundles, CLAP plug-ins, their README) from the win64 build, and a tar.gz of the Linux sehost from
# the optimised build without sanitizers (the bench preset); and from that
# build the module SDK's tar.gz and Debian package (build/packages). Prints
# their paths and the ZIP's listing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
for preset in win32 win64 bench; do
  # The module SDK (from the bench build) carries the win32 build's sehost.exe.
  sdk_sehost=()
  [ "$preset" = bench ] && sdk_sehost=(-DSE_SDK_WINDOWS_SEHOST="$root/build/win32/tools/sehost/sehost.exe")
  cmake --preset "$preset" "${sdk_sehost[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target se_package >/dev/null
  (cd "build/$preset" && cpack >/dev/null)
done
for zip in build/win32/package/*.zip build/win64/package/*.zip; do
  echo "$zip"
  cmake -E tar tf "$zip" | sort
done
tgz=$(ls build/bench/package/*.tar.gz)
echo "$tgz"
cmake --build --preset bench --target se_sdk_package >/dev/null
mkdir -p build/packages
for sdk in build/bench/packages/se-module-sdk*.tar.gz build/bench/packages/se-module-sdk*.deb; do
  cp "$sdk" build/packages/
  echo "build/packages/$(basename "$sdk")"
done
