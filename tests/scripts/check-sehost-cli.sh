#!/usr/bin/env bash
# sehost as a user runs it: exit statuses, and on Linux real signals and a
# full disk (a file-size limit) in the middle of a job. Each case: the exit
# status of the table, one line naming what is wrong, the old target kept
# and nothing left beside it.
#   check-sehost-cli.sh SEHOST PROBE_PLUGIN WORK_DIR     (RUNNER as in check-validator.sh)
set -uo pipefail
sehost=$1 plugin=$2 work=$3/cli
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect STATUS PATTERN -- ARGS: runs sehost ARGS; checks the status and that stderr matches PATTERN.
expect() {
  local want=$1 pattern=$2; shift 3
  local err status
  err=$(${RUNNER:-} "$sehost" "$@" 2>&1 >/dev/null | tr -d '\r')
  status=${PIPESTATUS[0]}
  ${RUNNER:-} "$sehost" "$@" >/dev/null 2>&1
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qE -- "$pattern" <<< "$err"; then
    fail "sehost $* exited $status (expected $want) and said: $err"
  else
    echo "ok: sehost $* -> $status: $(head -1 <<< "$err")"
  fi
}

mkdir "$work/d.so"
expect 2 'name a command' --
expect 2 'no command "foo"' -- foo
# --only takes one value: the plug-in after it is a plug-in, not a check name.
${RUNNER:-} "$sehost" validate --only exports "$plugin" >/dev/null 2>&1 || fail "validate --only exports PLUGIN did not validate PLUGIN"
expect 2 'unknown option "--bogus"' -- --bogus
expect 2 'unknown option "--ouput" for render' -- render "$plugin" -i In=0.5 --ouput "$work/x.wav"
expect 2 'unknown option "--sise" for plot' -- patch plot "$work/s.csv" -o "$work/x.png" --sise 10x10
expect 2 'render: name the plug-in file \(sehost render --help' -- render
expect 2 '^sehost: --output is given twice: give it once \(sehost render --help' -- render "$plugin" -o "$work/x.wav" -o "$work/y.wav"
expect 2 '^sehost: --rate is given 3 times: give it once' -- render "$plugin" -o "$work/x.wav" --rate 8000 --rate=9000 --rate 1
expect 2 'info: name one or more plug-in files' -- info
expect 2 'plot: name the state CSV .* \(sehost patch plot --help' -- patch plot -o "$work/x.png"
# The usage line a command's help prints runs as written.
help=$(${RUNNER:-} "$sehost" patch plot --help | tr -d '\r')
grep -q '^Usage: sehost patch plot ' <<< "$help" || fail "patch plot --help: $(grep Usage <<< "$help")"
# Every option's help line reads as one sentence (no "Excludes: ..." wedged in).
help=$(${RUNNER:-} "$sehost" plot --help | tr -d '\r')
! grep -q 'Excludes' <<< "$help" || fail "plot --help: $(grep Excludes <<< "$help")"
expect 2 'not expected|extra|bogus' -- render "$plugin" -o "$work/x.wav" --bogus
# The option parser's own sentences come in ours.
expect 2 '^sehost: --block "1.5" is not a number of the kind --block takes \(sehost render --help' -- render "$plugin" -o "$work/x.wav" --block 1.5
expect 2 '^sehost: --output needs a value after it \(sehost render --help' -- render "$plugin" -o
expect 2 '^sehost: "extra" is neither an option nor an argument here \(sehost render --help' -- render "$plugin" extra -o "$work/x.wav"
expect 0 '' -- --version
expect 1 'd.so: not a loadable plug-in: a folder' -- info "$work/d.so"
expect 2 '--seconds 1e\+300 is out of bounds' -- render "$plugin" --seconds 1e300 -o "$work/x.wav"
expect 2 '--rate' -- render "$plugin" --rate abc -o "$work/x.wav"

# sehost new refuses, writing nothing: a folder that is not empty, a name
# that cannot name a module, an unknown shape, a folder that holds no SDK.
mkdir -p "$work/sdk/lib/cmake/SEModuleSDK" "$work/full"
touch "$work/sdk/lib/cmake/SEModuleSDK/SEModuleSDKConfig.cmake" "$work/full/keep"
expect 2 'full: the folder is not empty' -- new "$work/full" --name ok --sdk "$work/sdk"
expect 2 '"9lives" is not a C\+\+ identifier' -- new "$work/p" --name 9lives --sdk "$work/sdk"
expect 2 '"my-mod" is not a C\+\+ identifier.*give the module.s name with --name' -- new "$work/my-mod" --sdk "$work/sdk"
expect 2 '"class" is a reserved word of C\+\+' -- new "$work/p" --name class --sdk "$work/sdk"
expect 2 '"se_gain" starts with se_' -- new "$work/p" --name se_gain --sdk "$work/sdk"
expect 2 '"test" names a target the build makes itself' -- new "$work/p" --name test --sdk "$work/sdk"
for own in tiltbias splitgain oscillator; do
  expect 2 "\"$own\" is the name of one of the SDK's own modules" -- new "$work/p" --name "$own" --sdk "$work/sdk"
done
expect 2 '--shape is formula or audio, not "wave"' -- new "$work/p" --name ok --shape wave --sdk "$work/sdk"
expect 2 'nowhere: no module SDK there' -- new "$work/p" --name ok --sdk "$work/nowhere"
expect 2 '--id-prefix "acme audio" is not the start of a URI' -- new "$work/p" --name ok --id-prefix "acme audio" --sdk "$work/sdk"
expect 2 '--id-prefix "urn:se-modules:" is the SDK.s own' -- new "$work/p" --name ok --id-prefix urn:se-modules: --sdk "$work/sdk"
expect 2 '--vendor "a.b" must be a name without quotes' -- new "$work/p" --name ok --vendor 'a"b' --sdk "$work/sdk"
expect 2 '--contact "a b" is neither' -- new "$work/p" --name ok --contact "a b" --sdk "$work/sdk"
expect 2 '--id-prefix "urn:a;b:" is not the start of a URI' -- new "$work/p" --name ok --id-prefix 'urn:a;b:' --sdk "$work/sdk"
[ "$(ls "$work/full")" = keep ] || fail "sehost new wrote into a folder that was not empty: $(ls "$work/full")"
if HOME="$work/home" ${RUNNER:-} "$sehost" new "$work/p" --shape audio --sdk "$work/sdk" >/dev/null 2>&1 &&
   [ -f "$work/p/modules/p/Module.cpp" ] && [ -f "$work/p/CMakePresets.json" ]; then
  echo "ok: sehost new writes its project, the module named for the folder"
else
  fail "sehost new did not write its project"
fi
# sehost add writes one more module's folder into it, and refuses a name
# it has, one the SDK's modules have, and a folder that is no project.
if ${RUNNER:-} "$sehost" add "$work/p" --name second >/dev/null 2>&1 &&
   [ -f "$work/p/modules/second/Module.cpp" ] && [ -f "$work/p/modules/second/second_formula.h" ] &&
   [ -f "$work/p/modules/second/module_test.cpp" ]; then
  echo "ok: sehost add writes a module's folder into the project"
else
  fail "sehost add did not write modules/second: $(ls "$work/p/modules/second" 2>&1)"
fi
expect 2 'it has a module second already' -- add "$work/p" --name second
expect 2 '"splitgain" is the name of one of the SDK.s own modules' -- add "$work/p" --name splitgain
expect 2 'full: not a project of modules' -- add "$work/full" --name other
expect 2 '--shape is formula or audio' -- add "$work/p" --name third --shape wave
[ ! -e "$work/p/modules/third" ] || fail "a refused sehost add left modules/third"
rm -rf "$work/sdk" "$work/full" "$work/p" "$work/home"
[ -z "$(ls "$work" | grep -v '^d.so$')" ] || fail "files left: $(ls "$work")"

# A WAV on standard output holds the samples of the same render into a file.
if command -v sox >/dev/null; then
  for format in float float64 pcm8 pcm16 pcm24 pcm32; do
    ${RUNNER:-} "$sehost" render "$plugin" -i In=sine:440 --seconds 0.1 --format $format -o "$work/file.wav" >/dev/null 2>&1
    ${RUNNER:-} "$sehost" render "$plugin" -i In=sine:440 --seconds 0.1 --format $format -o - > "$work/stdout.wav" 2>/dev/null
    if sox "$work/file.wav" -t f32 "$work/file.raw" && sox -t wav "$work/stdout.wav" -t f32 "$work/stdout.raw" &&
       cmp -s "$work/file.raw" "$work/stdout.raw" && [ -s "$work/file.raw" ]; then
      echo "ok: -o - gives the samples of a file ($format)"
    else
      fail "-o - ($format) differs from the file render"
    fi
  done
  rm -f "$work"/*.raw "$work"/*.wav
fi

# Real interruptions and a full disk need a Linux process of our own.
if [ -n "${RUNNER:-}" ]; then
  [ $failed -eq 0 ] && echo "(signals and file-size limits are checked on Linux)"
  exit $failed
fi

# sehost new records its SDK for find_package in CMake's user package
# registry (one entry however often it is made on), a folder name with
# quotes and backslashes as it is, and names it in no file of the project.
sdk="$work/sdk \"quoted\" \\ back"
registry="$work/home/.cmake/packages/SEModuleSDK"
mkdir -p "$sdk/lib/cmake/SEModuleSDK" && touch "$sdk/lib/cmake/SEModuleSDK/SEModuleSDKConfig.cmake"
if HOME="$work/home" "$sehost" new "$work/quoted" --name q --sdk "$sdk" >/dev/null 2>&1 &&
   HOME="$work/home" "$sehost" new "$work/again" --name q --sdk "$sdk" >/dev/null 2>&1 &&
   [ "$(ls "$registry" | wc -l)" -eq 1 ] && [ "$(cat "$registry"/*)" = "$sdk/lib/cmake/SEModuleSDK" ] &&
   ! grep -rqF "$work/sdk" "$work/quoted"; then
  echo "ok: sehost new records its SDK in CMake's user package registry, and no file of the project names it"
else
  fail "sehost new's SDK record: $(cat "$registry"/* 2>&1); the project names it in: $(grep -rlF "$work/sdk" "$work/quoted")"
fi
# Each project's plug-in ids start with a prefix of its own: one made up
# when none is given, else the one given, with the vendor and contact.
identity() { grep '^se_project_identity(' "$1/CMakeLists.txt"; }
HOME="$work/home" "$sehost" new "$work/named" --name q --sdk "$sdk" --vendor "Acme Audio" \
  --contact https://acme.example --id-prefix urn:acme-audio: >/dev/null 2>&1
if [[ "$(identity "$work/quoted")" =~ ID_PREFIX\ \"urn:modules-[0-9a-f]{16}:\" ]] &&
   [ "$(identity "$work/quoted")" != "$(identity "$work/again")" ] &&
   [ "$(identity "$work/named")" = 'se_project_identity(VENDOR "Acme Audio" CONTACT "https://acme.example" ID_PREFIX "urn:acme-audio:")' ]; then
  echo "ok: sehost new gives each project an id prefix of its own, or the vendor, contact and prefix it is given"
else
  fail "sehost new's identities: $(identity "$work/quoted"); $(identity "$work/again"); $(identity "$work/named")"
fi
rm -rf "$sdk" "$work/quoted" "$work/again" "$work/named" "$work/home"

for signal in INT TERM HUP; do
  dir="$work/signal-$signal"
  mkdir -p "$dir" && echo old > "$dir/out.wav"
  "$sehost" render "$plugin" -i In=noise --seconds 100000 -o "$dir/out.wav" 2> "$dir.err" &
  pid=$!
  for _ in $(seq 100); do ls "$dir" | grep -q partial && break; sleep 0.05; done
  sleep 0.2
  kill -s "$signal" $pid
  wait $pid
  status=$?
  said=$(cat "$dir.err")
  if [ $status -ne 130 ] || [ "$(cat "$dir/out.wav")" != old ] || [ "$(ls "$dir")" != out.wav ] ||
     ! grep -q "interrupted (SIG$signal); nothing was written" <<< "$said"; then
    fail "SIG$signal during a render: exit $status, folder: $(ls "$dir" | tr '\n' ' '), said: $said"
  else
    echo "ok: SIG$signal during a render -> 130, old target kept, nothing left: $said"
  fi
done

# Timings say when an emulator runs this sehost: the kernel names what runs
# the process (/proc/PID/exe is qemu's binary when binfmt_misc hands it over).
"$sehost" render "$plugin" -i In=noise --seconds 100000 -o "$work/timing.wav" 2>/dev/null &
pid=$!
sleep 0.5
runner=$(readlink "/proc/$pid/exe")
kill $pid; wait $pid 2>/dev/null
said=$("$sehost" bench "$plugin" 2>&1)
if [[ "$(basename "$runner")" == qemu-* ]]; then
  grep -q "measured under an emulator, $(basename "$runner")" <<< "$said" && echo "ok: bench under $(basename "$runner") says so" ||
    fail "bench under $runner does not say it is emulated: $said"
else
  ! grep -q "emulator" <<< "$said" && echo "ok: bench on the processor ($runner) claims no emulator" ||
    fail "bench run by $runner claims an emulator: $said"
fi

# A patch of 30 000 modules is stopped wherever its loading, start-up or
# run has got to: within a second of the signal, exit 130, nothing written.
dir="$work/signal-patch"
mkdir -p "$dir" && echo old > "$dir/out.wav"
probe=$(realpath "$plugin")
awk -v plugin="$probe" -v n=30000 'BEGIN {
  printf "{\"modules\": {"
  for (i = 0; i < n; i++) printf "%s\"m%d\": {\"plugin\": \"%s\"}", (i ? "," : ""), i, plugin
  printf "}, \"connections\": ["
  for (i = 0; i < n - 1; i++) printf "%s[\"m%d.Out\", \"m%d.In\"]", (i ? "," : ""), i, i + 1
  printf "], \"inputs\": {\"m0.In\": \"noise\"}, \"outputs\": [\"m%d.Out\"]}\n", n - 1
}' > "$dir/chain.json"
for delay in 0.3 2; do
  "$sehost" patch "$dir/chain.json" -o "$dir/out.wav" --states "$dir/states.csv" --seconds 1000 2> "$dir.err" &
  pid=$!
  sleep "$delay"
  kill -s TERM $pid
  sent=$(date +%s%N)
  wait $pid
  status=$?
  waited=$(( ($(date +%s%N) - sent) / 1000000 ))
  said=$(cat "$dir.err")
  if [ $status -ne 130 ] || [ "$waited" -gt 1000 ] || [ "$(cat "$dir/out.wav")" != old ] ||
     [ "$(ls "$dir" | tr '\n' ' ')" != "chain.json out.wav " ]; then
    fail "SIGTERM ${delay} s into a patch of 30 000 modules: exit $status after $waited ms, folder: $(ls "$dir" | tr '\n' ' '), said: $said"
  else
    echo "ok: SIGTERM ${delay} s into a patch of 30 000 modules -> 130 after $waited ms, nothing written: $said"
  fi
done

# A file-size limit stands in for a full disk: every write past it fails.
dir="$work/full"
mkdir -p "$dir" && echo old > "$dir/out.wav" && echo old > "$dir/t.png" && echo old > "$dir/v.bin"
check_full() {
  local what=$1 blocks=$2 target=$3; shift 3
  local said status
  said=$( (ulimit -f "$blocks"; "$sehost" "$@" 2>&1 >/dev/null) )
  status=$?
  if [ $status -ne 1 ] || [ "$(cat "$target")" != old ] || [ "$(ls "$dir" | wc -l)" -ne 3 ] ||
     ! grep -q "cannot write" <<< "$said"; then
    fail "$what on a full disk: exit $status, folder: $(ls "$dir" | tr '\n' ' '), said: $said"
  else
    echo "ok: $what on a full disk -> 1, old target kept: $said"
  fi
}
check_full render 8 "$dir/out.wav" render "$plugin" -i In=noise --seconds 10 -o "$dir/out.wav"
check_full vectors 8 "$dir/v.bin" vectors "$plugin" --samples 100000 -o "$dir/v.bin"
if command -v gnuplot >/dev/null; then
  # Room for gnuplot's script (about 24 KB), not for the picture (about 180 KB).
  check_full plot 100 "$dir/t.png" plot "$plugin" --transfer --size 4000x4000 -o "$dir/t.png"
fi
exit $failed
