#!/usr/bin/env bash
# Makes the package of this build with cpack and checks its file list.
#   check-package.sh BUILD_DIR EXPECTED_FILE...
set -euo pipefail
build=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -B "$out" >/dev/null)
package=$(find "$out" -maxdepth 1 \( -name "*.zip" -o -name "*.tar.gz" \) | head -1)
listing=$(cmake -E tar tf "$package" | grep -v '/$' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$listing" != "$expected" ]; then
  echo "FAIL $(basename "$package"): holds '$listing', expected '$expected'"
  exit 1
fi
echo "ok $(basename "$package"): $listing"
