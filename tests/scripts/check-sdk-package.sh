#!/usr/bin/env bash
# The module SDK from a module developer's side: its tar.gz unpacked and
# moved to another folder (and its Debian package beside it, holding the
# same files under /usr), its guide naming only what it holds, its sehost
# writing new projects (each with an identity and the SDK recorded for
# find_package, no folder of the SDK in them) and adding a module. Into the
# first's modules/ go the second's module, every example module the SDK
# ships and the SDK tests' own modules. Its native workflow builds each as
# plug-in, LV2 and VST3 bundles and CLAP plug-in (the VST3 tools and the
# CLAP validator from the SDK's sources) and runs its tests, `sehost
# validate`, Debian's LV2 hosts and the VST3 and CLAP validators; its win32
# workflow builds each .sep and tests and validates it under Wine (in a Wine
# prefix of the SDK's own). The second, given the first's module, runs its
# i386 and win64 workflows, and gives that module other plug-in ids. Each preset
# configures from the SDK recorded, and from the SDK moved once more.
# find_package refuses another major version, saying which it found and
# where; se_add_module refuses an argument it does not know. Nothing outside
# the SDK and the projects is read but the SDK tests' modules copied in and
# this repository's Windows VST3 tools.
#   check-sdk-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
trap '[ -n "${SE_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# The SDK's packages, as scripts/package.sh makes them: the tar.gz unpacked
# and then moved (relocatable: nothing remembers where it was unpacked).
cmake --build "$build" --target se_sdk_package >/dev/null
tgz=$(ls "$build"/packages/se-module-sdk-*-linux-*.tar.gz)
deb=$(ls "$build"/packages/se-module-sdk_*.deb)
mkdir "$work/unpacked"
tar -xzf "$tgz" -C "$work/unpacked"
top=$(ls "$work/unpacked")
[ "$top.tar.gz" = "$(basename "$tgz")" ] || { echo "FAIL: the tar.gz's top folder is $top"; exit 1; }
mv "$work/unpacked/$top" "$work/sdk"

# A project of its own: a top CMakeLists.txt and one module folder.
project() {
  local dir=$1 wanted=$2
  mkdir -p "$dir/modules"
  cat > "$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(my_modules VERSION 0.1.0 LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(SEModuleSDK $wanted REQUIRED)
add_subdirectory(modules)
EOF
  echo 'se_add_module_folders(module)' > "$dir/modules/CMakeLists.txt"
}
configure() {
  cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/sdk" > "$1/configure.log" 2>&1
}

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The Debian package holds the same files under /usr, where find_package looks without a hint.
deb_files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./usr/||' | sort)
tgz_files=$(cd "$work/sdk" && find . -type f | sed 's|^\./||' | sort)
# (Here-strings, not pipes: grep -q stops at its match, and under pipefail
# the echo it leaves writing into a closed pipe would fail the check.)
if [ "$deb_files" = "$tgz_files" ] && grep -qx 'lib/cmake/SEModuleSDK/SEModuleSDKConfig.cmake' <<< "$deb_files" &&
   grep -qx 'bin/sehost' <<< "$deb_files"; then
  echo "ok: the Debian package holds the tar.gz's $(echo "$deb_files" | wc -l) files under /usr"
else
  diff <(echo "$deb_files") <(echo "$tgz_files") | head -20
  fail "the Debian package and the tar.gz differ, or lack the CMake package or sehost"
fi
# Every folder holds something: no build folder of ours comes along empty.
empty=$(cd "$work/sdk" && find . -type d -empty)
[ -z "$empty" ] && echo "ok: no empty folder in the SDK" || fail "empty folders in the SDK: $empty"
# The guide sends its reader only to what the SDK holds: every source it
# names is there, and nothing of this repository's own (its scripts, its
# build folders, its deliverables' folders) is named.
guide="$work/sdk/share/doc/se-module-sdk/writing-a-module.md"
missing=$(grep -o '`share/se-module-sdk/[^`<]*`' "$guide" | tr -d '`' | sort -u |
          while read -r path; do [ -e "$work/sdk/$path" ] || echo "$path"; done)
foreign=$(grep -noE 'scripts/|build/bench|modules/(tiltbias|splitgain)|benchmarks/|<!-- /?repository' "$guide" || true)
if [ -s "$guide" ] && [ -z "$missing" ] && [ -z "$foreign" ]; then
  echo "ok: the SDK's guide names $(grep -o '`share/se-module-sdk/[^`<]*`' "$guide" | sort -u | wc -l) of the SDK's files and nothing outside it"
else
  fail "the SDK's guide names what the SDK does not hold: ${missing//$'\n'/ } ${foreign//$'\n'/ }"
fi
# Unpacked into a scratch root (nothing installed on this machine), its sehost runs and names the SDK's version.
dpkg-deb -x "$deb" "$work/debroot"
sdk_version=$(basename "$tgz" | sed -E 's/^se-module-sdk-([0-9.]+)-.*/\1/')
[ -x "$work/debroot/usr/bin/sehost" ] && "$work/debroot/usr/bin/sehost" --version | grep -q "^sehost $sdk_version " ||
  fail "the Debian package's sehost does not run, or --version does not say SDK $sdk_version: $("$work/debroot/usr/bin/sehost" --version 2>&1)"

# A project as `sehost new` writes it (a formula module), with a module of
# the other shape from a second new project, every example module's folder
# (a generator and a value output that follows a value input among them)
# and the SDK tests' own modules (a mixer of eight fixed inputs whose pins
# are named OUTPUT and IN) dropped into its modules/, built, tested and
# checked by its native workflow.
# sehost new records the SDK in CMake's user package registry (here a home
# of the test's own); the workflows find it through CMAKE_PREFIX_PATH, as
# a user of the unpacked tar.gz may name it.
sehost_new() { HOME="$work/home" "$work/sdk/bin/sehost" new "$@" > "$work/new.log" 2>&1 || { cat "$work/new.log"; fail "sehost new $*"; }; }
export CMAKE_PREFIX_PATH="$work/sdk"
sehost_new "$work/mine" --name drive --vendor "Acme Audio" --contact https://acme.example --id-prefix urn:acme-audio:
sehost_new "$work/other" --name wobble --shape audio
cp -r "$work/other/modules/wobble" "$work/sdk/share/se-module-sdk/examples"/*/ "$source"/tests/sdk-modules/*/ "$work/mine/modules/"
cp -r "$work/mine/modules/drive" "$work/other/modules/"   # the i386 workflow builds one module of each shape
"$work/sdk/bin/sehost" add "$work/mine" --name tone --shape audio > "$work/add.log" 2>&1 || { cat "$work/add.log"; fail "sehost add"; }
modules="drive wobble tone $(cd "$work/sdk/share/se-module-sdk/examples" && echo */ | tr -d /) $(cd "$source/tests/sdk-modules" && echo */ | tr -d /)"
if (cd "$work/mine" && cmake --workflow --preset native) > "$work/workflow.log" 2>&1; then
  for module in $modules; do
    for file in plugins/$module.so lv2/$module.lv2/manifest.ttl lv2/$module.lv2/$module.so \
                vst3/$module.vst3/Contents/x86_64-linux/$module.so vst3/$module.vst3/Contents/Resources/moduleinfo.json \
                clap/$module.clap; do
      [ -f "$work/mine/build/native/$file" ] || fail "the project's build has no $file"
    done
    for check in ${module}_tests validate_$module lv2_hosts_$module vst3_validator_$module clap_validator_$module; do
      grep -qE "Test +#[0-9]+: $check \.+ +Passed" "$work/workflow.log" || fail "the workflow did not run $check"
    done
  done
  echo "ok: sehost new's project builds, tests and checks its modules from the moved SDK (a formula, a process routine, every example dropped in)"
else
  tail -40 "$work/workflow.log"
  fail "the native workflow of a project sehost new wrote fails with the moved SDK"
fi

# configures_from SDK WHAT ENV...: each preset of the first project
# configures with the environment ENV (HOME a home of the test's own), and
# says it takes the SDK in folder SDK.
configures_from() {
  local sdk=$1 what=$2; shift 2
  for preset in native win32 win64 i386; do
    if (cd "$work/mine" && env "$@" HOME="$work/home" cmake --preset $preset -B "build/$preset-$(basename "$sdk")") \
         > "$work/configure.log" 2>&1 && grep -q -- "-- Module SDK $sdk_version from $sdk\$" "$work/configure.log"; then
      echo "ok: $what, the $preset preset configures from it, and says so"
    else
      tail -20 "$work/configure.log"
      fail "$what, the $preset preset does not configure from it"
    fi
  done
}

# The project names no SDK: with CMAKE_PREFIX_PATH unset, each preset takes
# the one sehost new recorded (the cross ones their toolchain from it too).
configures_from "$work/sdk" "with the SDK sehost new recorded" -u CMAKE_PREFIX_PATH
if grep -rlF "$work/sdk" "$work/mine" "$work/other" --exclude-dir=build; then
  fail "the project names the SDK's folder"
fi

# CMAKE_PREFIX_PATH names another SDK than the one found so far.
cp -r "$work/sdk" "$work/sdk-elsewhere"
(cd "$work/mine" && cmake --preset native -B build/elsewhere -DCMAKE_PREFIX_PATH="$work/sdk-elsewhere") \
  > "$work/elsewhere.log" 2>&1
if grep -qx "SEModuleSDK_DIR:PATH=$work/sdk-elsewhere/lib/cmake/SEModuleSDK" "$work/mine/build/elsewhere/CMakeCache.txt" 2>/dev/null; then
  echo "ok: CMAKE_PREFIX_PATH overrides the SDK found so far"
else
  tail -20 "$work/elsewhere.log"
  fail "CMAKE_PREFIX_PATH did not override the SDK found so far: $(grep SEModuleSDK_DIR "$work/mine/build/elsewhere/CMakeCache.txt" 2>/dev/null)"
fi

# The same project for 32-bit Windows: each .sep (importing system DLLs
# only) and its tests under Wine, and `validate` by the SDK's sehost.exe
# where the SDK carries one.
if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  if (cd "$work/mine" && cmake --workflow --preset win32) > "$work/win32.log" 2>&1; then
    for module in $modules; do
      sep="$work/mine/build/win32/plugins/$module.sep"
      imports=$(i686-w64-mingw32-objdump -p "$sep" 2>/dev/null | awk '/DLL Name:/ {print tolower($3)}' | sort | tr '\n' ' ')
      [ "$imports" = "kernel32.dll msvcrt.dll " ] || fail "$module.sep is missing or imports '$imports'"
      checks=${module}_tests
      [ -f "$work/sdk/bin/sehost.exe" ] && checks="$checks validate_$module"
      for check in $checks; do
        grep -qE "Test +#[0-9]+: $check \.+ +Passed" "$work/win32.log" || fail "the win32 workflow did not run $check"
      done
    done
    echo "ok: the win32 workflow builds each .sep on system DLLs only and passes its tests under Wine$(
      [ -f "$work/sdk/bin/sehost.exe" ] && echo ", and the SDK's sehost.exe validates it")"
  else
    tail -40 "$work/win32.log"
    fail "the win32 workflow of a project sehost new wrote fails with the moved SDK"
  fi
fi

# And for 32-bit Linux, the second project given the first's module: each module's tests.
if (cd "$work/other" && cmake --workflow --preset i386) > "$work/i386.log" 2>&1; then
  for module in drive wobble; do
    grep -qE "Test +#[0-9]+: ${module}_tests \.+ +Passed" "$work/i386.log" || fail "the i386 workflow did not run ${module}_tests"
  done
  echo "ok: the i386 workflow builds each module and passes its tests"
else
  tail -40 "$work/i386.log"
  fail "the i386 workflow of a project sehost new wrote fails with the moved SDK"
fi

# Two projects, one module name: the second project (its prefix made up by
# sehost new) gives its drive other plug-in ids than the first's, whose
# ids and vendor are those it was made with.
tools="-DSE_VST3_TOOLS_DIR=$work/mine/build/native/vst3-tools -DSE_CLAP_VALIDATOR_DIR=$work/mine/build/native/clap-validator"
lv2_uri() { grep -m1 -x '<[^>]*>' "$1/lv2/drive.lv2/manifest.ttl"; }
# (The Windows moduleinfotool ends its lines with CR LF.)
vst3_ids() { grep '"CID"' "$1/vst3/drive.vst3/Contents/Resources/moduleinfo.json" | tr -d ' \r\n'; }
clap_id() { "$work/mine/build/native/clap-validator/clap-validator" list plugins --json "$1/clap/drive.clap" 2>/dev/null |
              jq -r '.[].plugins[0] | .id + " " + .vendor'; }
if (cd "$work/other" && cmake --preset native -B build/ids $tools && cmake --build build/ids --target drive_lv2 drive_vst3 drive_clap) \
     > "$work/ids.log" 2>&1; then
  mine=$work/mine/build/native other=$work/other/build/ids
  if [ "$(lv2_uri "$mine")" = "<urn:acme-audio:drive>" ] && [[ "$(lv2_uri "$other")" =~ ^\<urn:modules-[0-9a-f]{16}:drive\>$ ]] &&
     [ "$(clap_id "$mine")" = "urn:acme-audio:drive Acme Audio" ] && [[ "$(clap_id "$other")" =~ ^urn:modules-[0-9a-f]{16}:drive\  ]] &&
     [ -n "$(vst3_ids "$mine")" ] && [ -n "$(vst3_ids "$other")" ] && [ "$(vst3_ids "$mine")" != "$(vst3_ids "$other")" ]; then
    echo "ok: two projects' modules of one name have their own LV2 URIs, VST3 class ids and CLAP ids, and each its project's vendor"
  else
    fail "two projects' drive: LV2 $(lv2_uri "$mine") / $(lv2_uri "$other"); CLAP $(clap_id "$mine") / $(clap_id "$other"); VST3 $(vst3_ids "$mine") / $(vst3_ids "$other")"
  fi
else
  tail -30 "$work/ids.log"
  fail "the second project's drive does not build natively"
fi

# The second project for 64-bit Windows DAWs: each module's VST3 bundle and
# CLAP plug-in exporting its entry points only and importing system DLLs
# only, its tests and the VST3 validator under Wine's 64-bit loader, and
# drive's class ids reading as in its Linux bundle above. The Windows VST3
# tools are this repository's build of the same sources, where it has one
# (the native workflow above builds the tools from the SDK's own).
win64_tools=$source/build/vst3-tools-win64
[ -x "$win64_tools/validator.exe" ] && [ -x "$win64_tools/moduleinfotool.exe" ] || win64_tools=""
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
  if (cd "$work/other" && SE_VST3_WIN64_TOOLS_DIR=${win64_tools:-$work/other/build/win64/vst3-tools} \
        cmake --workflow --preset win64) > "$work/win64.log" 2>&1; then
    win64=$work/other/build/win64
    table() {  # the DLL's exports or imports, sorted, on one line
      x86_64-w64-mingw32-objdump -p "$2" 2>/dev/null | awk -v want="$1" '
        want == "imports" && /DLL Name:/ {print tolower($3)}
        want == "exports" && /\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
        want == "exports" && on && /^\t\[/ {print $NF; next}
        on {on = 0}' | sort | tr '\n' ' '
    }
    for module in drive wobble; do
      vst3=$win64/vst3/$module.vst3/Contents/x86_64-win/$module.vst3 clap=$win64/clap/$module.clap
      [ "$(table exports "$vst3")" = "ExitDll GetPluginFactory InitDll " ] || fail "win64 $module.vst3 exports '$(table exports "$vst3")'"
      [ "$(table exports "$clap")" = "clap_entry " ] || fail "win64 $module.clap exports '$(table exports "$clap")'"
      for dll in "$vst3" "$clap"; do
        [ "$(table imports "$dll")" = "kernel32.dll msvcrt.dll " ] || fail "win64 $(basename "$dll") imports '$(table imports "$dll")'"
      done
      for check in ${module}_tests vst3_validator_$module; do
        grep -qE "Test +#[0-9]+: $check \.+ +Passed" "$work/win64.log" || fail "the win64 workflow did not run $check"
      done
    done
    if [ -n "$(vst3_ids "$win64")" ] && [ "$(vst3_ids "$win64")" = "$(vst3_ids "$work/other/build/ids")" ]; then
      echo "ok: the win64 workflow builds each VST3 bundle and CLAP plug-in on system DLLs only, passes its tests and the VST3 validator under Wine, and its class ids read as on Linux"
    else
      fail "win64 drive's class ids $(vst3_ids "$win64") against Linux's $(vst3_ids "$work/other/build/ids")"
    fi
  else
    tail -40 "$work/win64.log"
    fail "the win64 workflow of a project sehost new wrote fails with the moved SDK"
  fi
fi

project "$work/later" 2.0
if configure "$work/later"; then
  fail "find_package(SEModuleSDK 2.0) took SDK 1.2"
elif grep -q "1.2.0" "$work/later/configure.log" && grep -q "$work/sdk" "$work/later/configure.log"; then
  echo "ok: another major version is refused, naming the version found and where"
else
  cat "$work/later/configure.log"
  fail "the refusal of another major version does not say which version it found, and where"
fi

project "$work/older" 1.1
mkdir -p "$work/older/modules/gain"
cp "$source"/examples/gain/* "$work/older/modules/gain/"
sed -i 's/se_add_module(gain /se_add_module(gain LV2_CONTROLS Gain /' "$work/older/modules/gain/CMakeLists.txt"
if configure "$work/older"; then
  fail "se_add_module took LV2_CONTROLS without a word"
elif grep -q "no argument LV2_CONTROLS" "$work/older/configure.log"; then
  echo "ok: an argument se_add_module does not know is refused by name"
else
  cat "$work/older/configure.log"
  fail "the refusal of LV2_CONTROLS does not name it"
fi

# The SDK moves: named by CMAKE_PREFIX_PATH in its new folder, each preset
# (the cross ones' toolchains included) configures from there.
mv "$work/sdk" "$work/sdk-moved"
configures_from "$work/sdk-moved" "with the SDK moved and CMAKE_PREFIX_PATH naming its new folder" \
  CMAKE_PREFIX_PATH="$work/sdk-moved"
exit $failed
