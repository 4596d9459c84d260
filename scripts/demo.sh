#!/usr/bin/env bash
# Sets everything up and runs the installer's main job on a fresh machine
# root: a silent install (--mode 2 --engine-type 1) of three fake components
# served by the local stand-in of the maker's services. Shows the exit code
# and how long the install took, the run's events and statuses, the installed
# files, the registry state, the uninstall entry, the command lines the setups
# got, the statuses the fake SDK process received, a second run that finds the
# platform installed, the analytics events both runs delivered to the local
# collector, and where the machine root, the work folder and the installer's
# log are left (under TMPDIR, default /tmp) with the command that removes
# them. Exits 0 only when both runs exit 0 and the platform counts as
# installed. JOBS=<n> limits the build's jobs; KELVARS_MACHINE_ROOT=<dir>
# uses that machine root instead of a new one.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "DEMO FAILED: $*" >&2
  exit 1
}

# Nanoseconds of the clock, and the seconds since such a reading with one
# decimal.
now_ns() { date +%s%N; }
seconds_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

bash scripts/setup-deps.sh
JOBS=${JOBS:-$(nproc)}
BUILD_LOG=build/demo-build.log
echo "==== building the installer, its tools and the local stand-ins (build/, RelWithDebInfo, $JOBS jobs) ===="
echo "the build tools' output goes to $BUILD_LOG"
build_start=$(now_ns)
mkdir -p build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARS_TESTS=OFF >"$BUILD_LOG" 2>&1 ||
  { tail -n 30 "$BUILD_LOG" >&2; fail "configuring the build failed; see $BUILD_LOG"; }
cmake --build build -j "$JOBS" >>"$BUILD_LOG" 2>&1 &
build_pid=$!
# Where the build is, at most every 20 s and only when it moved on.
last=$(now_ns)
shown=""
while kill -0 "$build_pid" 2>/dev/null; do
  sleep 1
  if [ $(($(now_ns) - last)) -ge 20000000000 ]; then
    last=$(now_ns)
    step=$(grep -oE '^\[[0-9]+/[0-9]+\]' "$BUILD_LOG" | tail -n 1 || true)
    if [ -n "$step" ] && [ "$step" != "$shown" ]; then
      echo "  building: step ${step//[\[\]]/}"
      shown=$step
    fi
  fi
done
wait "$build_pid" || { tail -n 30 "$BUILD_LOG" >&2; fail "the build failed; see $BUILD_LOG"; }
echo "build done in $(seconds_since "$build_start") s"

TMP_BASE=${TMPDIR:-/tmp}
if [ -n "${KELVARS_MACHINE_ROOT:-}" ]; then
  ROOT=$KELVARS_MACHINE_ROOT
  ROOT_IS_OURS=0
else
  ROOT=$(mktemp -d "$TMP_BASE/kelvars-demo-XXXXXX")
  ROOT_IS_OURS=1
fi
export KELVARS_MACHINE_ROOT="$ROOT"
# Writes under HKLM need an elevated installer: root, or this switch.
export KELVARS_ELEVATED=1
WORK=$(mktemp -d "$TMP_BASE/kelvars-demo-work-XXXXXX")
LOG=""
echo
echo "machine root: $ROOT"
echo "work folder:  $WORK (the fake components, the services' request log, the analytics events)"

SERVICES_PID=""
SDK_PID=""
COLLECTOR_PID=""
# Where everything is left, and how to remove it.
leftovers() {
  echo
  echo "==== left on this machine ===="
  echo "machine root: $ROOT ($(du -sh "$ROOT" 2>/dev/null | cut -f1)): the emulated machine with the installed platform"
  echo "work folder:  $WORK ($(du -sh "$WORK" 2>/dev/null | cut -f1))"
  if [ -n "$LOG" ]; then echo "installer's log: $LOG"; fi
  if [ "$ROOT_IS_OURS" -eq 1 ]; then
    echo "remove both:  rm -rf '$ROOT' '$WORK'"
  else
    echo "remove the work folder: rm -rf '$WORK' (the machine root is the one KELVARS_MACHINE_ROOT names)"
  fi
}
cleanup() {
  mkdir -p "$ROOT/peers" && touch "$ROOT/peers/stop"
  [ -n "$SERVICES_PID" ] && kill "$SERVICES_PID" 2>/dev/null || true
  [ -n "$COLLECTOR_PID" ] && kill "$COLLECTOR_PID" 2>/dev/null || true
  [ -n "$SDK_PID" ] && wait "$SDK_PID" 2>/dev/null || true
  leftovers
}
trap cleanup EXIT

# The system tools the installer and the fake setups call.
mkdir -p "$ROOT/drives/c/Windows/System32"
cp build/tools/wmic/wmic build/tools/reg/reg "$ROOT/drives/c/Windows/System32/"
REG="$ROOT/drives/c/Windows/System32/reg"

# The three fake components and the scenario the services stand-in plays.
python3 tools/fake_components/make_fake_components.py "$WORK/components" \
  --store-exe build/tools/peers/DurarorEdava.exe >/dev/null || fail "cannot build the fake components"
# The store's archive is served at a sixth of its size per second and
# connection, so that its download shows some progress; the others at full
# speed.
python3 - "$WORK/components/components.json" "$WORK/components/scenario.json" <<'EOF'
import json, sys
manifest = json.load(open(sys.argv[1]))
components = []
for c in manifest:
    item = {k: c[k] for k in ("name", "type", "file", "version")}
    if c["name"] == "store":
        item["url"] = "https://dl.kelvars.example/components/%s?rate=%d" % (c["file"], max(1, c["size"] // 6))
    components.append(item)
json.dump({"version": "5.1.20.1001", "exp_id": "demo", "components": components}, open(sys.argv[2], "w"), indent=1)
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
install_start=$(now_ns)
set +e
./build/boot/RuzivivEzodidori.exe --mode 2 --engine-type 1
rc=$?
set -e
echo "exit code: $rc (the install took $(seconds_since "$install_start") s)"
LOG=$(find "$ROOT/drives/c" -name 'varorud_idarova.log' | head -n 1)
echo "installer's log: $LOG"
inside=${LOG#"$ROOT/drives/c"}
echo "  (inside the machine: C:${inside//\//\\})"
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
            item = d["status"]
            if d["status"] == "active" and d["percent"]:
                item = "active %d%%" % int(float(d["percent"]) + 0.5)
            if not seen or seen[-1] != item:
                seen.append(item)
print(" -> ".join(seen) if seen else "(none)")
EOF
echo "---- installed files ----"
INSTALL_DIR="$ROOT/drives/c/Program Files/Mirelta/Kelvars"
(cd "$ROOT/drives/c" && find "Program Files" -type f | sort) || true
echo "---- registry ----"
"$REG" query 'HKLM\SOFTWARE\Mirelta\Kelvars' /s || true
echo "(InstallSource: the install parameters as JSON text; \"null\": this program has no parameter block"
echo " stamped on it and got no --from-source, so every parameter has its default)"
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
second_start=$(now_ns)
./build/boot/RuzivivEzodidori.exe --mode 2 --engine-type 1
rc2=$?
set -e
echo "exit code: $rc2 (the run took $(seconds_since "$second_start") s)"
grep -E "platform installed|front end:|open store|state\": \"complete" "$LOG" | tail -n 4 | sed -E 's/^\[[^]]*\] \[[^]]*\]//' || true
[ "$rc2" -eq 0 ] || fail "the second run exited $rc2; the log is $LOG"

echo
echo "==== analytics events at the collector (both runs) ===="
python3 - "$WORK/events.jsonl" <<'EOF' || fail "the installer's events did not all reach the analytics collector"
import collections, json, sys
# The install-flow events of each run (one session id per process), in the
# order the analytics client numbered them, with their own keys and the
# install's common keys as the collector decoded them; the other events
# (requests, environment) counted.
FLOW = {"installer_stage", "installer_update", "installer_request_start", "installer_download_start",
        "installer_download_complete", "installer_install_start", "installer_install_complete",
        "engine_install", "engine_installed", "engine_install_failed", "installer_launch_store",
        "common_action", "dt_error"}
OWN = ["state", "begin", "type", "duration", "update_step", "result", "error_code", "msg", "protocol"]
COMMON = ["appid", "apptype", "channel_id", "build_id", "installer_version", "new_install", "exp_id",
          "sdk_product", "engine_type", "brand_code"]
runs = collections.defaultdict(list)
others = collections.Counter()
bad = 0
seen = set()
try:
    for line in open(sys.argv[1]):
        e = json.loads(line)
        if "error" in e:
            bad += 1
            continue
        p = e["params"]
        if p.get("log_id") in seen:
            continue
        seen.add(p.get("log_id"))
        if e["event_code"] in FLOW:
            runs[p.get("session_id", "")].append(e)
        else:
            others[e["event_code"]] += 1
except FileNotFoundError:
    pass
stages = 0
for n, run in enumerate(sorted(runs.values(), key=lambda r: min(int(e["params"]["event_time"]) for e in r)), 1):
    run.sort(key=lambda e: int(e["params"]["seq"]))
    p = run[0]["params"]
    print("run %d (session %s), common keys: %s" % (n, p["session_id"],
          " ".join("%s=%s" % (k, p.get(k, "(absent)")) for k in COMMON)))
    for e in run:
        p = e["params"]
        stages += e["event_code"] == "installer_stage"
        own = " ".join("%s=%s" % (k, p[k]) for k in OWN if k in p)
        print("  %-28s %s" % (e["event_code"], own))
for code, count in sorted(others.items()):
    print("%4d %s" % (count, code))
print("%d events, %d unreadable uploads" % (sum(len(r) for r in runs.values()) + sum(others.values()), bad))
sys.exit(0 if stages >= 4 and bad == 0 else 1)
EOF
echo
echo "demo: a complete silent install and a second run, both exit code 0"
