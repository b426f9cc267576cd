#!/bin/sh
# Rebuilds assets/sfx/*.ogg from synth.py. Needs python3, sox and oggenc
# (Debian: sox, vorbis-tools). A fixed stream serial keeps rebuilds byte-identical.
# Usage: tools/sfx/build.sh [name ...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/synth.py" "$tmp" "$@"
mkdir -p "$root/assets/sfx"
for wav in "$tmp"/*.wav; do
  name=$(basename "$wav" .wav)
  out="$root/assets/sfx/$name.ogg"
  # quality 5 keeps chimes clean; the files are still only a few kB
  oggenc -Q -q 5 -s 1 -o "$out" "$wav"
  # the encoder can overshoot sharp transients: pull the level back until the
  # decoded peak sits at -1 dBFS again
  for _ in 1 2 3 4; do
    pk=$(sox "$out" -n stats 2>&1 | awk '/^Pk lev dB/ {print $4}')
    over=$(awk -v p="$pk" 'BEGIN {d = p + 1.0; if (d > 0.05) printf "%.2f", d; else print ""}')
    [ -z "$over" ] && break
    sox -R -D "$wav" "$tmp/g.wav" gain -"$over"
    mv "$tmp/g.wav" "$wav"
    oggenc -Q -q 5 -s 1 -o "$out" "$wav"
  done
done
"$here/measure.sh"
