#!/usr/bin/env bash
# Validates a plug-in and checks the verdict.
#   check-validator.sh SEHOST PLUGIN pass            every check passes, exit 0
#   check-validator.sh SEHOST PLUGIN fail CHECK      exit 1, and CHECK is among the failed ones
# RUNNER (e.g. the Wine runner) is put before SEHOST when set.
set -uo pipefail
sehost=$1 plugin=$2 verdict=$3 check=${4:-}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
${RUNNER:-} "$sehost" validate "$plugin" --json "$json"
status=$?
if [ "$verdict" = pass ]; then
  [ $status -eq 0 ] || { echo "FAIL: validation of $plugin exited $status"; exit 1; }
  echo "ok: every check passed on $plugin"
  exit 0
fi
[ $status -eq 1 ] || { echo "FAIL: validation of $plugin exited $status, expected 1"; exit 1; }
# Read from the file itself: a pipe into grep -q could end its writer with
# SIGPIPE, which pipefail would count as a failure.
if ! grep -q "\"name\": \"$check\", \"status\": \"fail\"" "$json"; then
  echo "FAIL: $check did not fail on $plugin"
  exit 1
fi
echo "ok: $check failed on $plugin"
