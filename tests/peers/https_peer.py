#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the tests of the program's web requests (update check,
news feed, VirusTotal look-ups).

    https_peer.py STATE_DIR CA_DIR

It makes a server certificate for "localhost" signed by the test certificate authority of CA_DIR
(made there once, with openssl, and kept: a Wine process reads its root store once, so every
server of a test prefix must chain to the same authority), and a second, self-signed certificate
that nobody trusts. It then serves on two ports:
"port" with the trusted chain, "badport" with the untrusted certificate. Into STATE_DIR it writes:

  ca.pem          a copy of the authority, which the test imports into its prefix's root store
  port, badport   the port numbers (written last: their presence means "ready")
  requests.log    one JSON line per request: method, path (with query), content type, body size
  body-N.bin      the body of request N (numbered from 1) when it has one

What it answers comes from STATE_DIR/routes.json, read again for every request, so a test can
change it between two requests:

  {"GET /feed.xml": {"status": 200, "file": "feed.xml", "type": "application/rss+xml"},
   "GET /vtapi/v2/file/report": {"status": 204, "body": ""},
   "GET /slow": {"delay": 5, "body": "late"},
   "GET /short": {"body": "abc", "length": 100}}

A route is matched by method and path without the query. "file" is read from STATE_DIR, "body" is
the text itself; "signed" names a program in STATE_DIR that is served signed with osslsigncode by a
code-signing certificate of the test authority ("tamper": true then changes one byte of it, so
that its signature no longer holds); "length" announces another length than the body's (a truncated answer); "delay"
waits before answering. Anything else is 404. The server ends when the file STATE_DIR/stop
appears (it then removes "port"), or after ten minutes at the latest.
"""
import fcntl
import http.server
import shutil
import json
import os
import ssl
import subprocess
import sys
import threading
import time

STATE = sys.argv[1]
CA_DIR = sys.argv[2]
LIFETIME = 600
counter_lock = threading.Lock()
counter = [0]


def path_of(name):
    return os.path.join(STATE, name)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority():
    os.makedirs(CA_DIR, exist_ok=True)
    with open(os.path.join(CA_DIR, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        ca_pem, ca_key = os.path.join(CA_DIR, "ca.pem"), os.path.join(CA_DIR, "ca.key")
        if not (os.path.exists(ca_pem) and os.path.exists(ca_key)):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                    "-subj", "/CN=Quazelbrook Test CA", "-keyout", ca_key + ".tmp", "-out", ca_pem + ".tmp",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
            os.replace(ca_key + ".tmp", ca_key)
            os.replace(ca_pem + ".tmp", ca_pem)
        shutil.copy(ca_pem, path_of("ca.pem"))
        shutil.copy(ca_key, path_of("ca.key"))


def issue(name, subject, extensions, serial):
    """A certificate NAME.pem (key NAME.key) for SUBJECT, issued by the test authority."""
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
            "-keyout", path_of(name + ".key"), "-out", path_of(name + ".csr"))
    with open(path_of(name + ".ext"), "w") as f:
        f.write(extensions + "basicConstraints=CA:FALSE\nauthorityKeyIdentifier=keyid\nsubjectKeyIdentifier=hash\n")
    openssl("x509", "-req", "-in", path_of(name + ".csr"), "-CA", path_of("ca.pem"), "-CAkey", path_of("ca.key"),
            "-set_serial", str(int(time.time() * 1000) + serial), "-days", "2", "-extfile", path_of(name + ".ext"),
            "-out", path_of(name + ".pem"))


def make_certificates():
    make_authority()
    issue("server", "/CN=localhost", "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
          "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n", 0)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
            "-keyout", path_of("bad.key"), "-out", path_of("bad.pem"))


sign_lock = threading.Lock()


def signed_copy(name, tamper):
    with sign_lock:
        if not os.path.exists(path_of("code.pem")):
            issue("code", "/CN=Quazelbrook Test Publisher",
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n", 1)
        out = path_of(name + ".signed")
        if not os.path.exists(out):
            subprocess.run(["osslsigncode", "sign", "-certs", path_of("code.pem"), "-key", path_of("code.key"),
                            "-n", "Quazelbrook test", "-in", path_of(name), "-out", out],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            data = bytearray(f.read())
    if tamper:
        data[len(data) // 3] ^= 0xFF
    return bytes(data)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with counter_lock:
            counter[0] += 1
            n = counter[0]
            if body:
                with open(path_of("body-%d.bin" % n), "wb") as f:
                    f.write(body)
            with open(path_of("requests.log"), "a") as f:
                f.write(json.dumps({"n": n, "method": self.command, "path": self.path,
                                    "type": self.headers.get("Content-Type", ""), "size": len(body)}) + "\n")
        try:
            with open(path_of("routes.json")) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.command + " " + self.path.split("?", 1)[0])
        if route is None:
            route = {"status": 404, "body": "not found"}
        if route.get("delay"):
            time.sleep(route["delay"])
        if "signed" in route:
            data = signed_copy(route["signed"], route.get("tamper", False))
        elif "file" in route:
            with open(path_of(route["file"]), "rb") as f:
                data = f.read()
        else:
            data = route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", route.get("type", "application/octet-stream"))
        self.send_header("Content-Length", str(route.get("length", len(data))))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    do_GET = answer
    do_POST = answer


def serve(cert, key):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    make_certificates()
    # The trusted chain: the server's certificate followed by its authority.
    with open(path_of("chain.pem"), "w") as out:
        for name in ("server.pem", "ca.pem"):
            with open(path_of(name)) as f:
                out.write(f.read())
    good = serve(path_of("chain.pem"), path_of("server.key"))
    bad = serve(path_of("bad.pem"), path_of("bad.key"))
    for name, server in (("badport", bad), ("port", good)):
        with open(path_of(name + ".tmp"), "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(path_of(name + ".tmp"), path_of(name))
    end = time.time() + LIFETIME
    while time.time() < end and not os.path.exists(path_of("stop")) and os.path.isdir(STATE):
        time.sleep(0.1)
    good.shutdown()
    bad.shutdown()
    for name in ("port", "badport"):
        try:
            os.remove(path_of(name))
        except OSError:
            pass


if __name__ == "__main__":
    main()
