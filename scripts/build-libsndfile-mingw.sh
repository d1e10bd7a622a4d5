#!/usr/bin/env bash
# Builds libsndfile for Windows (MinGW) from Debian's own source package, as
# a DLL that travels beside sehost.exe (the LGPL wants users able to replace
# it), with the formats that need no further library (WAV, AIFF, AU, CAF, W64
# and the like).
#   build-libsndfile-mingw.sh [i686|x86_64]     (i686, 32-bit, unless told)
# Built once per architecture: build/deps/libsndfile-mingw (32-bit) and
# build/deps/libsndfile-mingw64 hold the results (include/, lib/,
# bin/libsndfile-1.dll); later runs do nothing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=${1:-i686}
case "$arch" in
  i686) prefix=$root/build/deps/libsndfile-mingw ;;
  x86_64) prefix=$root/build/deps/libsndfile-mingw64 ;;
  *) echo "libsndfile: no Windows architecture $arch (i686 or x86_64)" >&2; exit 2 ;;
esac
[ -f "$prefix/.built" ] && exit 0

work=$root/build/deps/libsndfile-source
mkdir -p "$work"
if ! ls -d "$work"/libsndfile-*/ >/dev/null 2>&1; then
  # A source entry with the addresses the machine already uses for bookworm.
  if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    source <(sed -n '/^bookworm_mirror()/,/^}/p' "$root/scripts/setup.sh")
    mirror=$(bookworm_mirror) || { echo "libsndfile: no bookworm package source to take the address from" >&2; exit 1; }
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" > /etc/apt/sources.list.d/se-deb-src.sources
    apt-get update -q >/dev/null
  fi
  command -v dpkg-source >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q dpkg-dev >/dev/null
  (cd "$work" && apt-get source -q libsndfile >/dev/null)
fi
source_dir=$(ls -d "$work"/libsndfile-*/ | head -1)

cmake -S "$source_dir" -B "$work/build-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
  -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_PKGCONFIG_MODULE=OFF \
  -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$work/build-$arch" -j "$(nproc)" >/dev/null
cmake --install "$work/build-$arch" --strip >/dev/null
touch "$prefix/.built"
echo "libsndfile for Windows ($arch) built into $prefix"
