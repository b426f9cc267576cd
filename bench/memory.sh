#!/bin/bash
# Resident memory of a battle run: the peak (VmHWM) and, a second before the end, VmRSS with the mappings that
# hold the most (heap, anonymous, each library and file), from /proc/<pid>/smaps.
# Usage: bench/memory.sh [build dir, default build/rel] [seconds, default 90] [extra game options...]
#   windowed by default (SDL offscreen, the real GL driver); pass --headless among the options for a run without
#   a window. Level 8, autopilot, seed 3 and 1280x720 unless the options say otherwise. Run from the source tree.
#   PW_QUALITY=high picks the high tier; MEM_TOP=N lists N mappings (default 14).
set -eu
BUILD=${1:-build/rel}
SECS=${2:-90}
shift $(($# > 2 ? 2 : $#))
BIN="$BUILD/pathwarden"
[ -x "$BIN" ] || { echo "no $BIN: build the pathwarden target first" >&2; exit 2; }
case "$SECS" in '' | *[!0-9]*) echo "seconds must be a whole number, got '$SECS'" >&2; exit 2 ;; esac
[ "$SECS" -ge 3 ] || { echo "seconds must be at least 3" >&2; exit 2; }
TOP=${MEM_TOP:-14}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
ARGS=("$@")
opt_given() {
  local o
  for o in "${ARGS[@]+"${ARGS[@]}"}"; do case "$o" in "$1" | "$1="*) return 0 ;; esac; done
  return 1
}
opt_given --level || ARGS+=(--level=8)
opt_given --seed || ARGS+=(--seed=3)
opt_given --autotest || ARGS+=(--autotest)
if ! opt_given --headless; then
  opt_given --capture-size || ARGS+=(--capture-size=1280x720)
fi
SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  "$BIN" "${ARGS[@]}" --quit-after="$SECS" --data-dir=. --save-dir="$OUT/save" >"$OUT/log" 2>&1 &
PID=$!
# Every second until it ends: the latest smaps and status (the game's clock runs slower than the wall's on a busy
# machine, so its end is not known in advance), and a line every 10 s of how the resident set grows.
TIMELINE=""
t=0
while kill -0 $PID 2>/dev/null; do
  sleep 1
  t=$((t + 1))
  # Both read whole, or the last good pair stays (the process may end while they are read).
  cp /proc/$PID/smaps "$OUT/smaps.new" 2>/dev/null && cp /proc/$PID/status "$OUT/status.new" 2>/dev/null &&
    [ -s "$OUT/smaps.new" ] && grep -q '^VmHWM' "$OUT/status.new" &&
    mv "$OUT/smaps.new" "$OUT/smaps" && mv "$OUT/status.new" "$OUT/status" || true
  [ $((t % 10)) -eq 0 ] && TIMELINE+="$(awk -v t=$t '$1 == "VmRSS:" {printf " %ds:%.0f", t, $2 / 1024}' "$OUT/status")"
done
wait $PID || { echo "the game failed:" >&2; tail -n 20 "$OUT/log" >&2; exit 1; }
[ -s "$OUT/status" ] || { echo "the game ended before it could be measured" >&2; tail -n 20 "$OUT/log" >&2; exit 1; }
kb() { awk -v k="$1" '$1 == k":" {print $2}' "$2"; }
HWM=$(kb VmHWM "$OUT/status")
echo "options: ${ARGS[*]} --quit-after=$SECS"
printf 'peak resident (VmHWM): %6.1f MB\n' "$(echo "$HWM / 1024" | bc -l)"
printf 'resident near the end (VmRSS): %6.1f MB (anonymous %.1f, files %.1f)\n' \
  "$(echo "$(kb VmRSS "$OUT/status") / 1024" | bc -l)" "$(echo "$(kb RssAnon "$OUT/status") / 1024" | bc -l)" \
  "$(echo "$(kb RssFile "$OUT/status") / 1024" | bc -l)"
echo "resident over wall time (MB):$TIMELINE"
# Sum Rss by mapping name; nameless mappings are anonymous memory (glibc arenas, the driver's, thread stacks).
awk '
  /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; for (i = 7; i <= NF; i++) name = name " " $i; next }
  /^Rss:/ { rss[name] += $2; if ($2 > 0) n[name]++ }
  END { for (k in rss) if (rss[k] > 0) printf "%9.1f MB  %3d  %s\n", rss[k] / 1024, n[k], k }
' "$OUT/smaps" | sort -rn | head -n "$TOP" | { echo "   resident  maps  mapping"; cat; }
