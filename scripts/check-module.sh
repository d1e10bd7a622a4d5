#!/usr/bin/env bash
# A module developer's loop: builds one module and checks only it (its
# tests, validate, a render, and on x86_64 its LV2 bundle in LV2 hosts).
#   scripts/check-module.sh NAME [PRESET]     PRESET: native (default), i386 or win32
# The build is configured first, so a folder just added under modules/ or
# examples/ is found without any other step.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
name=${1:?usage: scripts/check-module.sh NAME [PRESET]}
preset=${2:-native}
if [ ! -f "modules/$name/CMakeLists.txt" ] && [ ! -f "examples/$name/CMakeLists.txt" ]; then
  echo "check-module: no module \"$name\": modules/$name/ or examples/$name/ with a CMakeLists.txt" >&2
  exit 2
fi
cmake --preset "$preset" >/dev/null
exec cmake --build --preset "$preset" -j "$(nproc)" --target "${name}_check"
