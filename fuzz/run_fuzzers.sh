#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, and fails when one
# finds a crash. Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#
# The targets are those the build made (BUILD_DIR/fuzz/targets.txt, written
# by fuzz/CMakeLists.txt: each target's name and its largest input).
# Each target starts from its seed corpus (fuzz/corpus/<target>, only read)
# and its regression cases, and keeps what it learns in
# BUILD_DIR/corpus/<target>. A crash leaves its input in
# BUILD_DIR/crashes/<target>/; once the fault is fixed, copy that file to
# fuzz/regressions/<target>/ so that ctest replays it from then on.
set -u
cd "$(dirname "$0")/.."
# Absolute paths: the targets work in a folder of their own.
build=$(realpath "$1")
root=$PWD
seconds=$2
shift 2
list=$build/fuzz/targets.txt
if [ ! -f "$list" ]; then
  echo "No fuzz targets in $build: configure it with -DSNM_FUZZ=ON and build the target fuzzers." >&2
  exit 1
fi
declare -A max_len
while read -r name len; do
  [ -n "$name" ] && max_len[$name]=$len
done <"$list"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  while read -r name _; do
    [ -n "$name" ] && targets+=("$name")
  done <"$list"
fi
for t in "${targets[@]}"; do
  if [ -z "${max_len[$t]+set}" ] || [ ! -x "$build/fuzz/fuzz_$t" ]; then
    echo "No fuzz target $t built in $build." >&2
    exit 1
  fi
done

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  "$build/fuzz/fuzz_$t" "$build/corpus/$t" "$root/fuzz/corpus/$t" \
    "$root/fuzz/regressions/$t" \
    -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" \
    >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$t.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/fuzz-$t.log" | tail -1)
  printf 'fuzz %-16s %-6s %10s runs  %8s/s  (%s s)\n' "$t" "$status" "${runs:-?}" "${rate:-?}" "$seconds"
  if [ "$status" = FAILED ]; then
    grep -E 'check failed|ERROR: |SUMMARY|Test unit written' "$build/fuzz-$t.log" | head -20
    echo "  full log: $build/fuzz-$t.log"
  fi
done
exit $failed
