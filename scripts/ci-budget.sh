#!/usr/bin/env bash
# How long CI (.ci/run) takes on a clean clone: copies the checkout (tracked files and new ones
# not ignored, with their uncommitted changes) to a scratch folder, runs .ci/run there with the
# compiler cache off, pinned to the given number of cores, and prints the minutes of every step,
# of every preset and of the whole run.
#
#   bash scripts/ci-budget.sh [cores]        # 2 by default
#
# ZM_BUDGET_CPUS=4-5 pins to those cores instead of the first ones; ZM_BUDGET_DIR=<folder> puts
# the scratch copy there (the copy, its build folders and the log are removed at the end unless
# ZM_BUDGET_KEEP=1).
#
# On a machine that other work loads, wall times grow with the load. CPU minutes (user+sys of
# every process a step waited for) hardly do, so the table also gives, for each build step, its
# CPU minutes divided by the core count: the wall time it would take on idle cores. Steps that
# run tests or fuzz targets keep their measured wall time in that estimate.
set -euo pipefail
cd "$(dirname "$0")/.."
cores="${1:-2}"
if ! [[ "$cores" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [cores]" >&2
  exit 2
fi
cpus="${ZM_BUDGET_CPUS:-0-$((cores - 1))}"
if [ -n "${ZM_BUDGET_DIR:-}" ]; then
  scratch="$ZM_BUDGET_DIR"
  mkdir -p "$scratch"
  # A folder that was given is kept; only what this script puts in it goes.
  [ "${ZM_BUDGET_KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch/src" "$scratch/steps.txt" "$scratch/ci.log"' EXIT
else
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/zm-ci-budget.XXXXXX")"
  [ "${ZM_BUDGET_KEEP:-0}" = 1 ] || trap 'rm -rf "$scratch"' EXIT
fi
rm -rf "$scratch/src"
mkdir -p "$scratch/src"
git ls-files -z --cached --others --exclude-standard |
  xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
  tar --null -T - -cf - | tar -xf - -C "$scratch/src"

times_file="$scratch/steps.txt"
log="$scratch/ci.log"
: >"$times_file"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "ci-budget: .ci/run on cores $cpus of $(nproc --all), compiler cache off, in $scratch/src"
echo "ci-budget: load average before: $load_before"
rc=0
(
  cd "$scratch/src"
  export CCACHE_DISABLE=1 ZM_CI_STEP_TIMES="$times_file"
  unset ZM_JOBS ZM_BUILD_JOBS
  taskset -c "$cpus" bash .ci/run
) >"$log" 2>&1 || rc=$?
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "ci-budget: load average after: $load_after"

# steps.txt: "<step> <wall s> <cpu s> <exit status>", steps named <preset>-build, <preset>-test,
# fuzz-build, fuzz-run, setup.
awk -v cores="$cores" '
  function min(s) { return s / 60 }
  {
    step = $1; wall = $2; cpu = $3; status = $4
    preset = step; sub(/-[^-]*$/, "", preset)
    est = (step ~ /-build$/) ? cpu / cores : wall
    if (!(preset in seen)) { seen[preset] = 1; order[++n] = preset }
    pw[preset] += wall; pc[preset] += cpu; pe[preset] += est
    tw += wall; tc += cpu; te += est
    printf "  %-14s wall %6.1f min   cpu %6.1f min   on idle cores ~%6.1f min%s\n",
           step, min(wall), min(cpu), min(est), status ? "   FAILED" : ""
  }
  END {
    print ""
    for (i = 1; i <= n; i++) {
      p = order[i]
      printf "  %-14s wall %6.1f min   cpu %6.1f min   on idle cores ~%6.1f min\n", p, min(pw[p]), min(pc[p]), min(pe[p])
    }
    printf "  %-14s wall %6.1f min   cpu %6.1f min   on idle cores ~%6.1f min\n", ".ci/run", min(tw), min(tc), min(te)
  }' "$times_file"
if [ "$rc" -ne 0 ]; then
  echo "ci-budget: .ci/run failed (exit $rc); its last lines:"
  tail -n 40 "$log"
  [ "${ZM_BUDGET_KEEP:-0}" = 1 ] || echo "ci-budget: (set ZM_BUDGET_KEEP=1 to keep $log)"
fi
exit "$rc"
