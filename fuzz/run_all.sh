#!/bin/sh
# Builds every fuzz target and runs them, at most JOBS (default 8) at once.
#   fuzz/run_all.sh [SECONDS] [BUILD_DIR]
# SECONDS per target (default 60); BUILD_DIR defaults to a folder under
# $TMPDIR (or /tmp). Each target starts from its folder fuzz/corpus/<parser>/
# (and the reader's fixtures in tests/data). Findings land as crash-* files
# in BUILD_DIR/fuzz/findings/<target>/, logs next to them; a finding that is
# mended goes into fuzz/corpus/<parser>/, where `make test` replays it. The
# exit status is 1 when any target found something.
set -eu

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-${TMPDIR:-/tmp}/tindrel-fuzz-build}
jobs=${JOBS:-8}

cmake -S "$here/.." -B "$build" -DTINDREL_FUZZ=ON -DTINDREL_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

report() {
  name=$1
  log="$build/fuzz/findings/$name/log.txt"
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$2" = 0 ]; then
    echo "$name: clean (${runs:-?} runs)"
  else
    echo "$name: FOUND SOMETHING after ${runs:-?} runs, see $build/fuzz/findings/$name/"
    status=1
  fi
}

status=0
running=""
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  out="$build/fuzz/findings/$name"
  mkdir -p "$out/corpus"
  parser=${name#fuzz_}
  if [ -d "$here/corpus/$parser" ]; then cp "$here/corpus/$parser"/* "$out/corpus/" 2>/dev/null || true; fi
  # A reader's fixtures are named after its parser (door_sys_52_lines_crlf.txt
  # for fuzz_door_sys), as fuzz/replay.cmake finds them; a CR LF one seeds
  # its LF copy too, as the replay runs it.
  for seed in $(cd "$here/../tests/data" && ls "${parser}"_* 2>/dev/null); do
    cp "$here/../tests/data/$seed" "$out/corpus/"
    if grep -q "$(printf '\r')" "$here/../tests/data/$seed"; then
      tr -d '\r' <"$here/../tests/data/$seed" >"$out/corpus/lf_$seed"
    fi
  done
  (cd "$out" && "$target" -max_total_time="$seconds" -max_len=20000 -timeout=10 \
     -print_final_stats=1 corpus >log.txt 2>&1) &
  running="$running $!:$name"
  # The oldest run is waited for once JOBS run side by side.
  set -- $running
  if [ $# -ge "$jobs" ]; then
    first=$1
    shift
    running="$*"
    if wait "${first%%:*}"; then report "${first#*:}" 0; else report "${first#*:}" 1; fi
  fi
done

for entry in $running; do
  if wait "${entry%%:*}"; then report "${entry#*:}" 0; else report "${entry#*:}" 1; fi
done
exit $status
