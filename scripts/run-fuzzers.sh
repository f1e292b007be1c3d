#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, one after the other, each on a fresh copy
# of its seed corpus (fuzz/corpus/<target>/), and prints how many inputs each ran.
# Fails when a target crashed, leaked, hung or met a sanitizer report; the input that did
# it is kept as build-fuzz/fuzz-run/<target>/crash-* (or leak-*, timeout-*, oom-*).
#
#   scripts/run-fuzzers.sh [SECONDS] [TARGET...]   (default 30 s each, every target)
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(line_framing field_reader command_dispatch ini_reader list_file script_engine automation_request)
bin=build-fuzz/bin
work=build-fuzz/fuzz-run

# Longer inputs where a longer input reaches more (lines past the receive ring's size),
# and the words of a language where the target has a dictionary (fuzz/<target>.dict).
options_of() {
  case "$1" in
    line_framing) echo "-max_len=8192" ;;
  esac
  [ -f "fuzz/$1.dict" ] && echo "-dict=fuzz/$1.dict"
}

failed=()
printf '%-18s %12s %10s\n' target runs 'runs/s'
for target in "${targets[@]}"; do
  run="$work/$target"
  rm -rf "$run"
  mkdir -p "$run/corpus"
  cp "fuzz/corpus/$target/"* "$run/corpus/"
  # shellcheck disable=SC2046
  "$bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$run/" $(options_of "$target") "$run/corpus" >"$run/log" 2>&1
  status=$?
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$run/log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$run/log")
  printf '%-18s %12s %10s\n' "$target" "${runs:-?}" "${rate:-?}"
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "---- $target failed (exit $status); the end of $run/log:"
    tail -n 60 "$run/log"
    echo "---- input kept: $(ls "$run"/crash-* "$run"/leak-* "$run"/timeout-* "$run"/oom-* 2>/dev/null | tr '\n' ' ')"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
