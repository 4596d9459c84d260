#!/usr/bin/python3
"""Setup.exe of a fake platform component (tests and the demo).

Records one JSON line in <machine root>/fake-components/setup.log (the
component, its working folder and its exact argv), installs the payload of
its archive into the machine's install root, writes the component's "Version"
through the machine's reg tool, and exits with 0.

Environment (inherited from the installer, so a test chooses per run):
    KELVARS_FAKE_SETUP_EXIT_<name>    exit with this code instead, installing nothing
    KELVARS_FAKE_SETUP_SLEEP_<name>   seconds to wait first (a slow setup)
"""
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.environ["KELVARS_MACHINE_ROOT"]
PRODUCT_KEY = "SOFTWARE\\Mirelta\\Kelvars"
# Registry key and install folder (under the install root, or absolute) of
# each component type.
TYPES = {
    1: (PRODUCT_KEY + "\\Kelvars", "Application"),
    2: ("SOFTWARE\\ZadavedAvu", "C:\\Program Files\\ZadavedAvu"),
    3: (PRODUCT_KEY + "\\Image", "Image"),
}


def host_path(windows_path):
    drive, rest = windows_path[0].lower(), windows_path[2:].replace("\\", "/").lstrip("/")
    return os.path.join("/" if drive == "z" else os.path.join(ROOT, "drives", drive), rest)


def reg(*args):
    tool = os.path.join(ROOT, "drives", "c", "Windows", "System32", "reg")
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def install_root():
    for line in reg("query", "HKLM\\" + PRODUCT_KEY, "/v", "InstallPath").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == "InstallPath":
            return parts[2]
    raise SystemExit("no InstallPath")


def copy_tree(src, dst):
    if os.path.isdir(src):
        shutil.copytree(src, dst, dirs_exist_ok=True)


def main():
    with open(os.path.join(HERE, "component.json"), encoding="utf-8") as f:
        component = json.load(f)
    name = component["name"]
    log_dir = os.path.join(ROOT, "fake-components")
    os.makedirs(log_dir, exist_ok=True)
    with open(os.path.join(log_dir, "setup.log"), "a", encoding="utf-8") as f:
        f.write(json.dumps({"component": name, "pid": os.getpid(), "cwd": os.getcwd(), "argv": sys.argv[1:]}) + "\n")
    delay = float(os.environ.get("KELVARS_FAKE_SETUP_SLEEP_" + name, "0"))
    if delay > 0:
        time.sleep(delay)
    code = int(os.environ.get("KELVARS_FAKE_SETUP_EXIT_" + name, "0"))
    if code != 0:
        return code

    key, folder = TYPES[component["type"]]
    target = folder if ":" in folder else install_root() + "\\" + folder
    copy_tree(os.path.join(HERE, "payload"), host_path(target))
    copy_tree(os.path.join(HERE, "payload_versioned"), host_path(target + "\\" + component["version"]))
    for hive in ("HKLM", "HKCU"):
        reg("add", hive + "\\" + key, "/v", "Version", "/t", "REG_SZ", "/d", component["version"], "/f")
    return 0


if __name__ == "__main__":
    sys.exit(main())
