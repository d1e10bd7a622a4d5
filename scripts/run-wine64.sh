#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine's 64-bit loader (natively, no
# emulator) with one 64-bit prefix per user, shared by this repository and
# every module SDK and project on the machine (a prefix takes some 1.3 GB):
# ~/.cache/se-module-sdk/wineprefix64 (SE_WINEPREFIX64 names another),
# made once as scripts/run-wine.sh makes its 32-bit one.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
default_prefix=${XDG_CACHE_HOME:-$HOME/.cache}/se-module-sdk/wineprefix64
SE_WINE_ARCH=win64 SE_WINEPREFIX="${SE_WINEPREFIX64:-$default_prefix}" exec "$root/scripts/run-wine.sh" "$@"
