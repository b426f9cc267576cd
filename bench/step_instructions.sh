#!/bin/sh
# Instructions per battle step, counted by callgrind (repeatable on a busy machine, unlike wall time):
# the stress battle with 1000 and 4000 enemies, and with 1000 enemies and the view's bodies.
# Usage: bench/step_instructions.sh [build dir, default build/rel]; run from the source tree.
set -eu
BUILD=${1:-build/rel}
BIN="$BUILD/bench/bench_full_battle"
[ -x "$BIN" ] || { echo "no $BIN: build the bench_full_battle target first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for case in "1000/0:1000 enemies" "4000/0:4000 enemies" "1000/1:1000 enemies with bodies"; do
  args=${case%%:*}
  name=${case#*:}
  valgrind --tool=callgrind --callgrind-out-file="$OUT/cg" --toggle-collect='*counted_steps*' \
    "$BIN" --benchmark_filter="BM_CountedSteps/$args/" >"$OUT/log" 2>&1 || { cat "$OUT/log" >&2; exit 1; }
  ir=$(sed -n 's/^summary: *//p' "$OUT/cg" | awk '{print $1}')
  steps=$(sed -n 's/.*steps=\([0-9]*\).*/\1/p' "$OUT/log" | head -n 1)
  echo "$name: $((ir / steps)) instructions per step (over $steps steps)"
done
