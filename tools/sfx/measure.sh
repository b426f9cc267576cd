#!/bin/sh
# Peak, RMS and length of every committed sound, as decoded from the .ogg.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
printf '%-8s %8s %8s %8s  (loudest 300 ms, K-weighted, below)\n' name length peak_dB rms_dB
for f in "$root"/assets/sfx/*.ogg; do
  sox "$f" -n stats 2>&1 | awk -v n="$(basename "$f" .ogg)" '
    /^Pk lev dB/ {pk=$4} /^RMS lev dB/ {rms=$4} /^Length s/ {len=$3}
    END {printf "%-8s %8.3f %8.2f %8.2f\n", n, len, pk, rms}'
done
python3 "$(dirname "$0")/synth.py" --measure "$root"/assets/sfx/*.ogg
