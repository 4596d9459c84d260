#!/usr/bin/env python3
"""Local stand-in of the maker's HTTPS services, for tests, the demo and people.

    kelvars_services.py --scenario FILE [--root DIR] [--log FILE] [--max-life S]
                        [--stdin] [--cert PEM --key PEM --ca PEM]

It serves, over HTTPS on 127.0.0.1 only, every service endpoint the installer
calls, and the component archives of the scenario. On start it makes a test CA
and a server certificate (unless --cert/--key/--ca name them), puts the CA into
the machine's trusted certificates and points the machine's network map at
itself for the service hosts of platform/service_hosts.h (production, test
"api_debug_mode", download and diagnosis hosts with its test host, port
443), so the installer
keeps its real URLs. It prints one JSON line ({"https": port, "root": ...,
"hosts": [...]}) and serves until --max-life seconds (default 900) have
passed, or (with --stdin, as tests start it) its stdin closes; then it
removes its map lines again.

The machine root is --root, else KELVARS_MACHINE_ROOT, else
$XDG_DATA_HOME/kelvars-machine (~/.local/share/kelvars-machine).

Endpoints ("endpoint" in the request log):
    /v3/pcvxq_client_update              client_update
    /pc_vxq/pcvxq_get_downloader_policy  downloader_policy
    /pc_vxq_client/pcvxq_get_app_detail  app_detail
    /pcvxqopen/pcvxq_recall              recall
    /upload/callback_log                 diagnosis_upload
    /components/<file name>              component (GET and HEAD with byte
                                         ranges and the fault options of the
                                         test server's /file/<n>)
    /installer/<file name>               installer (the same, for the new
                                         installer of the scenario)

Scenario file (JSON; every key optional):
    {
      "version": "5.2.0.1",          main version of the update reply
      "exp_id": "exp-1",             experiment id (left out when absent)
      "components": [                in the reply's order
        {"name": "store", "type": 1, "file": "store.7z", "version": "5.2.0.1",
         "size": 123, "md5": "..."}  file: relative to the scenario file;
                                     size and md5 default to the file's own,
                                     url to https://<download host>/components/<file name>
      ],
      "policy": {"need_update": 0, "policy_id": 1, "supply_id": 1, "download_url": "",
                 "download_md5": "..."},  served as given, with or without
                                     "download_md5" (the service's usual reply
                                     has none)
      "installer": {"file": "new.exe", "md5": true},
                                     a new installer, served at
                                     /installer/<file name> on every host;
                                     without a "policy" the reply asks for
                                     the update; the policy's download_url
                                     defaults to https://<download
                                     host>/installer/<name>, and with "md5":
                                     true its download_md5 to the file's MD5
      "app_details": {"<package>": {"pkg_name": ..., "app_name": ..., "icon": ...,
                                    "downloader_icon": ..., "game_type": 1}},
      "recall": {"<cmd>": <the fieldS value of queue[0].items[0]>},
      "faults": {"<endpoint>": {"mode": ..., "times": N, ...}},
      "upload_dir": "uploads"        diagnosis uploads are kept there under the
                                     file name of their remote_path (relative
                                     to the scenario file)
    }

Fault modes (applied to the first "times" requests of the endpoint, all when
"times" is absent; later requests get the normal answer). A list of faults
instead gives request n of the endpoint fault n, and the normal answer after
the list ({} is the normal answer too):
    status      that HTTP status ("status", default 500) with "body"
    code        the normal reply with "code" replaced by the given JSON value
    not_json    200 with an HTML body
    empty_list  the normal reply with an empty component list
    json        200 with the given JSON value ("reply") as the whole body
    body        200 with the given text ("body") as the whole body
    stall       reads the request and never answers (for "stall_ms", default
                until the server ends)
    close       reads the request and closes the connection without an answer
    slow        the normal reply sent at "rate" bytes per second (default 20)

Request log (--log): the test server's JSON lines (method, path, headers in
order, body decoded as Latin-1, sni, ...) plus "endpoint"; the Host header
and sni show which host the installer chose.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE_ROOT, "tools", "testserver"))
import testserver as ts  # noqa: E402

SCENARIO = {}
COMPONENTS = {}  # file name -> {"path", "size", "md5"}
INSTALLERS = {}  # file name -> {"path", "size", "md5"}
HOSTS = {}
_fault_lock = threading.Lock()
_fault_counts = {}


# ---------------------------------------------------------------- set-up

def service_hosts():
    """The host constants of platform/service_hosts.h (kApi, kApiTest, kDownload, ...)."""
    text = open(os.path.join(SOURCE_ROOT, "platform", "service_hosts.h"), encoding="utf-8").read()
    block = re.search(r"namespace hosts \{(.*?)\}", text, re.S)
    found = dict(re.findall(r'inline constexpr char (k\w+)\[\] = "([^"]+)"', block.group(1) if block else ""))
    for key in ("kApi", "kApiTest", "kDownload", "kDiagnosis", "kDiagnosisTest"):
        if key not in found:
            sys.exit("platform/service_hosts.h names no host %s" % key)
    return found


def machine_root(arg):
    if arg:
        return arg
    if os.environ.get("KELVARS_MACHINE_ROOT"):
        return os.environ["KELVARS_MACHINE_ROOT"]
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "kelvars-machine")


def edit_map(root, edit):
    """Rewrites <root>/network/map.txt ("host:port address:port" lines, the
    format of os/net/network.h) whole and renames it into place."""
    path = os.path.join(root, "network", "map.txt")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []
    lines = edit(lines)
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".map.")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    os.replace(tmp, path)


def map_key(line):
    parts = line.split("#", 1)[0].split()
    return parts[0].lower() if len(parts) == 2 else None


def point_map(root, hosts, port):
    keys = {"%s:443" % h.lower() for h in hosts}
    edit_map(root, lambda lines: [l for l in lines if map_key(l) not in keys] +
             ["%s 127.0.0.1:%d" % (k, port) for k in sorted(keys)])


def unpoint_map(root, hosts, port):
    mine = {"%s:443 127.0.0.1:%d" % (h.lower(), port) for h in hosts}
    edit_map(root, lambda lines: [l for l in lines if l.strip() not in mine])


def load_scenario(path):
    with open(path, encoding="utf-8") as f:
        scenario = json.load(f)
    base = os.path.dirname(os.path.abspath(path))
    for c in scenario.get("components", []):
        if "file" not in c:
            continue
        name, entry = served_file(os.path.join(base, c["file"]))
        COMPONENTS[name] = entry
        c.setdefault("size", entry["size"])
        c.setdefault("md5", entry["md5"].hex())
        c.setdefault("url", "https://%s/components/%s" % (HOSTS["kDownload"], name))
    installer = scenario.get("installer")
    if installer:
        name, entry = served_file(os.path.join(base, installer["file"]))
        INSTALLERS[name] = entry
        policy = scenario.setdefault("policy", {"need_update": 1, "policy_id": 1, "supply_id": 1})
        policy.setdefault("download_url", "https://%s/installer/%s" % (HOSTS["kDownload"], name))
        if installer.get("md5"):
            policy.setdefault("download_md5", entry["md5"].hex())
    if "upload_dir" in scenario:
        scenario["upload_dir"] = os.path.join(base, scenario["upload_dir"])
    return scenario


def served_file(file_path):
    """(file name, {"path", "size", "md5"}) of a file the stand-in serves."""
    digest = hashlib.md5()
    size = 0
    with open(file_path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
            size += len(block)
    return os.path.basename(file_path), {"path": file_path, "size": size, "md5": digest.digest()}


# ---------------------------------------------------------------- replies

def fault_for(endpoint):
    """The fault of this request of the endpoint, or None."""
    fault = SCENARIO.get("faults", {}).get(endpoint)
    if not fault:
        return None
    with _fault_lock:
        n = _fault_counts.get(endpoint, 0)
        _fault_counts[endpoint] = n + 1
    if isinstance(fault, list):
        return fault[n] if n < len(fault) and fault[n] else None
    times = fault.get("times")
    return fault if times is None or n < times else None


def send_json(h, value, fault=None):
    body = json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    if fault and fault.get("mode") == "slow":
        send_slowly(h, body, int(fault.get("rate", 20)))
    else:
        h.reply(200, body, content_type="application/json")


def send_slowly(h, body, rate):
    h.send_response(200)
    h.send_header("Content-Type", "application/json")
    h.send_header("Content-Length", str(len(body)))
    h.end_headers()
    step = max(1, rate // 10)
    for i in range(0, len(body), step):
        h.wfile.write(body[i:i + step])
        h.wfile.flush()
        if ts.STOP.wait(step / float(rate)):
            h.close_connection = True
            return


def answer(h, endpoint, normal):
    """Answers with normal() (a JSON value) unless a fault applies."""
    fault = fault_for(endpoint)
    mode = fault.get("mode") if fault else None
    if mode == "status":
        h.reply(int(fault.get("status", 500)), fault.get("body", "").encode("utf-8"))
    elif mode == "not_json":
        h.reply(200, b"<html><body>service busy</body></html>", content_type="text/html")
    elif mode == "json":
        send_json(h, fault.get("reply"))
    elif mode == "body":
        h.reply(200, fault.get("body", "").encode("utf-8"), content_type="application/json")
    elif mode == "stall":
        ms = fault.get("stall_ms")
        ts.STOP.wait(None if ms is None else ms / 1000.0)
        h.close_connection = True
    elif mode == "close":
        h.close_connection = True
    else:
        value = normal()
        if mode == "code":
            value["code"] = fault.get("code")
        elif mode == "empty_list" and isinstance(value.get("data"), dict):
            value["data"]["components"] = []
        send_json(h, value, fault)


def request_json(h):
    try:
        return json.loads(h.body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None


def client_update_reply():
    data = {"version": SCENARIO.get("version", "1.0.0.0"), "components": []}
    if "exp_id" in SCENARIO:
        data["exp_id"] = SCENARIO["exp_id"]
    for c in SCENARIO.get("components", []):
        data["components"].append({k: c[k] for k in ("size", "type", "name", "url", "md5", "version") if k in c})
    return {"code": 0, "msg": "ok", "data": data}


@ts.route(r"/v3/pcvxq_client_update", name="client_update")
def r_client_update(h, m):
    answer(h, "client_update", client_update_reply)


@ts.route(r"/pc_vxq/pcvxq_get_downloader_policy", name="downloader_policy")
def r_policy(h, m):
    policy = SCENARIO.get("policy", {"need_update": 0, "policy_id": 0, "supply_id": 0, "download_url": ""})
    answer(h, "downloader_policy", lambda: {"msg": "SUCCESS", "data": policy})


@ts.route(r"/pc_vxq_client/pcvxq_get_app_detail", name="app_detail")
def r_app_detail(h, m):
    request = request_json(h)
    pkg = request.get("pkg_name") if isinstance(request, dict) else None
    details = SCENARIO.get("app_details", {})
    apps = {pkg: details[pkg]} if isinstance(pkg, str) and pkg in details else {}
    answer(h, "app_detail", lambda: {"code": 0, "data": {"apps": apps}})


@ts.route(r"/pcvxqopen/pcvxq_recall", name="recall")
def r_recall(h, m):
    request = request_json(h)
    cmd = None
    if isinstance(request, dict) and isinstance(request.get("reqHead"), dict):
        cmd = request["reqHead"].get("cmd")
    items = SCENARIO.get("recall", {})
    queue = [{"items": [{"fieldS": items[cmd]}]}] if isinstance(cmd, str) and cmd in items else []
    answer(h, "recall", lambda: {"code": 0, "queue": queue})


@ts.route(r"/upload/callback_log", name="diagnosis_upload")
def r_upload(h, m):
    save_upload(h)
    answer(h, "diagnosis_upload", lambda: {"code": 0, "msg": "ok"})


def save_upload(h):
    """Keeps the uploaded file (form field "file") as <upload_dir>/<file name
    of the remote path> when the scenario names an upload_dir."""
    folder = SCENARIO.get("upload_dir")
    remote = h.q("remote_path", "")
    if not folder or not remote:
        return
    parts = ts.parse_multipart(h.body, h.headers.get("Content-Type"), keep_data=True) or []
    for part in parts:
        if part.get("name") == "file":
            name = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.basename(remote)) or "upload"
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(part["bytes"])


@ts.route(r"/components/([^/]+)", methods=("GET", "HEAD"), name="component")
def r_component(h, m):
    serve_file(h, COMPONENTS.get(m.group(1)))


@ts.route(r"/installer/([^/]+)", methods=("GET", "HEAD"), name="installer")
def r_installer(h, m):
    serve_file(h, INSTALLERS.get(m.group(1)))


def serve_file(h, c):
    if c is None:
        h.reply(404, b"no such file")
        return
    path = c["path"]

    def source(a, b):
        with open(path, "rb") as f:
            f.seek(a)
            pos = a
            while pos < b:
                data = f.read(min(256 * 1024, b - pos))
                if not data:
                    return
                pos += len(data)
                yield data

    ts.serve_ranged(h, c["size"], source, lambda: c["md5"])


# ---------------------------------------------------------------- main

def main():
    global SCENARIO
    p = argparse.ArgumentParser(description="Local stand-in of the maker's HTTPS services.")
    p.add_argument("--scenario", required=True)
    p.add_argument("--root")
    p.add_argument("--log")
    p.add_argument("--max-life", type=float, default=900.0)
    p.add_argument("--stdin", action="store_true", help="also end when stdin closes")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--ca")
    args = p.parse_args()

    HOSTS.update(service_hosts())
    SCENARIO = load_scenario(args.scenario)
    root = machine_root(args.root)

    cert_dir = None
    if not (args.cert and args.key and args.ca):
        cert_dir = tempfile.mkdtemp(prefix="kelvars-services-")
        ts.makecerts(argparse.Namespace(dir=cert_dir, host=[]))
        args.cert, args.key, args.ca = (os.path.join(cert_dir, n) for n in ("server.pem", "server.key", "ca.pem"))
    certs = os.path.join(root, "network", "certs")
    os.makedirs(certs, exist_ok=True)
    shutil.copyfile(args.ca, os.path.join(certs, "kelvars-services-ca.pem"))

    ts.LOG = ts.RequestLog(args.log)
    ports = {}
    server = ts.HTTPSServer("https", ports, args.cert, args.key)
    port = server.server_address[1]
    ports["https"] = port
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    hosts = [HOSTS[k] for k in ("kApi", "kApiTest", "kDownload", "kDiagnosis", "kDiagnosisTest")]
    point_map(root, hosts, port)

    if args.stdin:
        ts.stop_with_stdin()
    sys.stdout.write(json.dumps({"https": port, "root": root, "hosts": hosts}) + "\n")
    sys.stdout.flush()
    ts.STOP.wait(args.max_life)
    ts.STOP.set()
    server.shutdown()
    server.server_close()
    unpoint_map(root, hosts, port)
    if cert_dir:
        shutil.rmtree(cert_dir, ignore_errors=True)
    os._exit(0)


if __name__ == "__main__":
    main()
