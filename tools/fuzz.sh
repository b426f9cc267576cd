#!/usr/bin/env bash
# tools/fuzz.sh [TARGET|all] [SECONDS]   builds the libFuzzer targets (clang 14, address and undefined-behaviour
#                                        sanitizers) and fuzzes each for SECONDS (default 60), growing a work
#                                        corpus under build/fuzz/corpus from the seeds in fuzz/corpus
# tools/fuzz.sh --smoke [RUNS]           CI: every target over its seed corpus plus RUNS mutations (default 2000),
#                                        fixed seed, no corpus written back
# Targets: catalogue level save remote_config options model ogg. A crash leaves its input in
# build/fuzz/artifacts/TARGET/ and the script fails; add the input as a regression case before fixing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/fuzz
ALL=(catalogue level save remote_config options model ogg)
declare -A MAXLEN=([catalogue]=65536 [level]=65536 [save]=65536 [remote_config]=16384 [options]=4096
                   [model]=65536 [ogg]=32768)

smoke=0
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  runs=${2:-2000}
  targets=("${ALL[@]}")
else
  want=${1:-all}
  secs=${2:-60}
  if [ "$want" = all ]; then targets=("${ALL[@]}"); else targets=("$want"); fi
  for t in "${targets[@]}"; do
    [[ " ${ALL[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target \"$t\" (${ALL[*]})" >&2; exit 2; }
  done
  [[ "$secs" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: seconds must be a whole number, not \"$secs\"" >&2; exit 2; }
fi

command -v clang++-14 >/dev/null || { echo "fuzz.sh: clang++-14 is missing (./run installs it)" >&2; exit 2; }
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_FUZZ=ON \
    -DPW_TESTS=OFF -DPW_BENCH=OFF >/dev/null
fi
JOBS=$(nproc 2>/dev/null || echo 2)
names=()
for t in "${targets[@]}"; do names+=("fuzz_$t"); done
if ! cmake --build "$BUILD" -j "$JOBS" --target "${names[@]}" >"$BUILD/last-build.log" 2>&1; then
  cat "$BUILD/last-build.log" >&2
  echo "fuzz.sh: the build failed" >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
failed=0
for t in "${targets[@]}"; do
  art="$BUILD/artifacts/$t"
  mkdir -p "$art"
  common=(-max_len="${MAXLEN[$t]}" -timeout=60 -rss_limit_mb=2560 -artifact_prefix="$art/" -print_final_stats=1)
  log="$BUILD/$t.log"
  if [ $smoke = 1 ]; then
    # A fresh scratch corpus each time: the seeds and the mutations are the same on every run.
    work=$(mktemp -d)
    "$BUILD/fuzz/fuzz_$t" "${common[@]}" -seed=1 -runs="$runs" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || failed=1
    rm -rf "$work"
  else
    work="$BUILD/corpus/$t"
    mkdir -p "$work"
    "$BUILD/fuzz/fuzz_$t" "${common[@]}" -max_total_time="$secs" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || failed=1
  fi
  stats=$(grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | tr '\n' ' ' || true)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  if grep -qE 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error:|SUMMARY: ' "$log"; then
    failed=1
    echo "fuzz $t: FAILED ($cov) -- see $log and $art/" >&2
    grep -E 'ERROR:|runtime error:|SUMMARY:|Test unit written' "$log" | head -5 >&2
  else
    echo "fuzz $t: ok  $cov  $stats"
  fi
done
exit $failed
