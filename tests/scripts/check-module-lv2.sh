#!/usr/bin/env bash
# One module's LV2 bundle in Debian's LV2 hosts (check_lv2.py), for the
# module's check target:  check-module-lv2.sh COMPILER BUILD_DIR MODULE
# A sanitizer build's bundle loads into a host only with the sanitizer's
# runtime loaded first: it is preloaded when the build has one.
set -euo pipefail
compiler=$1 build=$2 module=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
preload=""
if grep -q '^SE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  preload=$("$compiler" -print-file-name=libasan.so)
  export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
fi
mkdir -p "$build/check"
LD_PRELOAD=$preload /usr/bin/python3 "$here/check_lv2.py" "$build" "$module"
