#!/bin/sh
# Fuzz the zone storage for SECONDS (default 30): any bytes as a memory image
# go through the image check, and an image that passes runs a short sequence
# of zone operations and must pass the check again, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   tests/fuzz/run.sh [SECONDS]
#
# Builds with clang in $FUZZ_BUILD_DIR (default build-fuzz at the top of the
# tree). The corpus grows in that folder and is kept between runs; a failing
# input is written there as crash-* and the run exits 1.
set -eu

secs=${1:-30}
case $secs in
  ''|*[!0-9]*) echo "run.sh: SECONDS must be a whole number, not '$secs'" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$here/../../build-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "run.sh: clang++ is needed for the fuzz target; install it with: apt-get install clang" >&2
  exit 1
fi

mkdir -p "$build"
log=$build/build.log
if ! { CC=clang CXX=clang++ cmake -S "$here" -B "$build" && cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: building the fuzz target failed (full log: $log)" >&2
  exit 1
fi

corpus=$build/corpus
mkdir -p "$corpus"
"$build/make_seeds" "$corpus"

log=$build/fuzz.log
if "$build/fuzz_zones" -max_total_time="$secs" -max_len=8192 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/" "$corpus" >"$log" 2>&1; then
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_zones: ${runs:-?} inputs in ${secs} s, no faults"
else
  tail -n 60 "$log" >&2
  echo "run.sh: the fuzz target found a fault (full log: $log)" >&2
  exit 1
fi
