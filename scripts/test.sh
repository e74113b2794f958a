#!/usr/bin/env bash
# Configures, builds and runs the tests.
#   bash scripts/test.sh [preset] [labels]
# preset: default (Release), asan (AddressSanitizer and UndefinedBehaviorSanitizer) or tsan
# (ThreadSanitizer). labels: optional "a|b|c" list of CTest labels; only the suites carrying one
# of them are built and run (every suite without it). ZM_UNITY=ON|OFF and ZM_PCH=ON|OFF override
# the preset's unity batches and precompiled headers (CI's default build turns both on; see
# cmake/ZmBuildSpeed.cmake); unset, the preset's own settings hold.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-time.sh
preset="${1:-default}"
labels="${2:-}"
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="${ZM_JOBS:-$(nproc)}"
targets=()
filter=()
options=()
[[ -z "${ZM_UNITY:-}" ]] || options+=("-DZM_UNITY=$ZM_UNITY")
[[ -z "${ZM_PCH:-}" ]] || options+=("-DZM_PCH=$ZM_PCH")
if [[ -n "$labels" ]]; then
  filter=(-L "^(${labels})\$")
  # Each label has a build target, tests_<label>, made of the suites carrying it.
  IFS='|' read -ra names <<<"$labels"
  targets=(--target)
  for l in "${names[@]}"; do targets+=("tests_$l"); done
fi
build() {
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
}
zm_step "$preset-build" build
# A suite's own output can run to megabytes of log lines, and a CI log keeps only its head and
# tail: after a failed run the failed assertions of each suite are printed once more, last.
failure_digest() {
  local dir=build
  [[ "$preset" == default ]] || dir="build-$preset"
  local log="$dir/Testing/Temporary/LastTest.log"
  [[ -f "$log" ]] || return 0
  echo "==== failed assertions (from $log) ===="
  grep -a -E -A6 '(: Failure$|^\[  FAILED  \]|ERROR: (Address|Thread|Undefined)Sanitizer|WARNING: ThreadSanitizer|runtime error:)' "$log" |
    grep -a -v -E '^(ZMDeskTop|<|$)' | head -n 200
}
run_tests() {
  ctest --preset "$preset" -j "$jobs" "${filter[@]}" || { local rc=$?; failure_digest; return $rc; }
}
zm_step "$preset-test" run_tests
