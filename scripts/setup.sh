#!/usr/bin/env bash
# Installs what the three builds and their tests need, idempotently.
# On Debian 12 as root it installs everything itself; elsewhere it prints what is missing.
set -euo pipefail

need_cmds=(cmake ninja g++ i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump i686-w64-mingw32-nm wine clang++-14
           x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump)
# LV2's headers and the LV2 hosts that check the bundles (sordi has lv2_validate's checker).
lv2_packages="lv2-dev lilv-utils sordi jalv jackd2 ecasound python3-jack-client"
have_all() {
  for c in "${need_cmds[@]}"; do command -v "$c" >/dev/null || return 1; done
  [ -f /usr/src/googletest/CMakeLists.txt ] || return 1
  [ -f /usr/include/benchmark/benchmark.h ] || return 1
  [ -f /usr/include/CLI/CLI.hpp ] || return 1
  [ -d /usr/lib/gcc/x86_64-linux-gnu/12/32 ] || return 1
  for package in libfuzzer-14-dev libclang-rt-14-dev libsndfile1-dev libsndfile1-dev:i386 gnuplot-nox graphviz sox nlohmann-json3-dev jq \
                 $lv2_packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || return 1
  done
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' || return 1
  [ -x /usr/lib/wine/wine64 ] || return 1  # Wine's 64-bit loader, for the win64 plug-ins
  return 0
}

is_debian12() { [ -r /etc/os-release ] && . /etc/os-release && [ "${ID:-}" = debian ] && [ "${VERSION_ID:-}" = 12 ]; }

# The address of the archive the machine already uses for bookworm, read
# from its one-line sources (sources.list, *.list) or its deb822 ones (*.sources).
bookworm_mirror() {
  local file line fields i
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$file" ] || continue
    while read -r -a fields; do
      [ "${fields[0]:-}" = deb ] || continue
      i=1
      [[ "${fields[1]:-}" == \[* ]] && while [ $i -lt ${#fields[@]} ] && [[ "${fields[$i]}" != *\] ]]; do i=$((i + 1)); done && i=$((i + 1))
      if [ "${fields[$((i + 1))]:-}" = bookworm ]; then echo "${fields[$i]}"; return 0; fi
    done < "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    local types="" uris="" suites=""
    while IFS= read -r line || [ -n "$line" ]; do
      case "$line" in
        Types:*) types=" ${line#Types:} " ;;
        URIs:*) uris=${line#URIs:} ;;
        Suites:*) suites=" ${line#Suites:} " ;;
        "") types="" uris="" suites="" ;;
      esac
      if [[ "$types" == *" deb "* && "$suites" == *" bookworm "* && -n "$uris" ]]; then
        read -r -a fields <<< "$uris"; echo "${fields[0]}"; return 0
      fi
    done < "$file"
  done
  return 1
}

install_packages() {
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    local mirror
    mirror=$(bookworm_mirror) || { echo "setup: no bookworm package source to take the backports address from" >&2; exit 1; }
    echo "deb $mirror bookworm-backports main" > /etc/apt/sources.list.d/bookworm-backports.list
  fi
  apt-get update -q
  apt-get install -y -q cmake ninja-build g++ g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 \
    googletest libbenchmark-dev libcli11-dev clang-14 libfuzzer-14-dev libclang-rt-14-dev \
    libsndfile1-dev libsndfile1-dev:i386 gnuplot-nox graphviz sox nlohmann-json3-dev jq
  # The LV2 hosts without what they recommend (no desktop, no sound server).
  # jackd2 would ask whether to run with real-time priority: no.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
  apt-get install -y -q --no-install-recommends $lv2_packages
  apt-get install -y -q -t bookworm-backports qemu-user
  apt-get install -y -q wine wine32:i386
  # 64-bit Windows: the plug-ins for Windows DAWs, and Wine's 64-bit loader that checks them.
  apt-get install -y -q g++-mingw-w64-x86-64-posix wine64
}

# A 32-bit x86 program runs natively or through qemu-user registered with binfmt_misc.
can_run_i386() {
  local dir; dir=$(mktemp -d)
  printf 'int main(void){return 0;}\n' > "$dir/t.c"
  gcc -m32 "$dir/t.c" -o "$dir/t" 2>/dev/null && "$dir/t" 2>/dev/null
  local rc=$?; rm -rf "$dir"; return $rc
}

register_qemu_i386() {
  local qemu=/usr/bin/qemu-i386
  [ -x "$qemu" ] || { echo "setup: $qemu is missing" >&2; return 1; }
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  local entry=/proc/sys/fs/binfmt_misc/qemu-i386
  [ -e "$entry" ] && echo -1 > "$entry"
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
    > /proc/sys/fs/binfmt_misc/register
}

if ! have_all; then
  if is_debian12 && [ "$(id -u)" = 0 ]; then
    install_packages
  else
    echo "setup: missing tools. Install: cmake, g++ with 32-bit multilib, mingw-w64 for i686 (posix threads)," >&2
    echo "       googletest sources, Google Benchmark, CLI11, wine with 32-bit support, and a way to run i386 programs." >&2
    exit 1
  fi
fi

if ! can_run_i386; then
  if [ "$(id -u)" = 0 ]; then
    if ! qemu-i386 --version 2>/dev/null | grep -Eq 'version (9|[1-9][0-9])\.'; then
      install_packages
    fi
    register_qemu_i386
  fi
  can_run_i386 || { echo "setup: 32-bit programs cannot run here" >&2; exit 1; }
fi

# libsndfile for the Windows sehost, 32- and 64-bit, from Debian's source
# package (built once each).
deps="$(dirname "${BASH_SOURCE[0]}")/../build/deps"
if [ "$(id -u)" = 0 ] || { [ -f "$deps/libsndfile-mingw/.built" ] && [ -f "$deps/libsndfile-mingw64/.built" ]; }; then
  bash "$(dirname "${BASH_SOURCE[0]}")/build-libsndfile-mingw.sh" i686
  bash "$(dirname "${BASH_SOURCE[0]}")/build-libsndfile-mingw.sh" x86_64
else
  echo "setup: run as root once to build libsndfile for Windows (scripts/build-libsndfile-mingw.sh)" >&2
  exit 1
fi

# The CLAP community's validator, a test tool, built once per machine from
# its vendored sources (its script installs the Debian Rust crates it uses).
validator_dir="$(dirname "${BASH_SOURCE[0]}")/../build/clap-validator"
if [ ! -x "$validator_dir/clap-validator" ]; then
  bash "$(dirname "${BASH_SOURCE[0]}")/../tests/third_party/clap-validator/build.sh" "$validator_dir" >/dev/null
fi
