#!/usr/bin/env bash
# Sets everything up and runs the installer's main job on a fresh machine
# root: a silent install (--mode 2 --engine-type 1) of three fake components
# served by the local stand-in of the maker's services. Shows the exit code,
# the run's events and statuses, the installed files, the registry state, the
# uninstall entry, the command lines the setups got, the statuses the fake
# SDK process received, a second run that finds the platform installed, and
# the analytics events both runs delivered to the local collector.
# Exits 0 only when both runs exit 0 and the platform counts as installed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARS_TESTS=OFF >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}"

ROOT=${KELVARS_MACHINE_ROOT:-$(mktemp -d /tmp/kelvars-demo-XXXXXX)}
export KELVARS_MACHINE_ROOT="$ROOT"
# Writes under HKLM need an elevated installer: root, or this switch.
export KELVARS_ELEVATED=1
WORK=$(mktemp -d /tmp/kelvars-demo-work-XXXXXX)
echo "machine root: $ROOT"

fail() {
  echo "DEMO FAILED: $*" >&2
  exit 1
}

SERVICES_PID=""
SDK_PID=""
COLLECTOR_PID=""
cleanup() {
  mkdir -p "$ROOT/peers" && touch "$ROOT/peers/stop"
  [ -n "$SERVICES_PID" ] && kill "$SERVICES_PID" 2>/dev/null || true
  [ -n "$COLLECTOR_PID" ] && kill "$COLLECTOR_PID" 2>/dev/null || true
  [ -n "$SDK_PID" ] && wait "$SDK_PID" 2>/dev/null || true
}
trap cleanup EXIT

# The system tools the installer and the fake setups call.
mkdir -p "$ROOT/drives/c/Windows/System32"
cp build/tools/wmic/wmic build/tools/reg/reg "$ROOT/drives/c/Windows/System32/"
REG="$ROOT/drives/c/Windows/System32/reg"

# The three fake components and the scenario the services stand-in plays.
python3 tools/fake_components/make_fake_components.py "$WORK/components" \
  --store-exe build/tools/peers/DurarorEdava.exe >/dev/null || fail "cannot build the fake components"
python3 - "$WORK/components/components.json" "$WORK/components/scenario.json" <<'EOF'
import json, sys
manifest = json.load(open(sys.argv[1]))
scenario = {"version": "5.1.20.1001", "exp_id": "demo",
            "components": [{k: c[k] for k in ("name", "type", "file", "version")} for c in manifest]}
json.dump(scenario, open(sys.argv[2], "w"), indent=1)
EOF

python3 tools/services/kelvars_services.py --scenario "$WORK/components/scenario.json" --root "$ROOT" \
  --log "$WORK/requests.jsonl" --max-life 900 >"$WORK/services.out" 2>"$WORK/services.err" &
SERVICES_PID=$!
for _ in $(seq 1 100); do
  [ -s "$WORK/services.out" ] && break
  kill -0 "$SERVICES_PID" 2>/dev/null || fail "the services stand-in did not start: $(cat "$WORK/services.err")"
  sleep 0.1
done
[ -s "$WORK/services.out" ] || fail "the services stand-in did not report its port"
echo "services stand-in: $(cat "$WORK/services.out")"

# The analytics collector: the installer's events arrive here through the
# analytics client.
build/tools/collector/kelvars-collector --private-key build/collector_key/private.pem \
  --events "$WORK/events.jsonl" --port-file "$WORK/collector.port" --lifetime 900 >/dev/null 2>&1 &
COLLECTOR_PID=$!
for _ in $(seq 1 100); do
  [ -s "$WORK/collector.port" ] && break
  sleep 0.1
done
[ -s "$WORK/collector.port" ] || fail "the analytics collector did not start"
printf 'report.kelvars.example:8081 127.0.0.1:%s\n' "$(cat "$WORK/collector.port")" >>"$ROOT/network/map.txt"
echo "analytics collector: 127.0.0.1:$(cat "$WORK/collector.port")"

# The platform's SDK process, recording what the installer tells it.
build/tools/peers/kelvars_fake_sdk >/dev/null 2>&1 &
SDK_PID=$!

echo
echo "==== first run: RuzivivEzodidori.exe --mode 2 --engine-type 1 ===="
set +e
./build/boot/RuzivivEzodidori.exe --mode 2 --engine-type 1
rc=$?
set -e
echo "exit code: $rc"
LOG=$(find "$ROOT/drives/c" -name 'varorud_idarova.log' | head -n 1)
echo "---- engine steps and events ----"
grep -E "\]: (Notify[A-Za-z]+|request compinfo|start download|download success|start install|extract file|execute setup|install success|install comps|set (pre|post) registery|BadExit|report event: installer_|[a-z ]+ fail)" "$LOG" \
  | sed -E 's/^\[[^]]*\] \[[^]]*\]//' || true
echo "---- statuses received by the SDK process (message 80001) ----"
python3 - "$ROOT/peers" <<'EOF'
import glob, json, sys
seen = []
for path in sorted(glob.glob(sys.argv[1] + "/20001.*.jsonl"))[:1]:
    for line in open(path):
        e = json.loads(line)
        if e.get("event") == "packet" and e["packet"].get("msg_id") == 80001:
            d = e["packet"]["data"]
            item = "%s %s" % (d["status"], d["percent"]) if d["status"] == "active" and d["percent"] else d["status"]
            if not seen or seen[-1] != item:
                seen.append(item)
print(" -> ".join(seen) if seen else "(none)")
EOF
echo "---- installed files ----"
INSTALL_DIR="$ROOT/drives/c/Program Files/Mirelta/Kelvars"
(cd "$ROOT/drives/c" && find "Program Files" -type f | sort) || true
echo "---- registry ----"
"$REG" query 'HKLM\SOFTWARE\Mirelta\Kelvars' /s || true
"$REG" query 'HKCU\SOFTWARE\Mirelta\Kelvars\Kelvars' || true
echo "---- uninstall entry and URL protocol ----"
"$REG" query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Kelvars' || true
"$REG" query 'HKCR\Kelvars' /s || true
echo "---- the setups' command lines ----"
cat "$ROOT/fake-components/setup.log" 2>/dev/null || echo "(no setup ran)"

[ "$rc" -eq 0 ] || fail "the install exited $rc; the log is $LOG"
[ -f "$INSTALL_DIR/Application/5.1.20.1001/DurarorEdava.exe" ] || fail "the store is not installed"

echo
echo "==== second run: the platform is installed ===="
set +e
./build/boot/RuzivivEzodidori.exe --mode 2 --engine-type 1
rc2=$?
set -e
echo "exit code: $rc2"
grep -E "platform installed|front end:|open store|state\": \"complete" "$LOG" | tail -n 4 | sed -E 's/^\[[^]]*\] \[[^]]*\]//' || true
[ "$rc2" -eq 0 ] || fail "the second run exited $rc2; the log is $LOG"

echo
echo "==== analytics events at the collector (both runs) ===="
python3 - "$WORK/events.jsonl" <<'EOF' || fail "the installer's events did not all reach the analytics collector"
import collections, json, sys
counts = collections.Counter()
bad = 0
try:
    for line in open(sys.argv[1]):
        e = json.loads(line)
        if "error" in e:
            bad += 1
        else:
            counts[e["event_code"]] += 1
except FileNotFoundError:
    pass
for code, n in sorted(counts.items()):
    print("%4d %s" % (n, code))
print("%d events, %d unreadable uploads" % (sum(counts.values()), bad))
sys.exit(0 if counts["installer_stage"] >= 4 and bad == 0 else 1)
EOF
echo
echo "demo: a complete silent install and a second run, both exit code 0"
