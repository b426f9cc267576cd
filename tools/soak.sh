#!/usr/bin/env bash
# tools/soak.sh HOURS [SEED]   plays the campaign in a loop under the address and undefined-behaviour sanitizers
# (build/asan), turn about headless and in a window on SDL's offscreen driver, from one save folder that
# carries over from run to run. Resident memory is sampled every minute. Fails on any sanitizer report, a run
# that does not exit 0, a save that is missing, damaged or has fewer stars than before, or memory that keeps
# growing (a run whose last sample is 1.5 times its ten-minute sample, or a run of a kind whose peak is 1.5
# times the first of that kind). Prints one line per run and a summary; the logs stay in build/soak/.
# PW_SOAK_OUT=dir puts them elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
HOURS=${1:-}
SEED=${2:-1}
[[ "$HOURS" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "usage: tools/soak.sh HOURS [SEED] (HOURS may be 0.25)" >&2; exit 2; }
[[ "$SEED" =~ ^[0-9]+$ ]] || { echo "soak.sh: SEED must be a whole number" >&2; exit 2; }

# PW_SOAK_BIN=path soaks a binary built elsewhere (it should be a sanitizer build) instead of building build/asan.
BIN=${PW_SOAK_BIN:-}
if [ -z "$BIN" ]; then
  [ -f build/asan/build.ninja ] || cmake --preset asan >/dev/null
  cmake --build build/asan -j "$(nproc 2>/dev/null || echo 2)" --target pathwarden >/dev/null
  BIN=build/asan/pathwarden
fi

OUT=${PW_SOAK_OUT:-build/soak}
rm -rf "$OUT"
mkdir -p "$OUT/save"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy
end=$(python3 -c "import time; print(int(time.time() + $HOURS * 3600))")
stars_of() {
  python3 - "$1" <<'PY'
import json, sys
try:
    m = json.load(open(sys.argv[1])).get("meta", {})
    s = m.get("stars", {})
    print(sum(int(v) for v in s.values() if isinstance(v, (int, float))))
except Exception as e:
    print("bad: %s" % e)
PY
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

runs=0 levels=0 last_stars=0 failed=0
first_rss="" last_rss=""
declare -A first_peak
while [ "$(date +%s)" -lt "$end" ] && [ $failed = 0 ]; do
  runs=$((runs + 1))
  if [ $((runs % 2)) = 1 ]; then mode=headless; else mode=window; fi
  log="$OUT/run$runs-$mode.log"
  # A windowed run draws every frame in real time on the software renderer: a shorter campaign keeps the turns
  # about as long as the headless ones.
  if [ $mode = headless ]; then secs=3600; else secs=1200; fi
  args=(--autotest=$secs --seed=$((SEED + runs)) --save-dir="$OUT/save")
  if [ $mode = headless ]; then
    SDL_VIDEODRIVER=offscreen "$BIN" --headless "${args[@]}" >"$log" 2>&1 &
  else
    SDL_VIDEODRIVER=offscreen "$BIN" "${args[@]}" >"$log" 2>&1 &
  fi
  pid=$!
  samples=()
  t0=$(date +%s)
  while kill -0 $pid 2>/dev/null; do
    r=$(rss $pid)
    [ "$r" != 0 ] && samples+=("$r")
    for _ in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 1; done
  done
  rc=0
  wait $pid || rc=$?
  peak=0
  for r in "${samples[@]}"; do [ "$r" -gt "$peak" ] && peak=$r; done
  [ -z "$first_rss" ] && [ ${#samples[@]} -gt 0 ] && first_rss=${samples[0]}
  [ ${#samples[@]} -gt 0 ] && last_rss=${samples[-1]}
  played=$(grep -c '^LEVEL ' "$log" || true)
  levels=$((levels + played))
  stars=$(stars_of "$OUT/save/save.json")
  why=""
  if grep -qE 'ERROR: AddressSanitizer|runtime error:|SUMMARY: (Address|Undefined)' "$log"; then why="sanitizer report"; fi
  [ -z "$why" ] && [ $rc != 0 ] && why="exit status $rc"
  [ -z "$why" ] && [[ "$stars" == bad* ]] && why="save damaged ($stars)"
  [ -z "$why" ] && [ "$stars" -lt "$last_stars" ] && why="stars fell from $last_stars to $stars"
  if [ -z "$why" ] && [ ${#samples[@]} -ge 12 ] && [ "${samples[-1]}" -gt $((samples[10] * 3 / 2)) ]; then
    why="memory grew within the run (${samples[10]} kB at ten minutes, ${samples[-1]} kB at the end)"
  fi
  if [ -z "${first_peak[$mode]:-}" ]; then
    first_peak[$mode]=$peak
  elif [ -z "$why" ] && [ "$peak" -gt $((first_peak[$mode] * 3 / 2)) ]; then
    why="memory grew from run to run (peak ${first_peak[$mode]} kB, now $peak kB)"
  fi
  echo "soak run $runs ($mode): $played levels, $(( $(date +%s) - t0 )) s, stars $stars, rss peak $peak kB${why:+ -- FAILED: $why}"
  [ -n "$why" ] && failed=1
  [[ "$stars" =~ ^[0-9]+$ ]] && last_stars=$stars
done
echo "soak: $runs runs, $levels levels played, rss ${first_rss:-?} kB at the start and ${last_rss:-?} kB at the end, $([ $failed = 0 ] && echo ok || echo FAILED)"
exit $failed
