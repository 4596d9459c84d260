#!/usr/bin/env bash
# Builds the test binaries whose code runs on several threads (the install
# engine, IPC, the downloader, analytics, named kernel objects, the whole
# installs) with ThreadSanitizer and runs each of them whole, shuffled, in
# one process, through scripts/run-whole.sh. Any report of the sanitizer
# (a data race, a lock-order inversion, a mutex misuse) fails the run.
#
#   bash scripts/test-tsan.sh [binary ...]      # default: all of them
#
# KELVARS_TSAN_BUILD names the build folder (default build-tsan); JOBS the
# build's and the runs' width (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${KELVARS_TSAN_BUILD:-build-tsan}
JOBS=${JOBS:-$(nproc)}
binaries=("$@")
if [ "${#binaries[@]}" -eq 0 ]; then
  binaries=(
    kernel_objects_test proc_mutex_test
    shm_channel_test ipc_packet_test ipc_stats_test ipc_process_test
    teemo_test teemo_start_fault_test teemo_kill_test
    pellix_client_test pellix_transport_test pellix_e2e_test pellix_log_test device_id_test
    install_engine_test engine_ipc_test engine_db_test engine_frontend_test engine_after_install_test
    engine_reinstall_test engine_notify_test
    install_e2e_test
  )
fi

start=$SECONDS
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARS_SANITIZE=thread -DKELVARS_TESTS=ON
cmake --build "$BUILD" -j "$JOBS" --target "${binaries[@]}"
echo "tsan: built in $((SECONDS - start))s"

# second_deadlock_stack: a lock-order report shows where both orders were
# taken. Each binary's own exit code stands; a report ends it with 66.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:exitcode=66}
KELVARS_WHOLE_ONLY="${binaries[*]}" bash scripts/run-whole.sh "$BUILD"
echo "tsan: ${#binaries[@]} binaries in $((SECONDS - start))s"
