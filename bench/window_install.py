#!/usr/bin/env python3
"""The installer window against the silent install, side by side.

    python3 bench/window_install.py [--mb 50] [--build build] [--rounds 3]

On fresh machine roots and the local services stand-in (the components of
bench/install_pipeline.py), in the same run:
  first frame  exec of RuzivivEzodidori.exe (windows on the remote headless
               back end) to the first image the main window presents, as
               the driver at the other end of the socket sees it
  windowed     the install clicked through that window (consent, install),
               exec to exit, with the CPU time of the process
  silent       --mode 2 --engine-type 1, the same components, exec to exit
Prints the medians, the windowed/silent ratios of wall and CPU time, and the
window's extra CPU per second of install. Targets: first frame within
0.3 s, the windowed install within 1.05x the silent one. Needs the demo's
build (scripts/demo.sh builds it, RelWithDebInfo).
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import install_pipeline as pipeline  # noqa: E402

sys.path.insert(0, os.path.join(pipeline.SRC, "scripts"))
from screenshots import Driver  # noqa: E402


def cpu_of(pid):
    """Waits for the child; its exit code and CPU seconds (itself and the
    children it waited for)."""
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime


def windowed(program, env, work):
    sock_path = os.path.join(work, "gui.sock")
    if os.path.exists(sock_path):
        os.unlink(sock_path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(sock_path)
    server.listen(1)
    env = dict(env, KELVARS_GUI="headless:" + sock_path)
    start = time.monotonic()
    proc = subprocess.Popen([program, "--engine-type", "1"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    server.settimeout(60)
    conn, _ = server.accept()
    d = Driver(conn)
    first_frame = None
    hwnd = None
    while first_frame is None:
        for entry in d.ask("windows"):
            w_hwnd, visible, _l, _t, _r, _b, name, presented = entry.split(" ")
            if name == "varorud_idarova" and visible == "1" and int(presented) > 0:
                first_frame = time.monotonic() - start
                hwnd = w_hwnd
    d.click(hwnd, "authorize_option")
    d.click(hwnd, "install_btn")
    code, cpu = cpu_of(proc.pid)
    proc.returncode = code
    wall = time.monotonic() - start
    server.close()
    if code != 0:
        sys.exit("the windowed install failed with %d" % code)
    return first_frame, wall, cpu


def silent(program, env):
    start = time.monotonic()
    proc = subprocess.Popen([program, "--mode", "2", "--engine-type", "1"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    code, cpu = cpu_of(proc.pid)
    proc.returncode = code
    if code != 0:
        sys.exit("the silent install failed with %d" % code)
    return time.monotonic() - start, cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=int, default=50)
    ap.add_argument("--build", default=os.path.join(pipeline.SRC, "build"))
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "boot/RuzivivEzodidori.exe")
    work = tempfile.mkdtemp(prefix="kelvars-window-bench-")
    try:
        comps = os.path.join(work, "components")
        subprocess.run([sys.executable, os.path.join(pipeline.SRC, "tools/fake_components/make_fake_components.py"),
                        comps, "--store-exe", os.path.join(build, "tools/peers/DurarorEdava.exe"), "--pad-mb",
                        str(args.mb)], check=True, stdout=subprocess.DEVNULL)
        manifest = json.load(open(os.path.join(comps, "components.json")))
        scenario = os.path.join(comps, "scenario.json")
        json.dump({"version": "5.1.20.1001", "components": [
            {k: c[k] for k in ("name", "type", "file", "version")} for c in manifest]}, open(scenario, "w"))
        frames, win_wall, win_cpu, sil_wall, sil_cpu = [], [], [], [], []
        for r in range(args.rounds):
            for mode in ("windowed", "silent"):
                root = os.path.join(work, "%s-%d" % (mode, r))
                env, _ = pipeline.machine(root, build)
                services, _ = pipeline.start_services(scenario, root, os.path.join(work, "services-%s-%d" % (mode, r)))
                try:
                    if mode == "windowed":
                        frame, wall, cpu = windowed(program, env, work)
                        frames.append(frame)
                        win_wall.append(wall)
                        win_cpu.append(cpu)
                    else:
                        wall, cpu = silent(program, env)
                        sil_wall.append(wall)
                        sil_cpu.append(cpu)
                finally:
                    services.kill()
                    services.wait()
        m = statistics.median
        print("%d components of %d MiB each, %d rounds (medians)" % (len(manifest), args.mb, args.rounds))
        print("first frame of the main window: %.3f s (target 0.3 s)" % m(frames))
        print("%-9s %8s %8s" % ("", "wall s", "cpu s"))
        print("%-9s %8.2f %8.2f" % ("windowed", m(win_wall), m(win_cpu)))
        print("%-9s %8.2f %8.2f" % ("silent", m(sil_wall), m(sil_cpu)))
        print("ratio (windowed / silent): wall %.3fx (target 1.05x), cpu %.3fx" %
              (m(win_wall) / m(sil_wall), m(win_cpu) / max(m(sil_cpu), 1e-9)))
        print("the window's extra CPU: %.1f ms per second of install" %
              (1000.0 * (m(win_cpu) - m(sil_cpu)) / max(m(win_wall), 1e-9)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
