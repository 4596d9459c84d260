#!/usr/bin/env python3
"""Builds the fake platform components of the tests and the demo.

    make_fake_components.py OUTDIR --store-exe PATH [--pad-mb N] [--omit-apk-ico]
                                   [--no-setup NAME] [--corrupt NAME]

Writes OUTDIR/<name>.7z for three components and OUTDIR/components.json, a
list of {name, type, version, file, size, md5} in install order:
    store       type 1: Setup.exe, ZeruzudEzererod.exe, Uninstall.exe,
                resources/icon/apk.ico, payload DurarorEdava.exe (the fake
                store of tools/peers, given as --store-exe: it records its
                argv and the packets it gets), Kelvars.exe, store_ui_dll.dll
    engine      type 2: Setup.exe and its payload
    subsystem   type 3: Setup.exe and its payload
Every Setup.exe is fake_setup.py. The archives are made with the 7z program
of p7zip (Unix modes kept, so the scripts stay executable).

--pad-mb N        adds N MiB to each component: half compressible text,
                  half random bytes (benchmarks)
--omit-apk-ico    the store archive lacks resources/icon/apk.ico
--no-setup NAME   that component's archive has no Setup.exe
--corrupt NAME    that archive is damaged after packing; its md5 is the
                  damaged file's (a download passes, the unpack fails)
"""
import argparse
import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
COMPONENTS = [("store", 1, "5.1.20.1001"), ("engine", 2, "2.4.0.17"), ("subsystem", 3, "11.0.3.8")]


def write(path, data, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
    if executable:
        os.chmod(path, 0o755)


def script(source):
    with open(os.path.join(HERE, source), "rb") as f:
        return f.read()


def stub(name):
    return "#!/bin/sh\n# fake %s\nexit 0\n" % name


def pad(path, mb, seed):
    if mb <= 0:
        return
    half = mb * (1 << 20) // 2
    line = ("component %s line of compressible text 0123456789\n" % seed).encode()
    with open(path, "wb") as f:
        f.write((line * (half // len(line) + 1))[:half])
        f.write(os.urandom(mb * (1 << 20) - half))


def build(name, ctype, version, out, args):
    src = tempfile.mkdtemp(prefix="fake-%s-" % name)
    try:
        if name not in args.no_setup:
            write(os.path.join(src, "Setup.exe"), script("fake_setup.py"), executable=True)
        write(os.path.join(src, "component.json"), json.dumps({"name": name, "type": ctype, "version": version}))
        if ctype == 1:
            for exe in ("ZeruzudEzererod.exe", "Uninstall.exe"):
                write(os.path.join(src, exe), stub(exe), executable=True)
                write(os.path.join(src, "payload", exe), stub(exe), executable=True)
            if not args.omit_apk_ico:
                write(os.path.join(src, "resources", "icon", "apk.ico"), b"\0\0\1\0fake icon")
                write(os.path.join(src, "payload", "resources", "icon", "apk.ico"), b"\0\0\1\0fake icon")
            store = os.path.join(src, "payload_versioned", "DurarorEdava.exe")
            os.makedirs(os.path.dirname(store), exist_ok=True)
            shutil.copyfile(args.store_exe, store)
            os.chmod(store, 0o755)
            write(os.path.join(src, "payload_versioned", "Kelvars.exe"), stub("Kelvars.exe"), executable=True)
            write(os.path.join(src, "payload_versioned", "store_ui_dll.dll"), b"fake store ui library\n")
        else:
            write(os.path.join(src, "payload", name + ".bin"), "payload of %s %s\n" % (name, version))
        pad(os.path.join(src, "payload", "data.bin"), args.pad_mb, name)
        archive = os.path.join(out, name + ".7z")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["7z", "a", "-t7z", "-mx=1", "-bd", "-bso0", "-bsp0", archive, "."], cwd=src, check=True)
        if name in args.corrupt:
            with open(archive, "r+b") as f:
                size = f.seek(0, 2)
                f.seek(size // 2)
                f.write(b"\xde\xad\xbe\xef" * 64)
                f.seek(12)  # the start header's CRC no longer matches
                f.write(b"\xff\xff\xff\xff")
        with open(archive, "rb") as f:
            digest = hashlib.md5(f.read()).hexdigest()
        return {"name": name, "type": ctype, "version": version, "file": name + ".7z",
                "size": os.path.getsize(archive), "md5": digest}
    finally:
        shutil.rmtree(src, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--store-exe", required=True)
    ap.add_argument("--pad-mb", type=int, default=0)
    ap.add_argument("--omit-apk-ico", action="store_true")
    ap.add_argument("--no-setup", action="append", default=[])
    ap.add_argument("--corrupt", action="append", default=[])
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    manifest = [build(n, t, v, args.out, args) for n, t, v in COMPONENTS]
    with open(os.path.join(args.out, "components.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=1)
    json.dump(manifest, sys.stdout)
    print()


if __name__ == "__main__":
    main()
