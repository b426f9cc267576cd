#!/usr/bin/env bash
# The late battle of level 8, windowed at 1280x720 with the autopilot, and its frame figures: the render summary
# (p50/p99/max of frame time, draw calls, CPU submission) over the late waves only.
#
#   bench/late_battle.sh [BUILD_DIR] [-- extra pathwarden options]
#
# Environment: FROM / TO (game seconds the summary covers; default 440 to 640, the last waves of level 8 with
# seed 3), SEED (3), LEVEL (8), SIZE (1280x720), QUIT (real seconds to play; the autopilot plays at double speed,
# default 325, about the end of level 8), CORES (e.g. "2-5": run under taskset on those cores), PW_QUALITY (low or
# high; default: the driver decides, the low tier on a software rasteriser). Prints the summary and the load.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/rel}"
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift
bin="$build/pathwarden"
[ -x "$bin" ] || { echo "late_battle.sh: no pathwarden in $build (build it first)" >&2; exit 2; }
save="$(mktemp -d /tmp/pw-late-XXXXXX)"
log="$save/run.log"
trap 'rm -rf "$save"' EXIT
run=("$bin" --level="${LEVEL:-8}" --autotest --capture-size="${SIZE:-1280x720}" --quit-after="${QUIT:-325}"
  --seed="${SEED:-3}" --data-dir="$here" --save-dir="$save" "$@")
[ -n "${CORES:-}" ] && run=(taskset -c "$CORES" "${run[@]}")
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
PW_RENDER_STATS="${PW_RENDER_STATS:-600}" PW_RENDER_STATS_FROM="${FROM:-440}" PW_RENDER_STATS_TO="${TO:-640}" \
  SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "${run[@]}" >"$log" 2>&1 || { tail -20 "$log" >&2; exit 1; }
grep -E "^LEVEL|quality" "$log" || true
grep -A7 "^render summary" "$log"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
