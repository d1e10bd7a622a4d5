#!/usr/bin/env bash
# Draws each deliverable's transfer curve for the README and docs/sehost.md into
# docs/images/<module>-transfer.png with our own sehost (the optimised
# Linux build). A module's folder may hold plot.args: the --set groups (one
# curve each) worth showing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target sehost se_deliverables >/dev/null
mkdir -p docs/images
for dir in modules/*/; do
  name=$(basename "$dir")
  args=()
  if [ -f "$dir/plot.args" ]; then
    # One --set group per "--set", the group itself may hold spaces ("Pos. Scale=1,...").
    while IFS= read -r group; do [ -n "$group" ] && args+=(--set "$group"); done < <(sed 's/ *--set /\n/g' "$dir/plot.args")
  fi
  build/bench/tools/sehost/sehost plot "build/bench/plugins/$name.so" --transfer "${args[@]}" --size 720x420 \
    -o "docs/images/$name-transfer.png"
done
