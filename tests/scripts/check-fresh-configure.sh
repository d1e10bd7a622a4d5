#!/usr/bin/env bash
# A build folder just configured holds no LV2 bundle folder yet: an LV2 host
# pointed at build/<preset>/lv2 after a partial build must find only whole
# bundles, never a folder without its manifest.
#   check-fresh-configure.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir" -B "$work" -DCMAKE_BUILD_TYPE=Release -DSE_TESTS=OFF -DSE_BENCHMARKS=OFF >/dev/null
if [ -d "$work/lv2" ] && [ -n "$(ls -A "$work/lv2")" ]; then
  echo "FAIL: configuring made bundle folders before anything was built: $(ls "$work/lv2" | tr '\n' ' ')"
  exit 1
fi
echo "ok: no bundle folder before a build (the LV2 tests load each bundle once it is built)"
