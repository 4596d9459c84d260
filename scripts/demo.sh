#!/usr/bin/env bash
# Sets everything up and runs the installer's main job on a fresh machine
# root: a silent install against the local stand-in services. Prints the
# exit code and the installer's log.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARS_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

ROOT=${KELVARS_MACHINE_ROOT:-$(mktemp -d /tmp/kelvars-demo-XXXXXX)}
export KELVARS_MACHINE_ROOT="$ROOT"
echo "machine root: $ROOT"

set +e
./build/boot/RuzivivEzodidori.exe --mode 2
rc=$?
set -e
echo "exit code: $rc"
echo "---- installer log ----"
find "$ROOT/drives/c" -name 'varorud_idarova.log' -exec cat {} \;
