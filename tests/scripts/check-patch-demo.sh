#!/usr/bin/env bash
# The example patch of docs/sehost.md, run as a user runs it: the sound, the state
# CSV and, where gnuplot and Graphviz draw (not under Wine), the state plot
# and the patch picture. Then the command line's own refusals.
#   check-patch-demo.sh SEHOST PATCH_DIR WORK_DIR     (RUNNER: how to run SEHOST, e.g. Wine)
set -uo pipefail
sehost=$1 patches=$2 work=$3/patch-demo
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
run() { ${RUNNER:-} "$sehost" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }

run patch "$patches/tilt-split.json" -o "$work/patch.wav" --states "$work/patch-states.csv" --seconds 2 || fail "patch run"
[ -s "$work/patch.wav" ] || fail "no patch.wav"
# grep -q reads from a process substitution: it stops at its match, and a
# pipe's writer left behind would fail the line under pipefail.
grep -qx 'sample,module,pin,what' < <(head -1 "$work/patch-states.csv" | tr -d '\r') || fail "the CSV's header"
# The input is silent until 0.5 s: both modules sleep after one block, and
# wake at sample 24000; silent again from 1.5 s, they sleep a block later.
for row in '1024,tilt,,sleep' '1024,split,,sleep' '24000,tilt,,wake' '24000,split,Signal,streaming' \
           '72000,split,Signal,static' '73728,tilt,,sleep' '73728,split,,sleep' '96000,,,end'; do
  grep -qx "$row" < <(tr -d '\r' < "$work/patch-states.csv") || fail "no row $row"
done
# The examples' patch: a repeated pin, a module that decides its own state, a fan-out.
# Its level's Gain halves at sample 4800, and the chopper's Gate moves.
run patch "$patches/examples.json" -o "$work/examples.wav" --seconds 0.2 --states "$work/examples-states.csv" \
  --values "$work/examples-values.csv" >/dev/null || fail "the examples' patch"
grep -qx '4800,level,Gain,static' < <(tr -d '\r' < "$work/examples-states.csv") || fail "no Gain change at 4800"
grep -qx '0,chop,Gate,1' < <(tr -d '\r' < "$work/examples-values.csv") || fail "no Gate row at 0"
[ "$(tr -d '\r' < "$work/examples-values.csv" | grep -c ',chop,Gate,')" -ge 2 ] || fail "the Gate does not move"
if [ -z "${RUNNER:-}" ]; then
  run patch plot "$work/patch-states.csv" -o "$work/patch-states.png" || fail "patch plot"
  run patch draw "$patches/tilt-split.json" -o "$work/patch.svg" --seconds 2 --size 900x400 || fail "patch draw"
  head -c 8 "$work/patch-states.png" | od -An -c | grep -q 'P   N   G' || fail "patch-states.png is no PNG"
  grep -q '</svg>' "$work/patch.svg" || fail "patch.svg is no SVG"
  grep -q 'static' "$work/patch.svg" || fail "patch.svg shows no edge state"
  # The drawing tells the run: the sources and fixed values, which modules slept, the outputs written.
  for text in 'sine:220 from 24000' '>0.5<' 'asleep 0.943 s of the run' 'channel 2'; do
    grep -qE "$text" "$work/patch.svg" || fail "patch.svg does not show $text"
  done
  # A picture into a folder that does not exist is refused before the patch runs.
  err=$(run patch draw "$patches/tilt-split.json" -o "$work/none/p.svg" --seconds 100000 2>&1 >/dev/null); status=$?
  [ "$status" -eq 1 ] && grep -q 'none/p.svg: cannot write' <<< "$err" || fail "draw into a missing folder: $status $err"
  # Ids holding a comma, a quote and a line break are quoted in the CSV and read back by plot.
  sed "s|\"\\.\\./|\"$(realpath "$patches")/../|; "'s/"tilt"/"ti,\\"l\\nt"/; s/"tilt\./"ti,\\"l\\nt./g' "$patches/tilt-split.json" > "$work/odd-ids.json"
  run patch "$work/odd-ids.json" -o "$work/odd.wav" --states "$work/odd.csv" >/dev/null || fail "the patch with odd ids"
  grep -q '^0,"ti,""l$' "$work/odd.csv" || fail "odd.csv does not quote the id: $(head -3 "$work/odd.csv")"
  run patch plot "$work/odd.csv" -o "$work/odd.png" >/dev/null || fail "patch plot of quoted ids"
fi

# The command line: a patch file is needed, and an output for a run.
err=$(run patch 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] && grep -q 'name the patch file' <<< "$err" || fail "patch without a file: $status $err"
err=$(run patch "$patches/tilt-split.json" 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] && grep -q -- '--output is required' <<< "$err" || fail "patch without -o: $status $err"
err=$(run patch plot "$patches/tilt-split.json" -o "$work/x.png" 2>&1 >/dev/null); status=$?
[ "$status" -eq 2 ] && grep -q 'not a state CSV' <<< "$err" || fail "plot of a patch file: $status $err"
[ ! -e "$work/x.png" ] || fail "a refused plot left x.png"

[ "$failed" -eq 0 ] && echo "patch demo: every check passed"
exit "$failed"
