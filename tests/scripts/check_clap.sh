#!/usr/bin/env bash
# Every CLAP plug-in of a build, in a CLAP host nobody here wrote: the CLAP
# community's validator (every test it has), then its fuzzer for a few
# seconds. Each plug-in must also export clap_entry and nothing else. One
# "ok" or "FAIL" line per check, then "clap: N plug-ins".
#   bash tests/scripts/check_clap.sh build/bench [validator] [fuzz seconds]
set -uo pipefail
build=${1:?usage: check_clap.sh BUILD_DIR [VALIDATOR] [FUZZ_SECONDS]}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
validator=${2:-$root/build/clap-validator/clap-validator}
fuzz_seconds=${3:-5}
plugins=("$build"/clap/*.clap)
[ -e "${plugins[0]}" ] || { echo "FAIL no CLAP plug-in in $build/clap"; echo "clap: 0 plug-ins"; exit 1; }
[ -x "$validator" ] || { echo "FAIL no clap-validator at $validator"; echo "clap: 0 plug-ins"; exit 1; }
plain() { sed 's/\x1b\[[0-9;]*m//g'; }
for plugin in "${plugins[@]}"; do
  name=$(basename "$plugin" .clap)
  log=$(mktemp)
  if "$validator" validate "$plugin" > "$log" 2>&1 && grep -qE '^[0-9]+ tests run, [0-9]+ passed, 0 failed' < <(plain < "$log"); then
    echo "ok $name: clap-validator validate, $(plain < "$log" | grep -E '^[0-9]+ tests run' | tail -1)"
  else
    "$validator" validate --only-failed "$plugin" 2>&1 | plain | grep -v ' INFO ' | tail -40
    echo "FAIL $name: clap-validator validate"
  fi
  if "$validator" fuzz -d "${fuzz_seconds}s" "$plugin" > "$log" 2>&1 && grep -q 'fuzzing finished successfully' < <(plain < "$log"); then
    echo "ok $name: clap-validator fuzz, ${fuzz_seconds} s"
  else
    plain < "$log" | grep -v ' INFO ' | tail -20
    echo "FAIL $name: clap-validator fuzz"
  fi
  rm -f "$log"
  exports=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exports" = "clap_entry " ]; then
    echo "ok $name: exports clap_entry only"
  else
    echo "FAIL $name: exports $exports"
  fi
done
echo "clap: ${#plugins[@]} plug-ins"
