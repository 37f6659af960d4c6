#!/bin/sh
# Builds every drop-file reader fuzz target and runs them side by side.
#   fuzz/run_all.sh [SECONDS] [BUILD_DIR]
# SECONDS per target (default 60); BUILD_DIR defaults to a folder under
# $TMPDIR (or /tmp). Findings land as crash-* files in
# BUILD_DIR/fuzz/findings/<target>/, logs next to them; the exit status is 1
# when any target found something.
set -eu

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-${TMPDIR:-/tmp}/tindrel-fuzz-build}

cmake -S "$here/.." -B "$build" -DTINDREL_FUZZ=ON -DTINDREL_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

status=0
pids=""
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  out="$build/fuzz/findings/$name"
  mkdir -p "$out/corpus"
  # The fixture files seed the corpus of the reader they were made for.
  case $name in
    fuzz_door_sys) seeds="door_sys_*" ;;
    fuzz_dorinfo_def) seeds="dorinfo1_def_*" ;;
    fuzz_chain_txt) seeds="chain_txt_*" ;;
    fuzz_pcboard_sys_v12) seeds="pcboard_sys_v12_*" ;;
    fuzz_pcboard_sys_v14) seeds="pcboard_sys_v14_*" ;;
    *) seeds="" ;;
  esac
  for seed in $(cd "$here/../tests/data" && ls $seeds 2>/dev/null); do
    cp "$here/../tests/data/$seed" "$out/corpus/"
  done
  (cd "$out" && "$target" -max_total_time="$seconds" -max_len=20000 -timeout=10 \
     -print_final_stats=1 corpus >log.txt 2>&1) &
  pids="$pids $!:$name"
done

for entry in $pids; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    echo "$name: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz/findings/$name/log.txt" | grep -o '[0-9]*$') runs)"
  else
    echo "$name: FOUND SOMETHING, see $build/fuzz/findings/$name/"
    status=1
  fi
done
exit $status
