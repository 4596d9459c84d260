#!/usr/bin/env bash
# Sets everything up and runs the installer's main job on a fresh machine
# root: a silent install (--mode 2). Shows the exit code, the installer's
# log (start-up, the firewall rule added, the engine, every shut-down step,
# the rule removed), the machine's firewall rules after the run and the
# device id stored as "svid" in HKLM and HKCU.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARS_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

ROOT=${KELVARS_MACHINE_ROOT:-$(mktemp -d /tmp/kelvars-demo-XXXXXX)}
export KELVARS_MACHINE_ROOT="$ROOT"
echo "machine root: $ROOT"

# Our "wmic" stand-in goes where the installer looks for it: the machine's
# C:\Windows\System32.
mkdir -p "$ROOT/drives/c/Windows/System32"
cp build/tools/wmic/wmic "$ROOT/drives/c/Windows/System32/wmic"

set +e
./build/boot/RuzivivEzodidori.exe --mode 2
rc=$?
set -e
echo "exit code: $rc"
echo "---- installer log ----"
find "$ROOT/drives/c" -name 'varorud_idarova.log' -exec cat {} \;
echo "---- firewall rules after the run ----"
cat "$ROOT/firewall/rules.json" 2>/dev/null || echo "(none)"
echo
echo "---- svid ----"
./build/tools/reg/reg query 'HKLM\SOFTWARE\Mirelta\Kelvars\Env' /v svid || true
./build/tools/reg/reg query 'HKCU\SOFTWARE\Mirelta\Kelvars\Env' /v svid || true
