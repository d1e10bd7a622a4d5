#!/usr/bin/env bash
# sehost render against sox on the same job: a 48 kHz stereo float WAV
# through a plug-in, against sox applying the equivalent effect. Prints each
# one's throughput and peak memory for files of 1, 10 and LONG_MINUTES
# minutes, and the ratios. A benchmark, not a test.
#   benchmarks/render_vs_sox.sh PLUGIN 'SEHOST INPUT ARGS' 'SOX EFFECTS' [LONG_MINUTES]
# IN in the sehost arguments stands for the input file (docs/sehost.md has an example).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
plugin=$1 sehost_args=$2 sox_effects=$3 long=${4:-60}
sehost=${SEHOST:-$root/build/bench/tools/sehost/sehost}
work=$(mktemp -d "${TMPDIR:-/tmp}/render-vs-sox.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "seconds peak_kib" of a command.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}

printf '%-8s %-7s %10s %12s %12s\n' minutes tool seconds "MB/s in" "peak MiB"
for minutes in 1 10 "$long"; do
  input=$work/in-$minutes.wav
  sox -n -r 48000 -c 2 -b 32 -e floating-point "$input" synth "$((minutes * 60))" sine 440 sine 660 vol 0.5
  bytes=$(stat -c %s "$input")
  args=${sehost_args//IN/$input}
  # shellcheck disable=SC2086
  read -r s_time s_peak < <(measure "$sehost" render "$plugin" $args -o "$work/sehost.wav")
  # shellcheck disable=SC2086
  read -r x_time x_peak < <(measure sox "$input" -e floating-point "$work/sox.wav" $sox_effects)
  for row in "sehost $s_time $s_peak" "sox $x_time $x_peak"; do
    set -- $row
    printf '%-8s %-7s %10.2f %12.1f %12.1f\n' "$minutes" "$1" "$2" "$(echo "$bytes / 1048576 / ($2 + 0.0001)" | bc -l)" \
      "$(echo "$3 / 1024" | bc -l)"
  done
  printf '%-8s ratio   sehost throughput / sox: %.2fx; peak memory sehost / sox: %.2fx\n' "$minutes" \
    "$(echo "$x_time / ($s_time + 0.0001)" | bc -l)" "$(echo "$s_peak / $x_peak" | bc -l)"
  eval "peak_$minutes=$s_peak"
  rm -f "$input" "$work/sehost.wav" "$work/sox.wav"
done
printf 'sehost peak memory, %s minutes against 1 minute: %.3fx\n' "$long" "$(eval echo "\$peak_$long / \$peak_1" | bc -l)"
