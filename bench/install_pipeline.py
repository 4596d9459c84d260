#!/usr/bin/env python3
"""Whole-install benchmark: the installer against the same work done by hand.

    python3 bench/install_pipeline.py [--mb 50] [--pairs 5] [--build build]

Builds three fake components of about --mb MiB each (half compressible text,
half random bytes) and serves them from the local services stand-in (the installer's analytics
events go to the local collector, as in the demo). Each
round runs, on fresh machine roots:
  installer   RuzivivEzodidori.exe --mode 2 --engine-type 1 (update request,
              segmented download of one archive after the other, MD5,
              unpack through the codec library, the setups, the registry
              steps)
  by hand     the same order by hand: for each archive one aria2c -x8, then
              md5sum of it; then 7z x of each and its Setup.exe
  all at once aria2c -Z -x8 of the three archives together, md5sum, 7z x and
              the setups (a second, labelled column: the installer fetches
              one archive after another, as it is meant to)
The order alternates from round to round (A B C, C B A, ...), so that
neither side always runs first on a warmer or quieter machine. Prints each
round with the load average, then the medians of wall time, CPU time (user +
system of the process tree) and peak memory (largest single process), the
installer's ratios to the hand pipeline with and without the 0.5 s wait of
the main version's write (a wait the installer must make), and the stage
times the installer's own log gives (median over the rounds). Target: the
installer within 1.2x of the one-file-at-a-time hand pipeline. Needs a
build of the program and its tools (scripts/demo.sh builds one in build/)
and the Debian aria2 and p7zip-full.
"""
import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The fixed pause of the main version's write, which the hand pipeline
# has no counterpart of.
VERSION_WAIT_S = 0.5

# Marks of the installer's log, in the order they appear; a stage is the
# time from one mark (or the process start) to the next.
LOG_MARKS = [
    ("program load", r"log start"),
    ("start-up", r"\[startup\] done"),
    ("update request", r"request compinfo success"),
    ("downloads + MD5", r": download success$"),
    ("unpack + setups", r"install comps success"),
    ("registry, version", r"set post registery success"),
    ("to the shut-down", r"\[shutdown\] 1/7"),
    ("IPC shut-down", r"\[shutdown\] 3/7"),
    ("rest of shut-down", r"log end"),
]


def measured(commands, env):
    """Runs the commands one after another in a child of its own (so that
    the peak memory is this phase's); start time, wall s, cpu s, peak KiB."""
    read_end, write_end = os.pipe()
    started_at = time.time()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        code = 0
        for cmd in commands:
            if subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
                code = 1
                break
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        os.write(write_end, json.dumps([usage.ru_utime + usage.ru_stime, usage.ru_maxrss]).encode())
        os._exit(code)
    os.close(write_end)
    data = b""
    while True:
        chunk = os.read(read_end, 4096)
        if not chunk:
            break
        data += chunk
    _, status = os.waitpid(pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit("a step failed: %s" % commands)
    cpu, peak = json.loads(data)
    return started_at, wall, cpu, peak


def start_services(scenario, root, log):
    out = open(log, "w")
    proc = subprocess.Popen([sys.executable, os.path.join(SRC, "tools/services/kelvars_services.py"), "--scenario",
                             scenario, "--root", root, "--max-life", "1800"], stdout=out, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.getsize(log) > 0:
            return proc, json.loads(open(log).readline())["https"]
        time.sleep(0.05)
    proc.kill()
    sys.exit("the services stand-in did not start")


def machine(root, build):
    system32 = os.path.join(root, "drives", "c", "Windows", "System32")
    os.makedirs(system32, exist_ok=True)
    for tool in ("tools/wmic/wmic", "tools/reg/reg"):
        shutil.copy(os.path.join(build, tool), system32)
    env = dict(os.environ, KELVARS_MACHINE_ROOT=root, KELVARS_ELEVATED="1")
    return env, os.path.join(system32, "reg")


def installer_log(root):
    user = os.environ.get("USERNAME") or os.environ.get("USER") or "User"
    return os.path.join(root, "drives", "c", "Users", user, "AppData", "Local", "Temp", "Mirelta", "Kelvars",
                        "varorud_idarova.log")


def log_stages(root, started_at, wall):
    """Seconds of each stage of LOG_MARKS from the installer's log, and the
    time from its last line to the process's end."""
    stamp = re.compile(r"^\[(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3})\]")
    year = time.localtime(started_at).tm_year
    marks = {}
    try:
        lines = open(installer_log(root), encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        return {}
    last = None
    for line in lines:
        m = stamp.match(line)
        if not m:
            continue
        mon, day, hh, mm, ss, ms = (int(x) for x in m.groups())
        t = time.mktime((year, mon, day, hh, mm, ss, 0, 0, -1)) + ms / 1000.0 - started_at
        last = t
        for name, pattern in LOG_MARKS:
            if name not in marks and re.search(pattern, line):
                marks[name] = t
    stages = {}
    previous = 0.0
    for name, _ in LOG_MARKS:
        if name in marks:
            stages[name] = marks[name] - previous
            previous = marks[name]
    if last is not None:
        stages["to the exit"] = wall - last
    return stages


def start_collector(work, tag, root, build):
    """The analytics collector the installer's events go to, mapped into the
    machine's network map as the demo does: without it every event's upload
    would ask the real resolver for the report host, and the exit would wait
    on those answers."""
    port_file = os.path.join(work, "collector-%s.port" % tag)
    proc = subprocess.Popen([os.path.join(build, "tools/collector/kelvars-collector"), "--private-key",
                             os.path.join(build, "collector_key/private.pem"), "--events",
                             os.path.join(work, "events-%s.jsonl" % tag), "--port-file", port_file, "--lifetime",
                             "600"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
            with open(os.path.join(root, "network", "map.txt"), "a") as out:
                out.write("report.kelvars.example:8081 127.0.0.1:%s\n" % open(port_file).read().strip())
            return proc
        time.sleep(0.05)
    proc.kill()
    sys.exit("the analytics collector did not start")


def run_installer(work, tag, scenario, build):
    root = os.path.join(work, "installer-" + tag)
    env, _ = machine(root, build)
    services, _ = start_services(scenario, root, os.path.join(work, "services-%s.out" % tag))
    collector = start_collector(work, tag, root, build)
    try:
        started_at, wall, cpu, peak = measured(
            [[os.path.join(build, "boot/RuzivivEzodidori.exe"), "--mode", "2", "--engine-type", "1"]], env)
    finally:
        for proc in (services, collector):
            proc.kill()
            proc.wait()
    stages = log_stages(root, started_at, wall)
    shutil.rmtree(root, ignore_errors=True)
    return (wall, cpu, peak), stages


def run_by_hand(work, tag, scenario, build, manifest, all_at_once):
    root = os.path.join(work, "by-hand-" + tag)
    env, reg = machine(root, build)
    services, port = start_services(scenario, root, os.path.join(work, "services-%s.out" % tag))
    try:
        subprocess.run([reg, "add", "HKLM\\SOFTWARE\\Mirelta\\Kelvars", "/v", "InstallPath", "/d",
                        "C:\\Program Files\\Mirelta\\Kelvars", "/f"], env=env, check=True, stdout=subprocess.DEVNULL)
        dl = os.path.join(root, "dl")
        urls = ["https://127.0.0.1:%d/components/%s" % (port, c["file"]) for c in manifest]
        files = [os.path.join(dl, c["file"]) for c in manifest]
        aria = ["aria2c", "-x8", "-s8", "-q", "--check-certificate=false", "-d", dl]
        if all_at_once:
            steps = [aria + ["-Z"] + urls, ["md5sum"] + files]
        else:
            steps = []
            for url, path in zip(urls, files):
                steps += [aria + [url], ["md5sum", path]]
        for c in manifest:
            out = os.path.join(root, "unpacked", c["name"])
            steps.append(["7z", "x", "-y", "-bd", "-o" + out, os.path.join(dl, c["file"])])
            steps.append([os.path.join(out, "Setup.exe"), "--install", "1", "--no-create-desktop-link", "1",
                          "--no-create-start-menu-link", "1"])
        _, wall, cpu, peak = measured(steps, env)
    finally:
        services.kill()
        services.wait()
    shutil.rmtree(root, ignore_errors=True)
    return wall, cpu, peak


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=int, default=50)
    ap.add_argument("--pairs", type=int, default=5, help="rounds, each running every side once")
    ap.add_argument("--build", default=os.path.join(SRC, "build"))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="kelvars-bench-")
    try:
        comps = os.path.join(work, "components")
        subprocess.run([sys.executable, os.path.join(SRC, "tools/fake_components/make_fake_components.py"), comps,
                        "--store-exe", os.path.join(build, "tools/peers/DurarorEdava.exe"), "--pad-mb",
                        str(args.mb)], check=True, stdout=subprocess.DEVNULL)
        manifest = json.load(open(os.path.join(comps, "components.json")))
        scenario = os.path.join(comps, "scenario.json")
        json.dump({"version": "5.1.20.1001", "components": [
            {k: c[k] for k in ("name", "type", "file", "version")} for c in manifest]}, open(scenario, "w"))

        sides = {
            "installer": lambda tag: run_installer(work, tag, scenario, build),
            "by hand": lambda tag: (run_by_hand(work, tag, scenario, build, manifest, False), None),
            "all at once": lambda tag: (run_by_hand(work, tag, scenario, build, manifest, True), None),
        }
        order = list(sides)
        results = {name: [] for name in order}
        stages = []
        loads = []
        print("%d components of %d MiB each; %d rounds, order alternating" % (len(manifest), args.mb, args.pairs))
        print("%-6s %-12s %8s %8s %9s %6s" % ("round", "side", "wall s", "cpu s", "peak MiB", "load"))
        for r in range(args.pairs):
            for name in (order if r % 2 == 0 else reversed(order)):
                figures, log = sides[name]("%d-%s" % (r, name.replace(" ", "-")))
                load = os.getloadavg()[0]
                loads.append(load)
                results[name].append(figures)
                if log:
                    stages.append(log)
                print("%-6d %-12s %8.2f %8.2f %9.1f %6.1f" % (r + 1, name, figures[0], figures[1], figures[2] / 1024.0,
                                                             load), flush=True)

        med = {name: tuple(statistics.median(x[i] for x in runs) for i in range(3)) for name, runs in results.items()}
        print()
        print("medians of %d rounds, load average %.1f (%.1f-%.1f)" % (args.pairs, statistics.median(loads),
                                                                      min(loads), max(loads)))
        print("%-12s %8s %8s %9s" % ("", "wall s", "cpu s", "peak MiB"))
        for name in order:
            wall, cpu, peak = med[name]
            print("%-12s %8.2f %8.2f %9.1f" % (name, wall, cpu, peak / 1024.0))
        # Ratios pair by pair (each installer run against the hand runs of
        # its round), then their median.
        for other in ("by hand", "all at once"):
            ratio = statistics.median(a[0] / b[0] for a, b in zip(results["installer"], results[other]))
            less_wait = statistics.median(
                (a[0] - VERSION_WAIT_S) / b[0] for a, b in zip(results["installer"], results[other]))
            print("installer / %-11s wall %.2fx, without the version write's %.1f s wait %.2fx (target <= 1.2x "
                  "against by hand)" % (other + ":", ratio, VERSION_WAIT_S, less_wait))
        if stages:
            print("installer stages from its log (median s):")
            for name in [n for n, _ in LOG_MARKS] + ["to the exit"]:
                values = [s[name] for s in stages if name in s]
                if values:
                    print("  %-18s %6.3f" % (name, statistics.median(values)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
