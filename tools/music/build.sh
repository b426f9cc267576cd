#!/bin/sh
# Rebuilds assets/music/*.ogg from synth.cpp. Needs g++ and libvorbis-dev (both in ./run's packages).
# The synthesis is seeded and the Ogg serial fixed, so a rebuild gives the same bytes.
# Usage: tools/music/build.sh [name ...]     writes assets/music/
#        tools/music/build.sh --check        rebuilds into a temporary folder and compares with assets/music/
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O2 -o "$tmp/synth" "$here/synth.cpp" $(pkg-config --cflags --libs vorbisenc vorbisfile vorbis ogg) -lm
if [ "${1:-}" = "--check" ]; then
  mkdir "$tmp/out"
  "$tmp/synth" "$tmp/out" >/dev/null
  status=0
  for f in "$tmp"/out/*.ogg; do
    name=$(basename "$f")
    if cmp -s "$f" "$root/assets/music/$name"; then echo "same      $name"; else echo "DIFFERENT $name"; status=1; fi
  done
  exit $status
fi
mkdir -p "$root/assets/music"
"$tmp/synth" "$root/assets/music" "$@"
"$tmp/synth" --measure "$root"/assets/music/*.ogg
