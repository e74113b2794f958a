#!/usr/bin/env bash
# Configures, builds and runs the tests.
#   bash scripts/test.sh [preset] [labels]
# preset: default (Release), asan (AddressSanitizer and UndefinedBehaviorSanitizer) or tsan
# (ThreadSanitizer). labels: optional "a|b|c" list of CTest labels; only the suites carrying one
# of them are built and run (every suite without it). ZM_UNITY_LIBS=ON compiles the module
# libraries in unity batches (CI's default build does; see cmake/ZmBuildSpeed.cmake).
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
if [[ -n "$labels" ]]; then
  filter=(-L "^(${labels})\$")
  # Each label has a build target, tests_<label>, made of the suites carrying it.
  IFS='|' read -ra names <<<"$labels"
  targets=(--target)
  for l in "${names[@]}"; do targets+=("tests_$l"); done
fi
build() {
  cmake --preset "$preset" -DZM_UNITY_LIBS="${ZM_UNITY_LIBS:-OFF}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "${targets[@]}"
}
zm_step "$preset-build" build
zm_step "$preset-test" ctest --preset "$preset" -j "$jobs" "${filter[@]}"
