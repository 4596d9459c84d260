#!/usr/bin/env bash
# Installs what is missing, checks the layering (and that the check catches
# planted offences) and that the checkout builds as a sub-project, builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer, runs the
# whole test suite once (each test in a process of its own), then every test
# binary whole and shuffled (every test has a machine root of its own and
# starts from a new process's state).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
bash scripts/check-layering.sh
bash scripts/check-layering-selftest.sh
JOBS=${JOBS:-$(nproc)} bash scripts/check-subproject.sh

BUILD=${KELVARS_TEST_BUILD:-build-asan}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARS_SANITIZE=ON -DKELVARS_TESTS=ON
cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600)
bash scripts/run-whole.sh "$BUILD"

