#!/usr/bin/env python3
"""Whole-install benchmark: the installer against the same work done by hand.

    python3 bench/install_pipeline.py [--mb 50] [--build build]

Builds three fake components of about --mb MiB each (half compressible text,
half random bytes), serves them from the local services stand-in and, in the
same run, on two fresh machine roots:
  installer  RuzivivEzodidori.exe --mode 2 --engine-type 1 (update request,
             segmented download, MD5, unpack through the codec library, the
             setups, the registry steps)
  by hand    aria2c -x8 of the three archives, md5sum, 7z x of each, then
             the three Setup.exe one by one
Prints wall time, CPU time (user + system of the process tree) and peak
memory (largest single process) of both, and the installer's ratio. Target:
the installer within 1.2x of the hand-run pipeline's wall time. Needs the
demo's build (scripts/demo.sh builds it) and the Debian aria2 and p7zip-full.
"""
import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

SRC = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def measured(commands, env):
    """Runs the commands one after another in a child of its own (so that
    the peak memory is this phase's); wall s, cpu s, peak KiB."""
    read_end, write_end = os.pipe()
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
    return wall, cpu, peak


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=int, default=50)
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

        # The installer, on a machine of its own.
        root_a = os.path.join(work, "installer")
        env_a, _ = machine(root_a, build)
        services_a, _ = start_services(scenario, root_a, os.path.join(work, "services-a.out"))
        try:
            installer = measured([[os.path.join(build, "boot/RuzivivEzodidori.exe"), "--mode", "2",
                                   "--engine-type", "1"]], env_a)
        finally:
            services_a.kill()

        # The same work by hand, on another machine.
        root_b = os.path.join(work, "by-hand")
        env_b, reg = machine(root_b, build)
        services_b, port = start_services(scenario, root_b, os.path.join(work, "services-b.out"))
        try:
            subprocess.run([reg, "add", "HKLM\\SOFTWARE\\Mirelta\\Kelvars", "/v", "InstallPath", "/d",
                            "C:\\Program Files\\Mirelta\\Kelvars", "/f"], env=env_b, check=True,
                           stdout=subprocess.DEVNULL)
            dl = os.path.join(work, "dl")
            urls = ["https://127.0.0.1:%d/components/%s" % (port, c["file"]) for c in manifest]
            steps = [["aria2c", "-Z", "-x8", "-s8", "-q", "--check-certificate=false", "-d", dl] + urls,
                     ["md5sum"] + [os.path.join(dl, c["file"]) for c in manifest]]
            for c in manifest:
                out = os.path.join(work, "unpacked", c["name"])
                steps.append(["7z", "x", "-y", "-bd", "-o" + out, os.path.join(dl, c["file"])])
                steps.append([os.path.join(out, "Setup.exe"), "--install", "1", "--no-create-desktop-link", "1",
                              "--no-create-start-menu-link", "1"])
            by_hand = measured(steps, env_b)
        finally:
            services_b.kill()

        print("%d components of %d MiB each" % (len(manifest), args.mb))
        print("%-10s %10s %10s %12s" % ("", "wall s", "cpu s", "peak MiB"))
        for name, (wall, cpu, peak) in (("installer", installer), ("by hand", by_hand)):
            print("%-10s %10.2f %10.2f %12.1f" % (name, wall, cpu, peak / 1024.0))
        print("ratio (installer / by hand): wall %.2fx, cpu %.2fx" % (installer[0] / by_hand[0],
                                                                    installer[1] / max(by_hand[1], 1e-9)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
