#!/usr/bin/env bash
# sehost on the first 3000 bytes of a plug-in file: one line on standard
# error naming the file and the reason, and exit status 1 (no crash).
#   check-truncated-file.sh SEHOST PLUGIN WORK_DIR      (RUNNER as in check-validator.sh)
set -uo pipefail
sehost=$1 plugin=$2 work=$3
cut="$work/truncated-$(basename "$plugin")"
head -c 3000 "$plugin" > "$cut"
for command in info validate; do
  output=$(${RUNNER:-} "$sehost" $command "$cut" 2>&1 | tr -d '\r')
  ${RUNNER:-} "$sehost" $command "$cut" >/dev/null 2>&1
  status=$?
  if [ $status -ne 1 ] || ! grep -q "$cut: not a loadable plug-in: truncated" <<< "$output"; then
    echo "FAIL: sehost $command on a truncated file exited $status and said: $output"
    exit 1
  fi
  echo "ok: sehost $command: $(grep -m1 'not a loadable' <<< "$output")"
done
