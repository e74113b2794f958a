# Sourced by .ci/run and scripts/test.sh. zm_step <name> <command...> runs the command; when
# ZM_CI_STEP_TIMES names a file, it appends "<name> <wall seconds> <cpu seconds>" to it, the CPU
# time being user+sys of every process the command waited for (scripts/ci-budget.sh reads it).
zm_step() {
  local name="$1"
  shift
  if [ -z "${ZM_CI_STEP_TIMES:-}" ]; then
    "$@"
    return
  fi
  local scratch="${ZM_CI_STEP_TIMES}.cpu" t0 t1 c0 c1 rc=0
  # `times` runs in this shell (a command substitution would report the subshell's children).
  times >"$scratch"
  c0=$(_zm_children_cpu "$scratch")
  t0=$(date +%s.%N)
  "$@" || rc=$?
  t1=$(date +%s.%N)
  times >"$scratch"
  c1=$(_zm_children_cpu "$scratch")
  rm -f "$scratch"
  awk -v n="$name" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v rc="$rc" \
    'BEGIN { printf "%s %.1f %.1f %d\n", n, t1 - t0, c1 - c0, rc }' >>"$ZM_CI_STEP_TIMES"
  return $rc
}

# The second line of `times` holds the children's user and system time, as "1m2.345s 0m0.678s".
_zm_children_cpu() {
  awk 'NR == 2 {
    s = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
    printf "%.3f", s
  }' "$1"
}
