#!/usr/bin/env bash
# Validates a plug-in and checks the verdict in the JSON report.
#   check-validator.sh SEHOST PLUGIN pass            every check passes, exit 0
#   check-validator.sh SEHOST PLUGIN fail CHECK [REASON]
#                                                    exit 1, and CHECK is among the failed ones
#                                                    (failed, crashed or timed out), its reason
#                                                    matching the pattern REASON when given
# RUNNER (e.g. the Wine runner) is put before SEHOST when set.
set -uo pipefail
sehost=$1 plugin=$2 verdict=$3 check=${4:-} reason=${5:-}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
${RUNNER:-} "$sehost" validate "$plugin" --json "$json"
status=$?
if ! jq -e '.format == "sehost-validate-2"' "$json" >/dev/null; then
  echo "FAIL: no validation report from $plugin"
  exit 1
fi
if [ "$verdict" = pass ]; then
  [ $status -eq 0 ] || { echo "FAIL: validation of $plugin exited $status"; exit 1; }
  jq -e '.ok and all(.plugins[].checks[]; .status == "pass" or .status == "warning")' "$json" >/dev/null ||
    { echo "FAIL: a check did not pass on $plugin"; exit 1; }
  echo "ok: every check passed on $plugin"
  exit 0
fi
[ $status -eq 1 ] || { echo "FAIL: validation of $plugin exited $status, expected 1"; exit 1; }
if ! jq -e --arg check "$check" \
    'any(.plugins[].checks[]; .name == $check and (.status == "fail" or .status == "crashed" or .status == "timed-out"))' \
    "$json" >/dev/null; then
  echo "FAIL: $check did not fail on $plugin"
  exit 1
fi
said=$(jq -r --arg check "$check" '.plugins[].checks[] | select(.name == $check) | .reason' "$json")
if [ -n "$reason" ] && ! grep -qE -- "$reason" <<< "$said"; then
  echo "FAIL: $check on $plugin gave the reason \"$said\", not one matching $reason"
  exit 1
fi
echo "ok: $check failed on $plugin: $(jq -r --arg check "$check" '.plugins[].checks[] | select(.name == $check) | .status + ": " + .reason' "$json")"
