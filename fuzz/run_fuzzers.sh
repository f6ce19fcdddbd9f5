#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, and fails when one
# finds a crash. Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#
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
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(question_reader halloffame savegame input_decoder terminal_writer)
  # The phones' messages, when the phone server is built in.
  [ -x "$build/fuzz/fuzz_phone_message" ] && targets+=(phone_message)
fi

# The largest input each target is worth trying: a few records of its file.
max_len() {
  case $1 in
    halloffame) echo 8192 ;;
    savegame) echo 24000 ;;
    question_reader) echo 16384 ;;
    terminal_writer) echo 4096 ;;
    *) echo 512 ;;
  esac
}

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  "$build/fuzz/fuzz_$t" "$build/corpus/$t" "$root/fuzz/corpus/$t" \
    "$root/fuzz/regressions/$t" \
    -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=2048 \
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
