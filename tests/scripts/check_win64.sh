#!/usr/bin/env bash
# The 64-bit Windows plug-ins of a build (the win64 preset), as a Windows
# DAW gets them: every VST3 bundle in the VST3 SDK's own validator with its
# extended tests, run under Wine's 64-bit loader; every DLL exporting
# exactly its entry points and importing system DLLs only (its C++ runtime
# linked in); each VST3 class id reading as it does in the same module's
# Linux bundle, so a DAW project saved on one system finds the plug-in on
# the other. One "ok" or "FAIL" line per check, then "win64: N VST3
# bundles, M CLAP plug-ins".
#   bash tests/scripts/check_win64.sh build/win64 [LINUX_BUILD_DIR]
set -uo pipefail
build=${1:?usage: check_win64.sh WIN64_BUILD_DIR [LINUX_BUILD_DIR]}
linux=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
validator=$root/build/vst3-tools-win64/validator.exe
objdump=x86_64-w64-mingw32-objdump
wine64=$root/scripts/run-wine64.sh

# What a DLL exports, sorted, on one line.
exports_of() {
  "$objdump" -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} on {on = 0}' |
    sort | tr '\n' ' '
}
# The DLLs it imports that Windows does not ship (a C++ or threads runtime left outside).
foreign_imports_of() {
  "$objdump" -p "$1" | awk '/DLL Name:/ {print $3}' |
    grep -viE '^(kernel32|msvcrt|user32|advapi32|ole32|oleaut32|shell32|ws2_32|api-ms-win-.*)\.dll$' | tr '\n' ' '
}
check_binary() {  # name, DLL, the exports it must have
  local name=$1 dll=$2 want=$3 got foreign
  got=$(exports_of "$dll")
  if [ "$got" = "$want" ]; then echo "ok $name: exports ${want% } only"; else echo "FAIL $name: exports $got"; fi
  foreign=$(foreign_imports_of "$dll")
  if [ -z "$foreign" ]; then echo "ok $name: imports system DLLs only"; else echo "FAIL $name: imports $foreign"; fi
}
# A moduleinfo.json's class ids, in order, on one line.
class_ids() { grep -oE '"CID": "[0-9A-F]{32}"' "$1" | tr '\n' ' '; }

bundles=("$build"/vst3/*.vst3)
plugins=("$build"/clap/*.clap)
[ -e "${bundles[0]}" ] || { echo "FAIL no VST3 bundle in $build/vst3"; echo "win64: 0 plug-ins"; exit 1; }
[ -e "${plugins[0]}" ] || { echo "FAIL no CLAP plug-in in $build/clap"; echo "win64: 0 plug-ins"; exit 1; }
for bundle in "${bundles[@]}"; do
  name=$(basename "$bundle" .vst3)
  log=$(mktemp)
  if "$wine64" "$validator" -e "$bundle" > "$log" 2>&1 && grep -qE '^Result: [0-9]+ tests passed, 0 tests failed' "$log"; then
    echo "ok $name.vst3: validator -e under Wine, $(grep -E '^Result' "$log" | tail -1 | sed 's/^Result: //')"
  else
    grep -iE 'fail|error' "$log" | head -20
    echo "FAIL $name.vst3: validator -e under Wine"
  fi
  rm -f "$log"
  check_binary "$name.vst3" "$bundle/Contents/x86_64-win/$name.vst3" "ExitDll GetPluginFactory InitDll "
  info=$bundle/Contents/Resources/moduleinfo.json
  if [ ! -s "$info" ]; then
    echo "FAIL $name.vst3: no Contents/Resources/moduleinfo.json"
  elif [ -n "$linux" ]; then
    theirs=$linux/vst3/$name.vst3/Contents/Resources/moduleinfo.json
    if [ -s "$theirs" ] && [ "$(class_ids "$info")" = "$(class_ids "$theirs")" ] && [ -n "$(class_ids "$info")" ]; then
      echo "ok $name.vst3: its class ids read as in its Linux bundle"
    else
      echo "FAIL $name.vst3: class ids $(class_ids "$info")against Linux's $( [ -s "$theirs" ] && class_ids "$theirs")"
    fi
  fi
done
for plugin in "${plugins[@]}"; do
  check_binary "$(basename "$plugin")" "$plugin" "clap_entry "
done
echo "win64: ${#bundles[@]} VST3 bundles, ${#plugins[@]} CLAP plug-ins"
