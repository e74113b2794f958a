#!/usr/bin/env bash
# Configures, builds and runs the tests.
#   bash scripts/test.sh [preset] [labels]
# preset: default (Release), asan (AddressSanitizer and UndefinedBehaviorSanitizer) or tsan
# (ThreadSanitizer). labels: optional "a|b|c" list of CTest labels; only tests carrying one of
# them run (every test runs without it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/step-time.sh
preset="${1:-default}"
labels="${2:-}"
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="${ZM_JOBS:-$(nproc)}"
filter=()
if [[ -n "$labels" ]]; then
  filter=(-L "^(${labels})\$")
fi
build() {
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}
zm_step "$preset-build" build
zm_step "$preset-test" ctest --preset "$preset" -j "$jobs" "${filter[@]}"
