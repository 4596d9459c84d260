#!/usr/bin/env bash
# Installs what is missing, checks the layering (and that the check catches
# planted offences), that every C++ source is in the project's style, and that the checkout builds as a sub-project, builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer, and runs the whole test suite: each test
# binary once the way that finds its faults, never twice where the second
# run could find nothing the first did not.
#
#  - Each test in a process of its own (ctest): every binary but the UI
#    library's (ui_*). Tests that start programs, servers and peers, kill
#    them or wait on them run side by side and each from a new process.
#  - Every binary whole and shuffled in one process (run-whole.sh): every
#    test must also pass after any other in the same process. The UI
#    library's binaries run this way only: their tests work inside the
#    process alone, where a whole shuffled run covers what a run of each
#    test alone would, and the start of each of their processes costs more
#    than most of their tests. Left out: binaries of one test, and those
#    whose tests drive the program under test in child processes (the
#    start-up scenarios, the whole installs silent and clicked through, their
#    analytics record, the feedback path, the kill tests, the analytics
#    soak), where nothing of a test stays in the test's own process for the
#    next test to meet.
#
# Prints the time of the build, of each run and of the whole.
set -euo pipefail
cd "$(dirname "$0")/.."
all_start=$SECONDS

bash scripts/setup-deps.sh
bash scripts/check-layering.sh
bash scripts/check-layering-selftest.sh
bash scripts/check-format.sh
JOBS=${JOBS:-$(nproc)} bash scripts/check-subproject.sh

BUILD=${KELVARS_TEST_BUILD:-build-asan}
JOBS=${JOBS:-$(nproc)}
build_start=$SECONDS
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARS_SANITIZE=ON -DKELVARS_TESTS=ON
cmake --build "$BUILD" -j "$JOBS"
build_time=$((SECONDS - build_start))

# Many tests spend most of their time waiting (for a program they started,
# a server's time-out, a retry pause), so twice as many run as there are
# cores (TEST_JOBS).
TEST_JOBS=${TEST_JOBS:-$((2 * JOBS))}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest_start=$SECONDS
(cd "$BUILD" && ctest --output-on-failure -j "$TEST_JOBS" --timeout 600 --label-exclude '^ui_')
ctest_time=$((SECONDS - ctest_start))
whole_start=$SECONDS
JOBS=$TEST_JOBS KELVARS_WHOLE_SKIP_SINGLE=1 \
  KELVARS_WHOLE_SKIP="install_e2e_test install_kill_test teemo_kill_test pellix_e2e_test boot_scenario_test window_e2e_test install_events_test feedback_e2e_test" \
  bash scripts/run-whole.sh "$BUILD"
whole_time=$((SECONDS - whole_start))

echo "test.sh: build ${build_time}s ($JOBS jobs), ctest ${ctest_time}s, whole runs ${whole_time}s" \
  "($TEST_JOBS at a time), all $((SECONDS - all_start))s"
