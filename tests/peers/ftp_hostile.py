#!/usr/bin/python3
"""A loopback FTP server that answers with crafted listings and transfers, for the client's tests.

  ftp_hostile.py ROOT STATE

STATE receives "ports" (NAME=port lines) and "pid". Any user and password log in. Two servers:
  LIST  listings in the "ls -l" form, no MLSD among the features
  MLSD  "MLSD" among the features; entries carry the "unique" fact (a link names its target's)
Both answer "PWD" with the path as the client typed it (links are not resolved), as servers that
show a virtual tree do. The tree (the same on both):
  /long       a file whose name has 32,760 characters, and "ok.txt"
  /cut        "half.bin" (200,000 bytes listed and by SIZE; half sent, then the data connection
              closed and "226"), "reset.bin" (half sent, then the data connection reset and "226"),
              "none.bin" (nothing sent and "226"), "whole.bin" (all 200,000 bytes)
  /loop       "a.txt" and two links back to "/loop" ("loop0 -> .", "loop1 -> /loop")
  /names      "trail " (a trailing blank), "dots..", " lead", a name of 250 characters, and a file
              and a folder both named "same" (the folder holds "in.txt")
  /pasv-other, /pasv-port0, /pasv-zero, /pasv-garbage
              folders whose listing's PASV reply names another host, port 0, 0.0.0.0 or nothing
  /oddlines   "good.txt", and (LIST only) two lines no listing format reads
  /real       ROOT/real on disk (files only, one level): the tests add and remove files there
Entering "/loop" more than 300 times on one connection is refused, so that a client that follows
the links for ever still ends.
"""
import os
import socket
import socketserver
import sys
import threading
import time

root, state = sys.argv[1], sys.argv[2]
os.makedirs(os.path.join(root, "real"), exist_ok=True)
os.makedirs(state, exist_ok=True)


def f(data=b"", size=None, send=None):
    # send: None all of data, "half" half then close, "reset" half then reset, "none" nothing
    return {"kind": "file", "data": data, "size": len(data) if size is None else size, "send": send}


def d(**children):
    return {"kind": "dir", "children": children}


def link(target):
    return {"kind": "link", "target": target}


CUT = b"c" * 200000
TREE = d()
TREE["children"] = {
    "long": d(**{"x" * 32760: f(b"long"), "ok.txt": f(b"ok")}),
    "cut": d(**{"half.bin": f(CUT, send="half"), "reset.bin": f(CUT, send="reset"),
                "none.bin": f(CUT, send="none"), "whole.bin": f(CUT)}),
    "loop": d(**{"a.txt": f(b"a"), "loop0": link("."), "loop1": link("/loop")}),
    "pasv-other": d(**{"x.txt": f(b"x")}),
    "pasv-port0": d(**{"x.txt": f(b"x")}),
    "pasv-zero": d(**{"x.txt": f(b"x")}),
    "pasv-garbage": d(**{"x.txt": f(b"x")}),
}
# Listing order matters for the pair named "same": the file comes first.
TREE["children"]["names"] = {"kind": "dir", "children": {
    "trail ": f(b"t"), "dots..": f(b"d"), " lead": f(b"lead"), "n" * 250: f(b"n250"),
    "same": f(b"file"), "same\x00dir": d(**{"in.txt": f(b"in")})}}
# Two lines no listing format reads among ordinary ones (LIST only).
TREE["children"]["oddlines"] = d(**{"good.txt": f(b"good")})
TREE["children"]["oddlines"]["extra"] = ["?????????? ? ? ? ?            ? broken", "something else entirely"]
TREE["children"]["real"] = d()  # listed here; served from ROOT/real (lookup)
PASV = {
    "/pasv-other": "227 Entering Passive Mode (10,1,2,3,4,5)",
    "/pasv-port0": "227 Entering Passive Mode (127,0,0,1,0,0)",
    "/pasv-zero": "227 Entering Passive Mode (0,0,0,0,4,5)",
    "/pasv-garbage": "227 Entering Passive Mode, more or less",
}


def shown(name):
    return name.split("\x00")[0]


def norm(path):
    out = []
    for seg in path.split("/"):
        if seg in ("", "."):
            continue
        if seg == "..":
            if out:
                out.pop()
        else:
            out.append(seg)
    return "/" + "/".join(out)


def join(cwd, arg):
    return norm(arg if arg.startswith("/") else cwd.rstrip("/") + "/" + arg)


def real_node(path):
    rel = path[len("/real"):].lstrip("/")
    full = os.path.join(root, "real", rel)
    if os.path.isdir(full):
        return {"kind": "dir", "children": {n: None for n in sorted(os.listdir(full))}, "real": full}
    if os.path.isfile(full):
        with open(full, "rb") as h:
            data = h.read()
        return f(data)
    return None


def lookup(path, depth=0, want_file=False):
    """The node at a path as typed (links followed), its resolved path, or (None, None). A file
    and a folder of one name: the file when want_file, else the folder."""
    if depth > 20:
        return None, None
    if path == "/real" or path.startswith("/real/"):
        n = real_node(path)
        return (n, path) if n else (None, None)
    node, resolved = TREE, "/"
    segs = [s for s in path.split("/") if s]
    for i, seg in enumerate(segs):
        prefer = "file" if want_file and i == len(segs) - 1 else "dir"
        if node["kind"] != "dir":
            return None, None
        child = None
        for name, c in node["children"].items():
            if shown(name) == seg:
                if child is None or c["kind"] == prefer:
                    child = c
        if child is None:
            return None, None
        here = resolved.rstrip("/") + "/" + seg
        if child["kind"] == "link":
            child, here = lookup(join(resolved, child["target"]), depth + 1)
            if child is None:
                return None, None
        node, resolved = child, here
    return node, norm(resolved)


def children(node):
    if "real" in node:
        return [(n, real_node("/real/" + n)) for n in node["children"]]
    return list(node["children"].items())


class Handler(socketserver.StreamRequestHandler):
    mlsd = False

    def reply(self, text):
        self.wfile.write(text.encode("latin-1", "surrogateescape") + b"\r\n")
        self.wfile.flush()

    def handle(self):
        self.cwd = "/"
        self.pasv = None
        self.loop_visits = 0
        self.reply("220 crafted server ready")
        while True:
            raw = self.rfile.readline(70000)
            if not raw:
                return
            line = raw.decode("utf-8", "surrogateescape").rstrip("\r\n")
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            fn = getattr(self, "do_" + cmd, None)
            if fn is None:
                self.reply("502 not implemented")
            elif fn(arg) is False:
                return

    def do_USER(self, arg):
        self.reply("331 password please")

    def do_PASS(self, arg):
        self.reply("230 logged in")

    def do_SYST(self, arg):
        self.reply("215 UNIX Type: L8")

    def do_FEAT(self, arg):
        feats = [" SIZE", " REST STREAM"] + ([" MLSD"] if self.mlsd else [])
        self.wfile.write(("211-Features:\r\n" + "\r\n".join(feats) + "\r\n211 End\r\n").encode())
        self.wfile.flush()

    def do_TYPE(self, arg):
        self.reply("200 type set")

    def do_REST(self, arg):
        self.reply("350 restart noted" if arg.strip() == "0" else "504 no restart here")

    def do_NOOP(self, arg):
        self.reply("200 ok")

    def do_OPTS(self, arg):
        self.reply("200 ok")

    def do_QUIT(self, arg):
        self.reply("221 bye")
        return False

    def do_PWD(self, arg):
        self.reply('257 "%s" is the current folder' % self.cwd)

    def do_CWD(self, arg):
        path = join(self.cwd, arg)
        node, resolved = lookup(path)
        if node is None or node["kind"] != "dir":
            self.reply("550 no such folder")
            return
        if resolved == "/loop":
            self.loop_visits += 1
            if self.loop_visits > 300:
                self.reply("550 that is enough of this loop")
                return
        self.cwd = path
        self.reply("250 folder changed")

    def do_CDUP(self, arg):
        return self.do_CWD("..")

    def do_SIZE(self, arg):
        node, _ = lookup(join(self.cwd, arg), want_file=True)
        if node is None or node["kind"] != "file":
            self.reply("550 no such file")
        else:
            self.reply("213 %d" % node["size"])

    def do_EPSV(self, arg):
        self.reply("500 use PASV")

    def do_PASV(self, arg):
        if self.pasv:
            self.pasv.close()
            self.pasv = None
        crafted = PASV.get(lookup(self.cwd)[1])
        if crafted:
            self.reply(crafted)
            return
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        s.listen(1)
        s.settimeout(10)
        self.pasv = s
        port = s.getsockname()[1]
        self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))

    def data(self):
        if not self.pasv:
            self.reply("425 use PASV first")
            return None
        self.reply("150 opening data connection")
        try:
            conn, _ = self.pasv.accept()
        except OSError:
            conn = None
        self.pasv.close()
        self.pasv = None
        if conn is None:
            self.reply("425 no data connection")
        return conn

    def listing(self, node):
        lines = []
        for name, c in children(node):
            shown_name = shown(name)
            stamp = "Jan 02  2024"
            if self.mlsd:
                if c["kind"] == "link":
                    target, resolved = lookup(join(self.cwd, c["target"]))
                    c = target
                    unique = resolved.encode().hex()
                else:
                    unique = lookup(join(self.cwd, shown_name))[1].encode().hex() + \
                        ("f" if c["kind"] == "file" else "")
                kind = "dir" if c["kind"] == "dir" else "file"
                size = ";size=%d" % c["size"] if kind == "file" else ""
                lines.append("type=%s%s;modify=20240102030405;unique=%s; %s" % (kind, size, unique, shown_name))
            elif c["kind"] == "link":
                lines.append("lrwxrwxrwx 1 u g 1 %s %s -> %s" % (stamp, shown_name, c["target"]))
            elif c["kind"] == "dir":
                lines.append("drwxr-xr-x 2 u g 4096 %s %s" % (stamp, shown_name))
            else:
                lines.append("-rw-r--r-- 1 u g %d %s %s" % (c["size"], stamp, shown_name))
        if not self.mlsd:
            lines += node.get("extra", [])
        return "".join(l + "\r\n" for l in lines).encode("utf-8", "surrogateescape")

    def do_LIST(self, arg):
        node, _ = lookup(self.cwd)
        if node is None:
            self.reply("550 gone")
            return
        conn = self.data()
        if conn:
            conn.sendall(self.listing(node))
            conn.close()
            self.reply("226 listing sent")

    do_MLSD = do_LIST

    def do_RETR(self, arg):
        node, _ = lookup(join(self.cwd, arg), want_file=True)
        if node is None or node["kind"] != "file":
            self.reply("550 no such file")
            return
        conn = self.data()
        if not conn:
            return
        data, how = node["data"], node["send"]
        if how in ("half", "reset"):
            data = data[:len(data) // 2]
        elif how == "none":
            data = b""
        conn.sendall(data)
        if how == "reset":
            time.sleep(0.2)
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        conn.close()
        self.reply("226 transfer complete")


class MLSDHandler(Handler):
    mlsd = True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


servers = {"LIST": Server(("127.0.0.1", 0), Handler), "MLSD": Server(("127.0.0.1", 0), MLSDHandler)}
for s in servers.values():
    threading.Thread(target=s.serve_forever, daemon=True).start()
with open(os.path.join(state, "ports.tmp"), "w") as h:
    for name, s in servers.items():
        h.write("%s=%d\n" % (name, s.server_address[1]))
os.replace(os.path.join(state, "ports.tmp"), os.path.join(state, "ports"))
with open(os.path.join(state, "pid"), "w") as h:
    h.write(str(os.getpid()))
while True:
    time.sleep(3600)
