#!/usr/bin/env python3
"""Opt-in benchmark of the segmented downloader against curl and aria2c.

    python3 bench/teemo_download.py [--size-mib 1024] [--rate 20000000] [--repeat 3] [--cases unthrottled,throttled] [--work DIR]

Builds teemo_fetch and bench_file_server (Release, KELVARS_BENCH=ON) in
BUILD_DIR (default build-bench), writes the generated test file into the work
folder (default a folder in /dev/shm, so that disk write-back does not blur
the numbers), serves it with bench_file_server (sendfile, so the server is
never the slowest part) and downloads it with teemo (1, 4, 8 connections),
`curl -o` and `aria2c -x N -s N -k 1M` (Debian package aria2), once
unthrottled and once with a per-connection rate limit; "teemo xN even" rows
cut the file into a multiple of N even slices instead of the default 10 MiB
ones. Each download runs --repeat times in turn; the table shows the median
wall time with that run's CPU time, the highest peak memory of all runs, and
the throughput ratio to aria2c at the same connection count and to the
fastest peer (curl or aria2c) at that count.
Every download is checked against the file's MD5. Not part of the test suite.

Wall time, CPU time and peak memory (ru_maxrss) come from bench_measure, a
small launcher, so that the peak is the tool's own.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "testserver"))
import testserver  # noqa: E402  (for the body generator)


def build(existing=None):
    if existing:
        # A build that has the three programs already (KELVARS_BENCH=ON).
        return [os.path.join(existing, "bench", "teemo", name)
                for name in ("teemo_fetch", "bench_file_server", "bench_measure")]
    build_dir = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build-bench"))
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKELVARS_BENCH=ON", "-DKELVARS_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "teemo_fetch", "bench_file_server", "bench_measure",
                    "-j3"], check=True, stdout=subprocess.DEVNULL)
    return [os.path.join(build_dir, "bench", "teemo", name)
            for name in ("teemo_fetch", "bench_file_server", "bench_measure")]


def write_source(path, seed, size):
    """Writes the generated file and returns its MD5."""
    h = hashlib.md5()
    with open(path, "wb") as f:
        for piece in testserver.gen_bytes(seed, 0, size):
            h.update(piece)
            f.write(piece)
    return h.hexdigest()


def file_md5(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        while True:
            b = f.read(1 << 20)
            if not b:
                return h.hexdigest()
            h.update(b)


def run(measure, cmd, env):
    """Runs cmd under bench_measure: exit code, wall s, CPU s, peak MiB, stderr."""
    proc = subprocess.run([measure] + cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = proc.stderr.decode(errors="replace").strip().splitlines()
    cost = json.loads(lines[-1])
    return cost["exit"], cost["wall"], cost["cpu"], cost["peak_kib"] / 1024.0, " ".join(lines[:-1])


def default_work():
    return "/dev/shm" if os.access("/dev/shm", os.W_OK) else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size-mib", type=int, default=1024)
    ap.add_argument("--rate", type=int, default=20_000_000, help="throttled case: bytes/s per connection")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--cases", default="unthrottled,throttled", help="which of the two cases to run")
    ap.add_argument("--work", default=default_work(), help="folder for the served file and the downloads (a disk "
                    "folder shows how the tools fare when writes wait for the disk)")
    ap.add_argument("--build", help="use the programs of this build instead of building them")
    args = ap.parse_args()
    fetch, file_server, measure = build(args.build)
    loads = []
    size = args.size_mib << 20
    work = tempfile.mkdtemp(prefix="teemo-bench-", dir=args.work)
    env = dict(os.environ, KELVARS_MACHINE_ROOT=os.path.join(work, "machine"))
    source = os.path.join(work, "source.bin")
    md5 = write_source(source, 77, size)
    server = subprocess.Popen([file_server, source], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = json.loads(server.stdout.readline())["http"]
    aria2 = shutil.which("aria2c")
    rows = []
    try:
        for label, query in (("unthrottled", ""), ("throttled", "?rate=%d" % args.rate)):
            if label not in args.cases.split(","):
                continue
            url = "http://127.0.0.1:%d/file%s" % (port, query)
            tools = []
            for n in (1, 4, 8):
                tools.append(("teemo x%d" % n, n, [fetch, url, os.path.join(work, "t.bin"), str(n)], "t.bin"))
            # The default slices are 10 MiB, so in the last round some
            # connections may have nothing left to fetch; "even" cuts the file
            # into a multiple of n slices of at most 10 MiB instead.
            for n in (4, 8):
                slices = n * -(-size // (n * (10 << 20)))
                tools.append(("teemo x%d even" % n, n,
                              [fetch, url, os.path.join(work, "t.bin"), str(n), str(slices)], "t.bin"))
            tools.append(("curl -o", 1, ["curl", "-s", "-o", os.path.join(work, "c.bin"), url], "c.bin"))
            if aria2:
                for n in (1, 4, 8):
                    tools.append(("aria2c x%d" % n, n,
                                  [aria2, "-q", "-x", str(n), "-s", str(n), "-k", "1M", "--allow-overwrite=true",
                                   "--auto-file-renaming=false", "-d", work, "-o", "a.bin", url], "a.bin"))
            runs = {name: [] for name, _, _, _ in tools}
            for _ in range(args.repeat):
                for name, n, cmd, out in tools:
                    path = os.path.join(work, out)
                    if os.path.exists(path):
                        os.remove(path)
                    code, wall, cpu, rss, err = run(measure, cmd, env)
                    loads.append(os.getloadavg()[0])
                    ok = code == 0 and os.path.exists(path) and file_md5(path) == md5
                    runs[name].append((wall, cpu, rss, ok, err.strip()[:60]))
                    if os.path.exists(path):
                        os.remove(path)
            median = {}
            for name, n, _, _ in tools:
                r = sorted(runs[name])[len(runs[name]) // 2]
                median[name] = (n, r[0], r[1], max(x[2] for x in runs[name]), all(x[3] for x in runs[name]), r[4])
            for name, (n, wall, cpu, rss, ok, err) in median.items():
                aria = median.get("aria2c x%d" % n)
                peers = [v[1] for k, v in median.items() if not k.startswith("teemo") and v[0] == n and v[4]]
                vs_aria = "%.2f" % (aria[1] / wall) if aria and aria[4] and ok and name.startswith("teemo") else ""
                vs_best = "%.2f" % (min(peers) / wall) if peers and ok and name.startswith("teemo") else ""
                rows.append((label, name, wall, cpu, rss, ok, vs_aria, vs_best, err))
    finally:
        server.stdin.close()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print("%d MiB, median of %d runs, the tools in turn; ratios are throughput (peer time / teemo time); load "
          "average %.1f (%.1f-%.1f)" % (args.size_mib, args.repeat, sorted(loads)[len(loads) // 2], min(loads),
                                        max(loads)))
    print("%-12s %-14s %9s %9s %10s %5s %8s %8s" % ("case", "tool", "wall s", "cpu s", "peak MiB", "ok",
                                                   "vs aria", "vs best"))
    for label, name, wall, cpu, rss, ok, vs_aria, vs_best, err in rows:
        print("%-12s %-14s %9.2f %9.2f %10.1f %5s %8s %8s %s" % (label, name, wall, cpu, rss, "yes" if ok else "NO",
                                                              vs_aria, vs_best, err))


if __name__ == "__main__":
    main()
