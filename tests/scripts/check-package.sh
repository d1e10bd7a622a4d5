#!/usr/bin/env bash
# Makes the package of this build with cpack and checks its file list; a
# ZIP (for Windows) must hold its text files with Windows line ends and its
# programs and plug-ins stripped (NM: the build's nm, which reads them).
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
if [[ $package == *.zip ]]; then
  (cd "$out" && cmake -E tar xf "$package")
  for text in $(find "$out" -name '*.txt'); do
    lines=$(wc -l < "$text")
    crlf=$(grep -c $'\r$' "$text" || true)
    if [ "$lines" -ne "$crlf" ]; then
      echo "FAIL $(basename "$package"): $(basename "$text") has $((lines - crlf)) of $lines lines without a Windows line end"
      exit 1
    fi
  done
  while IFS= read -r binary; do
    if ! "${NM:-nm}" "$binary" 2>&1 | grep -q 'no symbols'; then
      echo "FAIL $(basename "$package"): ${binary#"$out"/} is not stripped"
      exit 1
    fi
  done < <(find "$out" -type f \( -name '*.sep' -o -name '*.dll' -o -name '*.exe' -o -name '*.vst3' -o -name '*.clap' \))
fi
echo "ok $(basename "$package"): $listing"
