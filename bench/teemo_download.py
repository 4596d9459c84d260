#!/usr/bin/env python3
"""Opt-in benchmark of the segmented downloader against curl and aria2c.

    python3 bench/teemo_download.py [--size-mib 1024] [--rate 20000000]

Builds teemo_fetch (Release, KELVARS_BENCH=ON) unless BUILD_DIR already has
it, starts the local test server and downloads the same generated file with
teemo (1, 4, 8 connections), `curl -o` and `aria2c -x N -s N -k 1M` (Debian
package aria2), once unthrottled and once with a per-connection rate limit.
Prints wall time, CPU time, peak memory and the throughput ratio to aria2c at
the same connection count. Every download is checked against the server's
MD5. Not part of the test suite.

Peak memory is the child's ru_maxrss, which keeps the launching Python
process's size as a floor (about 25 MiB): values near that floor mean "at
most that much".
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "testserver"))
import testserver  # noqa: E402  (for the body generator)


def build():
    build_dir = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build-bench"))
    exe = os.path.join(build_dir, "bench", "teemo", "teemo_fetch")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKELVARS_BENCH=ON", "-DKELVARS_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "teemo_fetch", "-j4"], check=True,
                   stdout=subprocess.DEVNULL)
    return exe


def expected_md5(seed, size):
    h = hashlib.md5()
    for piece in testserver.gen_bytes(seed, 0, size):
        h.update(piece)
    return h.hexdigest()


def file_md5(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                return h.hexdigest()
            h.update(b)


def run(cmd, env):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    return proc.returncode, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size-mib", type=int, default=1024)
    ap.add_argument("--rate", type=int, default=20_000_000, help="throttled case: bytes/s per connection")
    args = ap.parse_args()
    exe = build()
    size = args.size_mib << 20
    seed = 77
    work = tempfile.mkdtemp(prefix="teemo-bench-")
    env = dict(os.environ, KELVARS_MACHINE_ROOT=os.path.join(work, "machine"))
    server = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "testserver", "testserver.py"), "serve",
                               "--max-life", "3600"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    ports = json.loads(server.stdout.readline())
    md5 = expected_md5(seed, size)
    aria2 = shutil.which("aria2c")
    rows = []
    try:
        for label, query in (("unthrottled", ""), ("throttled", "&rate=%d" % args.rate)):
            url = "http://127.0.0.1:%d/file/%d?seed=%d%s" % (ports["http"], size, seed, query)
            results = {}
            tools = []
            for n in (1, 4, 8):
                tools.append(("teemo x%d" % n, n, [exe, url, os.path.join(work, "t.bin"), str(n)], "t.bin"))
            tools.append(("curl -o", 1, ["curl", "-s", "-o", os.path.join(work, "c.bin"), url], "c.bin"))
            if aria2:
                for n in (1, 4, 8):
                    tools.append(("aria2c x%d" % n, n,
                                  [aria2, "-q", "-x", str(n), "-s", str(n), "-k", "1M", "--allow-overwrite=true",
                                   "--auto-file-renaming=false", "-d", work, "-o", "a.bin", url], "a.bin"))
            for name, n, cmd, out in tools:
                path = os.path.join(work, out)
                if os.path.exists(path):
                    os.remove(path)
                code, wall, cpu, rss, err = run(cmd, env)
                ok = code == 0 and os.path.exists(path) and file_md5(path) == md5
                results[name] = (n, wall)
                rows.append((label, name, wall, cpu, rss, ok, err.strip()[:60]))
                if os.path.exists(path):
                    os.remove(path)
            for i, row in enumerate(rows):
                if row[0] != label or row[1].startswith("aria2c"):
                    continue
                n = results[row[1]][0]
                peer = results.get("aria2c x%d" % n)
                ratio = "%.2f" % (peer[1] / row[2]) if peer and row[5] else "-"
                rows[i] = row + (ratio,)
    finally:
        server.stdin.close()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print("%-12s %-12s %9s %9s %10s %5s %8s" % ("case", "tool", "wall s", "cpu s", "peak MiB", "ok", "vs aria"))
    for row in rows:
        ratio = row[7] if len(row) > 7 else ""
        print("%-12s %-12s %9.2f %9.2f %10.1f %5s %8s %s" % (row[0], row[1], row[2], row[3], row[4],
                                                        "yes" if row[5] else "NO", ratio, row[6]))


if __name__ == "__main__":
    main()
