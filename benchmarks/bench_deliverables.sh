#!/usr/bin/env bash
# The deliverables' own speed, through `sehost bench` (their process entry
# as the host calls it): the optimised x86_64 build, the 32-bit Linux build
# and the Windows DLLs under Wine. 32-bit code runs natively on some
# machines and through qemu on others; qemu's figures measure the emulator,
# and are marked so.
#   benchmarks/bench_deliverables.sh [BLOCK]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
block=${1:-1024}
emulated=""
if [ -f /proc/sys/fs/binfmt_misc/qemu-i386 ] && grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  emulated=" (32-bit code runs through qemu here: these figures measure the emulator)"
fi
for preset in bench i386 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target sehost se_deliverables >/dev/null
done
echo "== x86_64 (build/bench)"
for plugin in build/bench/plugins/*.so; do build/bench/tools/sehost/sehost bench "$plugin" --block "$block"; done
echo "== 32-bit Linux (build/i386)$emulated"
for plugin in build/i386/plugins/*.so; do build/i386/tools/sehost/sehost bench "$plugin" --block "$block"; done
echo "== 32-bit Windows under Wine (build/win32)$emulated"
for plugin in build/win32/plugins/*.sep; do
  scripts/run-wine.sh build/win32/tools/sehost/sehost.exe bench "$plugin" --block "$block" | tr -d '\r'
done
