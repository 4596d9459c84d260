#!/usr/bin/env python3
"""Local HTTP/HTTPS test server of the Kelvars tests (Python 3 standard library).

Listens on 127.0.0.1 only. Started by a test, it prints one JSON line with its
ports on stdout and serves until its stdin closes or its life time ends.

    testserver.py serve [--cert PEM --key PEM] [--log FILE] [--max-life S]
    testserver.py makecerts DIR

Listeners:
    http    plain HTTP/1.1 (keep-alive)
    https   the same over TLS when --cert/--key are given (SNI is logged)
    proxy   a tiny forward proxy: CONNECT is tunnelled to the https listener,
            absolute-form requests are relayed to the http listener
    drop    accepts, reads the request head and closes without an answer

Endpoints (any method unless noted):
    /echo                 200 with the request body (Content-Type ?ct=)
    /empty                200 with an empty body
    /status/<code>        that status with the body "status <code>" (?body=)
    /multipart            parses multipart/form-data; JSON list of the parts
    /charset/<name>       text (?text=) encoded with <name>, named in
                          "Content-Type: text/plain; charset=<name>"
    /bytes/<n>            n deterministic bytes (?seed=, ?nolength=1,
                          ?chunked=1, ?rate=B/s, ?stall_after=N&stall_ms=T
                          (N 0: right after the headers), ?close_after=N)
    /file/<n>             the same with HEAD and ranges ("a-b", "a-" answered
                          206 with Content-Range, 416 past the end) and modes:
                          ?ranges=bytes|none|absent (Accept-Ranges),
                          ?md5=base64|hex (Content-MD5), ?ignore_range=1,
                          ?fail_every=K (every K-th ranged GET gets 503 HTML),
                          ?head_never=1, ?stall_at=X[&stall_once=1] (the
                          response covering offset X stalls there for
                          ?stall_ms, default for ever),
                          ?short_get=K (GET only: no Content-Length, the
                          connection closes and the body stops K bytes
                          before the end of the file, or of the range;
                          HEAD unchanged), ?range_total=T (206 answers
                          name T as the total in Content-Range),
                          ?head_length=TEXT (HEAD answers with that
                          Content-Length text, GET is unchanged),
                          ?corrupt_once=1 (the first GET of this exact URL
                          has its first byte flipped), plus the body
                          options of /bytes
    /silent               reads the request and never answers
    /pac                  a proxy script that names the proxy listener
    /redirect             ?to=URL&code=302

    ?bare_lf=1 on any endpoint: the status line and every header line of the
    answer end in "\n" alone instead of "\r\n" (so does the blank line).

The request log (--log) gets one JSON object per line, written before the
answer is sent: seq, conn (connection id), listener, method, target, path,
query, headers ([name, value] pairs in order), body_len, body_md5, body (when
shorter than 64 KiB, decoded as Latin-1), sni, parts (multipart), error.

Deterministic bodies: byte i of seed s is B[i mod 2^20] ^ ((i >> 20) & 0xFF)
where B is 2^20 bytes of xorshift64* output seeded with s (see gen_block).

Every loop is bounded: connections time out, stalls end with the server, and
the server ends with its stdin or after --max-life seconds.
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import re
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

BLOCK = 1 << 20
MASK64 = (1 << 64) - 1

STOP = threading.Event()
_conn_lock = threading.Lock()
_conn_counter = [0]
_tls = threading.local()


def next_conn_id():
    with _conn_lock:
        _conn_counter[0] += 1
        return _conn_counter[0]


# ---------------------------------------------------------------- bodies

_blocks = {}
_blocks_lock = threading.Lock()
_xor_tables = {}


def gen_block(seed):
    """2^20 bytes of xorshift64* output, little-endian words."""
    with _blocks_lock:
        block = _blocks.get(seed)
        if block is not None:
            return block
    x = (seed * 0x9E3779B97F4A7C15 + 1) & MASK64 or 1
    words = bytearray(BLOCK)
    mv = memoryview(words).cast("Q")
    for i in range(BLOCK // 8):
        x ^= x >> 12
        x ^= (x << 25) & MASK64
        x ^= x >> 27
        mv[i] = (x * 0x2545F4914F6CDD1D) & MASK64
    mv.release()
    block = bytes(words)
    with _blocks_lock:
        _blocks[seed] = block
    return block


def _xor_table(k):
    t = _xor_tables.get(k)
    if t is None:
        t = bytes(b ^ k for b in range(256))
        _xor_tables[k] = t
    return t


def gen_bytes(seed, start, end):
    """Yields the deterministic body bytes [start, end) in pieces."""
    block = gen_block(seed)
    pos = start
    while pos < end:
        off = pos % BLOCK
        n = min(end - pos, BLOCK - off, 256 * 1024)
        piece = block[off:off + n]
        k = (pos >> 20) & 0xFF
        if k:
            piece = piece.translate(_xor_table(k))
        yield piece
        pos += n


# ---------------------------------------------------------------- log

class RequestLog:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.seq = 0
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            entry["time"] = time.time()
            if self.file:
                self.file.write(json.dumps(entry, ensure_ascii=True) + "\n")
                self.file.flush()


LOG = RequestLog(None)


# ---------------------------------------------------------------- multipart

def parse_multipart(body, content_type, keep_data=False):
    m = re.search(r'boundary="?([^";]+)"?', content_type or "", re.I)
    if not m:
        return None
    boundary = b"--" + m.group(1).encode("latin-1")
    parts = []
    chunks = body.split(boundary)
    for chunk in chunks[1:]:
        if chunk.startswith(b"--"):
            break
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            return None
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("latin-1").split("\r\n"):
            if ":" in line:
                k, v = line.split(":", 1)
                headers[k.strip().lower()] = v.strip()
        disp = headers.get("content-disposition", "")
        name = re.search(r'\bname="([^"]*)"', disp)
        filename = re.search(r'\bfilename="([^"]*)"', disp)
        part = {
            "name": name.group(1) if name else None,
            "filename": filename.group(1) if filename else None,
            "content_type": headers.get("content-type"),
            "size": len(data),
            "md5": hashlib.md5(data).hexdigest(),
        }
        if len(data) < 65536:
            part["data"] = data.decode("latin-1")
        if keep_data:
            part["bytes"] = data
        parts.append(part)
    return parts


# ---------------------------------------------------------------- routes

ROUTES = []


def route(pattern, methods=None, name=None):
    """Registers handler(h, match) for a path regex (full match); a name
    goes into the request log as "endpoint"."""
    def deco(fn):
        ROUTES.append((re.compile(pattern), methods, fn, name))
        return fn
    return deco


@route(r"/echo")
def r_echo(h, m):
    h.reply(200, h.body, content_type=h.q("ct", "application/octet-stream"))


@route(r"/empty")
def r_empty(h, m):
    h.reply(200, b"")


@route(r"/status/(\d{3})")
def r_status(h, m):
    code = int(m.group(1))
    h.reply(code, h.q("body", "status %d" % code).encode("utf-8"))


@route(r"/multipart")
def r_multipart(h, m):
    parts = h.entry.get("parts")
    if parts is None:
        h.reply(400, b"not multipart")
    else:
        h.reply(200, json.dumps(parts).encode("utf-8"), content_type="application/json")


@route(r"/charset/([A-Za-z0-9_\-]+)")
def r_charset(h, m):
    name = m.group(1)
    text = h.q("text", "你好，世界 kelvars")
    h.reply(200, text.encode(name), content_type="text/plain; charset=%s" % name)


@route(r"/bytes/(\d+)")
def r_bytes(h, m):
    n = int(m.group(1))
    seed = int(h.q("seed", "1"))
    h.send_generated(seed, 0, n, total=n)


_md5_cache = {}
_range_counter = [0]
_range_lock = threading.Lock()


def generated_md5(seed, n):
    key = (seed, n)
    if key not in _md5_cache:
        h = hashlib.md5()
        for piece in gen_bytes(seed, 0, n):
            h.update(piece)
        _md5_cache[key] = h.digest()
    return _md5_cache[key]


@route(r"/file/(\d+)")
def r_file(h, m):
    """A downloadable file of n generated bytes with ranges and fault modes."""
    n = int(m.group(1))
    seed = int(h.q("seed", "1"))
    serve_ranged(h, n, lambda a, b: gen_bytes(seed, a, b), lambda: generated_md5(seed, n))


def serve_ranged(h, n, source, md5_digest):
    """Answers a GET or HEAD of an n-byte file with ranges and the fault modes
    of /file/<n>; source(a, b) yields the bytes [a, b), md5_digest() gives
    the file's MD5 digest."""
    extra = []
    accept = h.q("ranges", "bytes")
    if accept != "absent":
        extra.append(("Accept-Ranges", accept))
    md5 = h.q("md5")
    if md5 == "base64":
        extra.append(("Content-MD5", base64.b64encode(md5_digest()).decode()))
    elif md5 == "hex":
        extra.append(("Content-MD5", md5_digest().hex()))
    if h.command == "HEAD" and h.q("head_length") is not None:
        h.send_response(200)
        h.send_header("Content-Length", h.q("head_length"))
        for k, v in extra:
            h.send_header(k, v)
        h.end_headers()
        return
    if h.command == "HEAD" and h.q("head_never") == "1":
        STOP.wait()
        h.close_connection = True
        return
    rng = h.headers.get("Range")
    short = h.q("short_get")
    cut = n - int(short) if short is not None and h.command != "HEAD" else None
    if rng and accept == "bytes" and h.q("ignore_range") != "1":
        with _range_lock:
            _range_counter[0] += 1
            k = _range_counter[0]
        fail_every = int(h.q("fail_every", "0"))
        if fail_every and k % fail_every == 0:
            h.reply(503, b"<html><body>busy</body></html>", content_type="text/html")
            return
        mr = re.fullmatch(r"bytes=(\d+)-(\d*)", rng.strip())
        if not mr or int(mr.group(1)) >= n:
            h.reply(416, b"", extra=[("Content-Range", "bytes */%d" % n)])
            return
        a = int(mr.group(1))
        b = min(int(mr.group(2)), n - 1) if mr.group(2) else n - 1
        end = b + 1 if cut is None else max(a, min(b + 1, cut))
        total = int(h.q("range_total", str(n)))
        h.send_generated(None, a, end, total=n, status=206,
                         extra=extra + [("Content-Range", "bytes %d-%d/%d" % (a, b, total))],
                         stall_after=stall_for(h, a, b + 1), nolength=True if cut is not None else None,
                         source=source, corrupt=corrupt_now(h))
        return
    end = n if cut is None else max(0, min(n, cut))
    h.send_generated(None, 0, end, total=n, extra=extra, stall_after=stall_for(h, 0, n),
                     nolength=True if cut is not None else None, source=source, corrupt=corrupt_now(h))


_corrupted = set()


def corrupt_now(h):
    """?corrupt_once=1: True for the first GET of this exact URL."""
    if h.q("corrupt_once") != "1" or h.command == "HEAD":
        return False
    with _range_lock:
        if h.path in _corrupted:
            return False
        _corrupted.add(h.path)
        return True


_stalled_once = set()


def stall_for(h, start, end):
    """?stall_at=X: the response covering file offset X stalls there
    (?stall_once=1: only the first such response)."""
    at = h.q("stall_at")
    if at is None or h.command == "HEAD":
        return None
    at = int(at)
    if not (start <= at < end):
        return -1
    if h.q("stall_once") == "1":
        with _range_lock:
            if at in _stalled_once:
                return -1
            _stalled_once.add(at)
    return at - start


@route(r"/silent")
def r_silent(h, m):
    STOP.wait()
    h.close_connection = True


@route(r"/pac")
def r_pac(h, m):
    port = h.server.ports.get("proxy")
    script = 'function FindProxyForURL(url, host) {\n  return "PROXY 127.0.0.1:%d";\n}\n' % port
    h.reply(200, script.encode(), content_type="application/x-ns-proxy-autoconfig")


@route(r"/redirect")
def r_redirect(h, m):
    h.reply(int(h.q("code", "302")), b"", extra=[("Location", h.q("to", "/empty"))])


# ---------------------------------------------------------------- handler

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60
    server_version = "kelvars-testserver"
    sys_version = ""

    def setup(self):
        super().setup()
        self.conn_id = next_conn_id()
        self.sni = getattr(_tls, "sni", None)

    def log_message(self, fmt, *args):
        pass

    def flush_headers(self):
        # ?bare_lf=1: every line of the head ends in a line feed alone.
        if getattr(self, "bare_lf", False) and hasattr(self, "_headers_buffer"):
            self._headers_buffer = [line.replace(b"\r\n", b"\n") for line in self._headers_buffer]
        super().flush_headers()

    def q(self, name, default=None):
        v = self.query.get(name)
        return v[0] if v else default

    def read_body(self):
        te = self.headers.get("Transfer-Encoding", "")
        if "chunked" in te.lower():
            out = bytearray()
            while True:
                line = self.rfile.readline(1024)
                if not line:
                    raise ValueError("truncated chunk")
                size = int(line.split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(out)
                out += self.rfile.read(size)
                self.rfile.readline(8)
        values = self.headers.get_all("Content-Length") or []
        if not values:
            return b""
        if len(values) != 1 or not values[0].strip().isdigit():
            raise ValueError("bad Content-Length: %r" % values)
        n = int(values[0].strip())
        data = self.rfile.read(n)
        if len(data) != n:
            raise ValueError("truncated body")
        return data

    def handle_one_request(self):
        self.bare_lf = False
        try:
            super().handle_one_request()
        except (ConnectionError, socket.timeout, ssl.SSLError, OSError):
            self.close_connection = True

    def dispatch(self):
        target = self.path
        absolute = bool(re.match(r"(?i)https?://", target))
        parsed = urllib.parse.urlsplit(target)
        path = parsed.path or "/"
        self.query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        self.bare_lf = self.q("bare_lf") == "1"
        self.entry = {
            "conn": self.conn_id,
            "listener": self.server.name,
            "method": self.command,
            "target": target,
            "absolute_form": absolute,
            "path": path,
            "query": parsed.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "sni": self.sni,
            "client_port": self.client_address[1],
        }
        try:
            self.body = self.read_body()
        except ValueError as e:
            self.entry["error"] = str(e)
            LOG.write(self.entry)
            self.close_connection = True
            self.reply(400, str(e).encode())
            return
        self.entry["body_len"] = len(self.body)
        self.entry["body_md5"] = hashlib.md5(self.body).hexdigest()
        if len(self.body) < 65536:
            self.entry["body"] = self.body.decode("latin-1")
        ctype = self.headers.get("Content-Type", "")
        if ctype.lower().startswith("multipart/form-data"):
            self.entry["parts"] = parse_multipart(self.body, ctype)
        for pattern, methods, fn, name in ROUTES:
            m = pattern.fullmatch(path)
            if m and (methods is None or self.command in methods):
                if name:
                    self.entry["endpoint"] = name
                LOG.write(self.entry)
                fn(self, m)
                return
        LOG.write(self.entry)
        self.reply(404, b"not found")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = dispatch

    def reply(self, code, body, content_type="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)

    def send_generated(self, seed, start, end, total, status=200, extra=(), stall_after=None, nolength=None,
                       source=None, corrupt=False):
        """Streams bytes [start, end) with the body options of the query: the
        generated bytes of the seed, or what source(start, end) yields
        (corrupt: the first byte flipped)."""
        if nolength is None:
            nolength = self.q("nolength") == "1"
        chunked = self.q("chunked") == "1"
        rate = int(self.q("rate", "0"))
        if stall_after is None:
            stall_after = int(self.q("stall_after", "-1"))
        stall_ms = int(self.q("stall_ms", "-1"))
        close_after = int(self.q("close_after", "-1"))
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif not nolength:
            self.send_header("Content-Length", str(end - start))
        if nolength and not chunked:
            self.close_connection = True
            self.send_header("Connection", "close")
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if self.command == "HEAD":
            return
        sent = 0
        began = time.monotonic()

        def stalled():
            """Holds the answer for stall_ms; True when the server is ending."""
            self.wfile.flush()
            STOP.wait(None if stall_ms < 0 else stall_ms / 1000.0)
            if not STOP.is_set():
                return False
            self.close_connection = True
            return True

        if stall_after == 0:  # the headers, then nothing
            stall_after = -1
            if stalled():
                return
        for piece in (source or (lambda a, b: gen_bytes(seed, a, b)))(start, end):
            if corrupt and piece:
                piece = bytes([piece[0] ^ 0xFF]) + piece[1:]
                corrupt = False
            while piece:
                n = len(piece)
                if rate > 0:
                    n = min(n, max(1, rate // 10))
                if stall_after >= 0 and sent < stall_after:
                    n = min(n, stall_after - sent)
                if close_after >= 0:
                    n = min(n, close_after - sent)
                    if n <= 0:
                        self.wfile.flush()
                        self.close_connection = True
                        return
                out, piece = piece[:n], piece[n:]
                if out:
                    if chunked:
                        self.wfile.write(b"%x\r\n" % len(out) + out + b"\r\n")
                    else:
                        self.wfile.write(out)
                    sent += len(out)
                if stall_after >= 0 and sent == stall_after:
                    stall_after = -1
                    if stalled():
                        return
                if rate > 0:
                    due = began + sent / rate
                    delay = due - time.monotonic()
                    if delay > 0 and STOP.wait(delay):
                        self.close_connection = True
                        return
        if chunked:
            self.wfile.write(b"0\r\n\r\n")


# ---------------------------------------------------------------- servers

class HTTPServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, name, ports):
        self.name = name
        self.ports = ports
        super().__init__(("127.0.0.1", 0), Handler)

    def handle_error(self, request, client_address):
        pass


class HTTPSServer(HTTPServer):
    def __init__(self, name, ports, cert, key):
        super().__init__(name, ports)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)

        def on_sni(sslobj, server_name, ctx):
            _tls.sni = server_name

        self.context.sni_callback = on_sni

    def finish_request(self, request, client_address):
        _tls.sni = None
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            LOG.write({"conn": next_conn_id(), "listener": self.name, "tls_error": str(e),
                       "sni": getattr(_tls, "sni", None)})
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass


def read_head(sock, limit=65536, timeout=30):
    sock.settimeout(timeout)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None, data
        data += chunk
        if len(data) > limit:
            return None, data
    head, _, rest = data.partition(b"\r\n\r\n")
    return head, rest


def relay(a, b, idle=60):
    socks = [a, b]
    last = time.monotonic()
    while not STOP.is_set() and time.monotonic() - last < idle:
        r, _, _ = select.select(socks, [], [], 0.5)
        for s in r:
            try:
                data = s.recv(65536)
            except OSError:
                return
            if not data:
                return
            (b if s is a else a).sendall(data)
            last = time.monotonic()


class ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = next_conn_id()
        sock = self.request
        try:
            head, rest = read_head(sock)
            if head is None:
                return
            lines = head.decode("latin-1").split("\r\n")
            parts = lines[0].split(" ")
            method, target = (parts + ["", ""])[:2]
            headers = [l.split(":", 1) for l in lines[1:] if ":" in l]
            LOG.write({"conn": conn, "listener": "proxy", "method": method, "target": target,
                       "headers": [[k, v.strip()] for k, v in headers]})
            ports = self.server.ports
            if method == "CONNECT":
                backend = ports.get("https") or ports["http"]
                up = socket.create_connection(("127.0.0.1", backend), timeout=10)
                sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                if rest:
                    up.sendall(rest)
            else:
                up = socket.create_connection(("127.0.0.1", ports["http"]), timeout=10)
                up.sendall(head + b"\r\n\r\n" + rest)
            with up:
                relay(sock, up)
        except OSError:
            pass


class DropHandler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = next_conn_id()
        try:
            read_head(self.request, timeout=5)
        except OSError:
            pass
        LOG.write({"conn": conn, "listener": "drop"})


class TCPServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, handler, ports):
        self.ports = ports
        super().__init__(("127.0.0.1", 0), handler)

    def handle_error(self, request, client_address):
        pass


def stop_with_stdin():
    """Sets STOP when stdin closes (the starting test has gone)."""
    def watch():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        STOP.set()

    threading.Thread(target=watch, daemon=True).start()


def serve(args):
    global LOG
    LOG = RequestLog(args.log)
    ports = {}
    servers = [("http", HTTPServer("http", ports))]
    if args.cert:
        servers.append(("https", HTTPSServer("https", ports, args.cert, args.key)))
    servers.append(("proxy", TCPServer(ProxyHandler, ports)))
    servers.append(("drop", TCPServer(DropHandler, ports)))
    for name, srv in servers:
        ports[name] = srv.server_address[1]
        threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    stop_with_stdin()
    sys.stdout.write(json.dumps(ports) + "\n")
    sys.stdout.flush()
    STOP.wait(args.max_life)
    STOP.set()
    for _, srv in servers:
        srv.shutdown()
        srv.server_close()
    os._exit(0)


# ---------------------------------------------------------------- certificates

def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(d, name, cn):
    key, pem = os.path.join(d, name + ".key"), os.path.join(d, name + ".pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", pem, "-days", "2", "-subj", "/CN=" + cn,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, pem


def make_leaf(d, name, ca_key, ca_pem, sans):
    key, pem, csr, ext = (os.path.join(d, name + s) for s in (".key", ".pem", ".csr", ".ext"))
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", csr, "-subj", "/CN=kelvars test server")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n" % ",".join(sans))
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
            "-out", pem, "-days", "2", "-extfile", ext)
    os.remove(csr)
    os.remove(ext)


def makecerts(args):
    d = args.dir
    os.makedirs(d, exist_ok=True)
    sans = ["DNS:localhost", "IP:127.0.0.1", "DNS:*.kelvars.example"] + ["DNS:" + h for h in args.host]
    ca_key, ca_pem = make_ca(d, "ca", "Kelvars Test CA")
    make_leaf(d, "server", ca_key, ca_pem, sans)              # trusted, right names
    make_leaf(d, "wrongname", ca_key, ca_pem, ["DNS:elsewhere.example"])  # trusted CA, wrong name
    other_key, other_pem = make_ca(d, "other_ca", "Untrusted Test CA")
    make_leaf(d, "untrusted", other_key, other_pem, sans)     # right names, unknown CA


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--cert")
    s.add_argument("--key")
    s.add_argument("--log")
    s.add_argument("--max-life", type=float, default=300.0)
    c = sub.add_parser("makecerts")
    c.add_argument("dir")
    c.add_argument("--host", action="append", default=[])
    args = p.parse_args()
    if args.cmd == "serve":
        serve(args)
    else:
        makecerts(args)


if __name__ == "__main__":
    main()
