#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target over its seeds.
#
#   bash fuzz/run.sh                    # every target, 20000 runs each, at most 30 s each
#   bash fuzz/run.sh -j 2               # the same, two targets at a time (what CI does)
#   bash fuzz/run.sh -t 300             # every target for 300 seconds each
#   bash fuzz/run.sh -t 300 -j 2 fuzz_proxy_reply fuzz_vote_file
#
# -r N: N runs per target (stopping after 30 s for slow targets); -t S: S seconds per target
# instead; -j J: targets at once (1). Targets named after the options run alone. New inputs a
# run finds go to build-fuzz/corpus/<target> (kept between runs, never into the seeds
# folders); crashing inputs go to build-fuzz/artifacts/. Each target's last lines are in
# build-fuzz/logs/, the build's output in build-fuzz/logs/build.log. Exits non-zero when the
# build or any target fails; a target that outlives its time by a minute is stopped and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=20000
seconds=""
jobs=1
while getopts "r:t:j:" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;;
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

source scripts/step-time.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
out=build-fuzz
list="$out/fuzz/targets.txt"
mkdir -p "$out/corpus" "$out/artifacts" "$out/logs"
build_log="$out/logs/build.log"
fuzz_build() { cmake --preset fuzz && cmake --build --preset fuzz -j "${ZM_BUILD_JOBS:-$(nproc)}"; }
if ! zm_step fuzz-build fuzz_build >"$build_log" 2>&1; then
  tail -n 60 "$build_log"
  echo "fuzz: the fuzz build failed (whole output in $build_log)"
  exit 1
fi

# One target: its options from the list, a time bound in either mode.
run_one() {
  local name="$1" program="$2" seeds="$3" dict="$4" maxlen="$5"
  local corpus="$out/corpus/$name" log="$out/logs/$name.log"
  mkdir -p "$corpus"
  local args=(-max_len="$maxlen" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$out/artifacts/$name-")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local limit
  if [ -n "$seconds" ]; then
    limit="$seconds"
    args+=(-max_total_time="$limit")
  else
    limit=30
    args+=(-runs="$runs" -max_total_time="$limit")
  fi
  # libFuzzer checks its time between inputs; the outer bound catches a target stuck elsewhere.
  if ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1" \
     UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/fuzz/ubsan.supp" \
     timeout -k 10 $((limit + 60)) "$program" "${args[@]}" "$corpus" "$seeds" >"$log" 2>&1; then
    echo "fuzz: $name ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs," \
         "$(grep -o 'cov: [0-9]*' "$log" | tail -1))"
    return 0
  fi
  echo "fuzz: $name FAILED"
  tail -n 60 "$log"
  return 1
}

selected=()
while IFS='|' read -r name program seeds dict maxlen; do
  [ -z "$name" ] && continue
  if [ $# -gt 0 ]; then
    keep=0
    for want in "$@"; do [ "$want" = "$name" ] && keep=1; done
    [ $keep -eq 1 ] || continue
  fi
  selected+=("$name|$program|$seeds|$dict|$maxlen")
done <"$list"
if [ ${#selected[@]} -eq 0 ]; then
  echo "fuzz: no target selected"
  exit 1
fi

passed=0
failed=0
pids=()
names=()
wait_one() {
  local pid="${pids[0]}" name="${names[0]}"
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}
run_all() {
  local entry name program seeds dict maxlen
  for entry in "${selected[@]}"; do
    IFS='|' read -r name program seeds dict maxlen <<<"$entry"
    run_one "$name" "$program" "$seeds" "$dict" "$maxlen" &
    pids+=($!)
    names+=("$name")
    [ ${#pids[@]} -ge "$jobs" ] && wait_one
  done
  while [ ${#pids[@]} -gt 0 ]; do wait_one; done
}
zm_step fuzz-run run_all

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
