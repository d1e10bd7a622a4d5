#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix
# (build/wineprefix; SE_WINEPREFIX names another): created on first use,
# crash debugger switched off so a crash ends the program at once with a
# non-zero exit. Installed with the module SDK in a folder nobody may
# write (/usr), it keeps its prefix in the user's cache.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
default_prefix=$root/build/wineprefix
[ -w "$root" ] || default_prefix=${XDG_CACHE_HOME:-$HOME/.cache}/se-module-sdk/wineprefix
export WINEPREFIX="${SE_WINEPREFIX:-$default_prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A 32-bit prefix and Wine's 32-bit loader, unless scripts/run-wine64.sh
# asks for the 64-bit ones: where Debian's wine64 is installed too, a new
# prefix would otherwise be a 64-bit one.
wine=wine
if [ "${SE_WINE_ARCH:-win32}" = win64 ]; then
  export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
  wine=/usr/lib/wine/wine64
else
  export WINEARCH=win32
fi

if [ ! -f "$WINEPREFIX/.se-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.se-ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      for view in /reg:32 /reg:64; do
        "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ \
          /d 'se-no-debugger.exe' /f "$view" >/dev/null 2>&1 || true
        "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ \
          /d 1 /f "$view" >/dev/null 2>&1 || true
      done
      "${WINESERVER:-wineserver}" -w || true
      touch "$WINEPREFIX/.se-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$wine" "$@"
