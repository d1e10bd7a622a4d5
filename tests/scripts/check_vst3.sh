#!/usr/bin/env bash
# Every VST3 bundle of a build, in a VST3 host nobody here wrote: the VST3
# SDK's own validator with its extended tests (every parameter swept). Each
# bundle must have the bypass a DAW drives, carry its moduleinfo.json and export exactly
# GetPluginFactory, ModuleEntry and ModuleExit. One "ok" or "FAIL" line per
# check, then "vst3: N bundles".
#   bash tests/scripts/check_vst3.sh build/bench [validator]
set -uo pipefail
build=${1:?usage: check_vst3.sh BUILD_DIR [VALIDATOR]}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
validator=${2:-$root/build/vst3-tools/validator}
bundles=("$build"/vst3/*.vst3)
[ -e "${bundles[0]}" ] || { echo "FAIL no VST3 bundle in $build/vst3"; echo "vst3: 0 bundles"; exit 1; }
for bundle in "${bundles[@]}"; do
  name=$(basename "$bundle" .vst3)
  log=$(mktemp)
  if "$validator" -e "$bundle" > "$log" 2>&1 && grep -qE '^Result: [0-9]+ tests passed, 0 tests failed' "$log"; then
    echo "ok $name: validator -e, $(grep -E '^Result' "$log" | tail -1 | sed 's/^Result: //')"
  else
    grep -iE 'fail|error' "$log" | head -20
    echo "FAIL $name: validator -e"
  fi
  # A module with a control has a bypass a DAW's button drives (its LV2
  # bundle beside it tells: a control input port besides lv2:enabled).
  ttl="$build/lv2/$name.lv2/$name.ttl"
  if [ -f "$ttl" ] && ! grep -q 'lv2:designation lv2:enabled' "$ttl"; then
    if grep -q 'does not have a bypass parameter' "$log"; then
      echo "ok $name: no bypass parameter, as it has nothing to set"
    else
      echo "FAIL $name: a bypass parameter for a module with nothing to set"
    fi
  elif grep -q 'Parameter Bypass persistence' "$log" && ! grep -q 'does not have a bypass parameter' "$log"; then
    echo "ok $name: the validator finds its bypass parameter and keeps it in a preset"
  else
    echo "FAIL $name: the validator finds no bypass parameter"
  fi
  rm -f "$log"
  if [ -s "$bundle/Contents/Resources/moduleinfo.json" ]; then
    echo "ok $name: moduleinfo.json"
  else
    echo "FAIL $name: no Contents/Resources/moduleinfo.json"
  fi
  exports=$(nm -D --defined-only "$bundle/Contents/x86_64-linux/$name.so" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exports" = "GetPluginFactory ModuleEntry ModuleExit " ]; then
    echo "ok $name: exports GetPluginFactory, ModuleEntry and ModuleExit only"
  else
    echo "FAIL $name: exports $exports"
  fi
done
echo "vst3: ${#bundles[@]} bundles"
