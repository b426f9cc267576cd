#!/bin/sh
# Instructions per frame of building the battle scene's draw lists (the renderer's walk of the tree and its
# batching, without the driver), counted by callgrind: repeatable on a busy machine, unlike wall time.
# Usage: bench/submit_instructions.sh [build dir, default build/rel]; run from the source tree.
set -eu
BUILD=${1:-build/rel}
BIN="$BUILD/bench/bench_render"
[ -x "$BIN" ] || { echo "no $BIN: build the bench_render target first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=dummy \
  valgrind --tool=callgrind --callgrind-out-file="$OUT/cg" --toggle-collect='*Renderer::Impl::gather*' \
  --toggle-collect='*Renderer::Impl::batch*' \
  "$BIN" --benchmark_filter='BM_CountedSubmission' >"$OUT/log" 2>&1 || { cat "$OUT/log" >&2; exit 1; }
ir=$(sed -n 's/^summary: *//p' "$OUT/cg" | awk '{print $1}')
frames=$(sed -n 's/.*frames=\([0-9]*\).*/\1/p' "$OUT/log" | head -n 1)
echo "building the draw lists: $((ir / frames)) instructions per frame (over $frames frames)"
