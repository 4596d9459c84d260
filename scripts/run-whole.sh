#!/usr/bin/env bash
# Runs every test binary of a build whole: all its tests in one process,
# shuffled, so state one test leaves behind in the process shows up as a
# failure of another. ctest runs each test in a process of its own and
# cannot see that.
#
#   bash scripts/run-whole.sh [build folder, default build-asan]
#
# KELVARS_WHOLE_REPEAT sets --gtest_repeat (default 1); JOBS binaries run at
# a time (default: the number of cores); KELVARS_WHOLE_ONLY (names separated
# by spaces) runs only those binaries, each of which must be there;
# KELVARS_WHOLE_SKIP (names) and KELVARS_WHOLE_SKIP_SINGLE=1 (binaries of one
# test) leave binaries out. The binaries are
# the ones ctest knows, run with the same wrapper ctest uses (the X11 smoke
# test under scripts/with-xvfb.sh). Prints the time of each binary, the
# output of a binary that failed, and fails when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-asan}" && pwd)
repeat=${KELVARS_WHOLE_REPEAT:-1}

# Binaries that cannot run whole, each with the reason in a comment
# (none at present: every binary's tests start from a new process's state),
# then those KELVARS_WHOLE_SKIP names (separated by spaces).
excluded=()
read -r -a skipped <<<"${KELVARS_WHOLE_SKIP:-}"
excluded+=("${skipped[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One line per binary, tab-separated: ctest's working folder, then the
# command ctest runs up to and with the binary (the per-test filter left out).
# With KELVARS_WHOLE_SKIP_SINGLE=1, binaries of one test are left out: their
# whole run is the run ctest makes.
# The binaries whose tests took longest in ctest's last run come first, so
# that a long one does not start last.
mapfile -t commands < <(cd "$build" && ctest --show-only=json-v1 | python3 -c '
import json, os, sys
costs = {}
try:
    with open("Testing/Temporary/CTestCostData.txt") as f:
        for row in f:
            parts = row.split()
            if len(parts) == 3:
                costs[parts[0]] = float(parts[2])
except (OSError, ValueError):
    pass
seen = {}
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    binary = next((i for i, a in enumerate(command) if a.startswith("--gtest")), len(command))
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    line = "\t".join([props.get("WORKING_DIRECTORY", ".")] + command[:binary])
    if binary:
        count, cost = seen.get(line, (0, 0.0))
        seen[line] = (count + 1, cost + costs.get(test.get("name", ""), 0.0))
skip_single = os.environ.get("KELVARS_WHOLE_SKIP_SINGLE") == "1"
lines = [line for line, (count, _) in seen.items() if count > 1 or not skip_single]
lines.sort(key=lambda line: -seen[line][1])
print("\n".join(lines))
')
if [ "${#commands[@]}" -eq 0 ] || [ -z "${commands[0]}" ]; then
  echo "run-whole: ctest lists no test binaries in $build" >&2
  exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
jobs=${JOBS:-$(nproc)}
start_all=$SECONDS

# Runs one binary whole; its output goes to <logs>/<n>.log, its time and
# status to <logs>/<n>.result.
run_one() {
  local n=$1 line=$2 dir name start status=0
  local -a command
  IFS=$'\t' read -r -a command <<<"$line"
  dir=${command[0]}
  command=("${command[@]:1}")
  name=$(basename "${command[-1]}")
  start=$SECONDS
  (cd "$dir" &&
    timeout --kill-after=10 1800 "${command[@]}" --gtest_shuffle --gtest_repeat="$repeat" --gtest_brief=1) \
    >"$logs/$n.log" 2>&1 || status=$?
  echo "$name $((SECONDS - start)) $status" >"$logs/$n.result"
}

if [ -n "${KELVARS_WHOLE_ONLY:-}" ]; then
  for wanted in $KELVARS_WHOLE_ONLY; do
    if ! printf '%s\n' "${commands[@]}" | grep -q "/$wanted\$"; then
      echo "run-whole: ctest lists no binary $wanted in $build" >&2
      exit 1
    fi
  done
fi

# Up to $jobs binaries at a time (ctest runs its tests as widely).
n=0
ran=0
for line in "${commands[@]}"; do
  n=$((n + 1))
  IFS=$'\t' read -r -a parts <<<"$line"
  name=$(basename "${parts[-1]}")
  skip=0
  for e in "${excluded[@]}"; do [ "$e" = "$name" ] && skip=1; done
  if [ -n "${KELVARS_WHOLE_ONLY:-}" ] && [[ " $KELVARS_WHOLE_ONLY " != *" $name "* ]]; then
    continue
  fi
  if [ "$skip" = 1 ]; then
    echo "run-whole: $name left out"
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  ran=$((ran + 1))
  run_one "$n" "$line" &
done
wait

failed=()
for result in "$logs"/*.result; do
  read -r name seconds status <"$result"
  if [ "$status" = 0 ]; then
    echo "run-whole: $name ${seconds}s"
  else
    cat "${result%.result}.log"
    echo "run-whole: $name ${seconds}s FAILED ($status)"
    failed+=("$name")
  fi
done
echo "run-whole: $ran binaries in $((SECONDS - start_all))s, $jobs at a time"
if [ "$(ls "$logs"/*.result 2>/dev/null | wc -l)" -ne "$ran" ]; then
  echo "run-whole: a binary gave no result" >&2
  exit 1
fi
if [ "${#failed[@]}" -gt 0 ]; then
  echo "run-whole: failed: ${failed[*]}" >&2
  exit 1
fi
