#!/usr/bin/env python3
"""Renders the installer's windows, card by card, from the real program.

    python3 scripts/screenshots.py <RuzivivEzodidori.exe> <out folder>

The program runs on a fresh machine root with its windows on the remote
headless back end (KELVARS_GUI=headless:<socket>); this script is the
driver at the other end of the socket. It clicks through the main window
like a user (consent, custom install, the folder picker, the tips for a
spinning disk and a removable drive, the quit question, the install, the
carousel, the feedback box), then the SDK-mode window
(start, consent, installing, failure), and writes each window as the
program presents it, as a PNG. No services answer on this machine, so the
install ends with the network failure, which is shown too. Progress at a
given value is the installing card with its bar and text set to that value.
The main window's machine has three drives (the machine root's drive map):
C: a solid-state disk, D: a spinning disk and E: a USB stick.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time


class Driver:
    def __init__(self, conn):
        self.conn = conn
        self.buf = b""

    def line(self, timeout=60):
        deadline = time.time() + timeout
        while b"\n" not in self.buf:
            self.conn.settimeout(max(0.1, deadline - time.time()))
            data = self.conn.recv(65536)
            if not data:
                raise RuntimeError("the program has gone")
            self.buf += data
        text, self.buf = self.buf.split(b"\n", 1)
        return text.decode("utf-8")

    def ask(self, request):
        self.conn.sendall((request + "\n").encode("utf-8"))
        first = self.line()
        if request == "windows" and first.startswith("ok "):
            return [self.line() for _ in range(int(first[3:]))]
        return first

    def window(self, cls, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for entry in self.ask("windows"):
                hwnd, visible, _l, _t, _r, _b, name, _presented = entry.split(" ")
                if visible == "1" and name == cls:
                    return hwnd
            time.sleep(0.05)
        raise RuntimeError("no window of class " + cls)

    def gone(self, cls, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not any(e.split(" ")[1] == "1" and e.split(" ")[6] == cls for e in self.ask("windows")):
                return
            time.sleep(0.05)
        raise RuntimeError("window " + cls + " stays")

    def control(self, hwnd, name):
        reply = self.ask("ask control %s %s" % (hwnd, name))
        if not reply.startswith("ok ") or reply == "ok none":
            return None
        parts = reply[3:].split(" ", 9)
        return {"rect": [int(p) for p in parts[:4]], "visible": parts[4] == "1", "text": parts[9] if len(parts) > 9 else ""}

    def click(self, hwnd, name):
        c = self.control(hwnd, name)
        if not c or not c["visible"]:
            raise RuntimeError("no visible control " + name)
        l, t, r, b = c["rect"]
        self.ask("click %d %d" % ((l + r) // 2, (t + b) // 2))

    def set(self, hwnd, name, attribute, value):
        self.ask("ask set %s %s %s %s" % (hwnd, name, attribute, value))

    def png(self, hwnd, path):
        reply = self.ask("png %s %s" % (path, hwnd))
        if not reply.startswith("ok"):
            raise RuntimeError(reply)
        print(path)


GIB = 1 << 30
# The drive map of the main window's machine: what the folder choice's tips
# are about.
DRIVES = {
    "C": {"type": "fixed", "fs": "NTFS", "device": 0, "bus": "nvme", "trim": True, "seek_penalty": False,
          "rotation": 1, "free_bytes": 400 * GIB, "total_bytes": 512 * GIB},
    "D": {"type": "fixed", "fs": "NTFS", "device": 1, "bus": "sata", "trim": False, "seek_penalty": True,
          "rotation": 7200, "free_bytes": 800 * GIB, "total_bytes": 1000 * GIB},
    "E": {"type": "removable", "fs": "FAT32", "device": 2, "bus": "usb", "trim": False, "seek_penalty": True,
          "rotation": 0, "free_bytes": 12 * GIB, "total_bytes": 32 * GIB},
}


def run_program(program, work, args, steps, drives=None):
    """Runs the program with its windows on a driver of this script and
    calls steps(driver); ends the program if it is still running then. The
    drives, when given, are the machine's drive map."""
    sock_path = os.path.join(work, "gui.sock")
    if os.path.exists(sock_path):
        os.unlink(sock_path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(sock_path)
    server.listen(1)
    root = os.path.join(work, "machine-" + str(len(args)))
    if drives:
        for letter in drives:
            os.makedirs(os.path.join(root, "drives", letter.lower()), exist_ok=True)
        with open(os.path.join(root, "drives.json"), "w") as f:
            json.dump(drives, f)
    env = dict(os.environ, KELVARS_MACHINE_ROOT=root, KELVARS_ELEVATED="1", KELVARS_GUI="headless:" + sock_path)
    proc = subprocess.Popen([program] + args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        server.settimeout(60)
        conn, _ = server.accept()
        steps(Driver(conn))
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        server.close()


def main_window_cards(d, shot):
    main_window = d.window("varorud_idarova")
    shot(main_window, "main-start")
    d.click(main_window, "authorize_option")
    shot(main_window, "main-start-authorized")
    d.click(main_window, "expand_btn")
    time.sleep(0.2)
    main_window = d.window("varorud_idarova")
    shot(main_window, "main-custom")
    # A folder on the spinning disk: taken, with the solid-state tip.
    choose_folder(d, main_window, "D:\\Games", shot)
    box = d.window("varorud_idarova_messagebox")
    shot(box, "messagebox-ssd-tip")
    d.click(box, "confirm_btn")
    d.gone("varorud_idarova_messagebox")
    # A folder on the USB stick: refused with the removable-drive tip.
    choose_folder(d, main_window, "E:\\Games")
    box = d.window("varorud_idarova_messagebox")
    shot(box, "messagebox-removable-tip")
    d.click(box, "confirm_btn")
    d.gone("varorud_idarova_messagebox")
    shot(main_window, "main-custom-chosen")
    d.click(main_window, "close_btn")
    box = d.window("varorud_idarova_messagebox")
    shot(box, "messagebox-quit")
    d.click(box, "cancel_btn")
    d.gone("varorud_idarova_messagebox")
    d.click(main_window, "install_btn")
    time.sleep(0.2)
    main_window = d.window("varorud_idarova")
    for value, index in ((12, 0), (37, 1), (64, 2), (88, 3)):
        d.click(main_window, "carousel_%d_btn" % index)
        d.set(main_window, "installing_progress", "value", str(value))
        d.set(main_window, "installing_precent_label", "text", "%d.00%% 正在下载虚拟化组件，请稍候..." % value)
        shot(main_window, "main-installing-%d" % value)
    d.click(main_window, "feedback_label")
    feedback = d.window("varorud_idarova_feedback_box")
    shot(feedback, "feedback-box")
    d.click(feedback, "close_btn")
    d.gone("varorud_idarova_feedback_box")
    wait_failure(d, main_window)
    shot(main_window, "main-failed")
    d.click(main_window, "close_btn")
    d.click(d.window("varorud_idarova_messagebox"), "confirm_btn")


def choose_folder(d, main_window, folder, shot=None):
    """The folder picker: the path typed, then OK."""
    d.click(main_window, "browse_btn")
    picker = d.window("varorud_idarova_folder_picker")
    d.click(picker, "path_edit")
    for ch in folder:
        d.ask("char %d" % ord(ch))
    if shot:
        shot(picker, "folder-picker")
    d.click(picker, "ok_btn")
    d.gone("varorud_idarova_folder_picker")


def sdk_window_cards(d, shot):
    sdk = d.window("varorud_idarova_sdk")
    shot(sdk, "sdk-start")
    d.click(sdk, "authorize_option")
    shot(sdk, "sdk-start-authorized")
    d.click(sdk, "install_btn")
    time.sleep(0.2)
    d.set(sdk, "installing_progress", "value", "40")
    d.set(sdk, "installing_precent_label", "text", "40.00% 正在下载虚拟化组件，请稍候...")
    shot(sdk, "sdk-installing-40")
    wait_failure(d, sdk)
    shot(sdk, "sdk-failed")
    d.click(sdk, "close_btn")
    d.click(d.window("varorud_idarova_messagebox"), "confirm_btn")


def wait_failure(d, hwnd):
    """No services answer here: the run ends with the failure text."""
    deadline = time.time() + 120
    while time.time() < deadline:
        label = d.control(hwnd, "installing_precent_label")
        if label and label["text"].startswith(("网络下载失败", "安装失败")):
            return
        time.sleep(0.2)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: screenshots.py <RuzivivEzodidori.exe> <out folder>")
    program, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kelvars-shots-")

    def shot_into(d):
        return lambda hwnd, name: d.png(hwnd, os.path.join(out, name + ".png"))

    try:
        run_program(program, work, ["--engine-type", "1"], lambda d: main_window_cards(d, shot_into(d)), DRIVES)
        run_program(program, work, ["--install-ui", "1", "--sdk-product", "Sarnu", "--engine-type", "1"],
                    lambda d: sdk_window_cards(d, shot_into(d)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
