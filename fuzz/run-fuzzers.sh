#!/usr/bin/env bash
# Runs each libFuzzer target for SECONDS from its seeds in fuzz/corpus/NAME,
# then prints executions per second and in all for each. New inputs go to
# BUILD_DIR/fuzz-corpus/NAME, a crashing input to BUILD_DIR/fuzz-crashes/;
# the seeds stay as committed. Fails when any target finds a fault.
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS [NAME...]
set -euo pipefail
build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS [NAME...]}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS [NAME...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
names=("$@")
if ((${#names[@]} == 0)); then
  for dir in "$here"/corpus/*/; do names+=("$(basename "$dir")"); done
fi

mkdir -p "$build/fuzz-crashes"
summary=()
failed=0
for name in "${names[@]}"; do
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$build/fuzz-corpus/$name" "$(dirname "$log")"
  status=0
  # Leaks count as faults; one job, so the shared cores stay shared.
  "$build/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$build/fuzz-crashes/$name-" \
    "$build/fuzz-corpus/$name" "$here/corpus/$name" > "$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if ((status != 0)); then
    failed=1
    echo "fuzz_$name FAILED (exit $status); the end of $log:" >&2
    tail -40 "$log" >&2
  fi
  summary+=("$(printf '%-20s %10s exec/s %12s execs%s' "$name" "${rate:-?}" "${runs:-?}" \
    "$( ((status == 0)) || echo '  FAILED')")")
done
printf 'fuzzing, %s s each:\n' "$seconds"
printf '  %s\n' "${summary[@]}"
exit "$failed"
