#!/usr/bin/python3
"""Loopback FTP peers for the FTP client's tests and benchmark, all on 127.0.0.1 in one process.

  ftp_server.py ROOT STATE [--tls]

ROOT is served (anonymous: read only; "qzuser"/"qzpass": everything). STATE receives "ports"
(NAME=port lines), "pid" and, with --tls, the self-signed certificate. The servers:
  PLAIN  pyftpdlib as it is (LIST, no MLSD in FEAT); RETR of a file named "drop.bin" answers 150
         and then drops the control connection
  MLSD   the same, with "MLSD" among the features of FEAT
  DOS    LIST in the MS-DOS form, names sent as their bytes on disk (not re-encoded)
  TLS    explicit FTPS ("AUTH TLS"), TLS required on control and data connections, and every data
         connection must resume the control connection's TLS session (else "522" and no data)
"""
import os
import subprocess
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

root, state = sys.argv[1], sys.argv[2]
with_tls = "--tls" in sys.argv[3:]
os.makedirs(root, exist_ok=True)
os.makedirs(state, exist_ok=True)

auth = DummyAuthorizer()
auth.add_user("qzuser", "qzpass", root, perm="elradfmwMT")
auth.add_anonymous(root, perm="elr")


class PlainHandler(FTPHandler):
    authorizer = auth
    passive_ports = None

    def ftp_RETR(self, file):
        if os.path.basename(file) == "drop.bin":
            self.respond("150 File status okay. About to open data connection.")
            self.close()
            return
        return super().ftp_RETR(file)


class MLSDHandler(PlainHandler):
    def ftp_FEAT(self, line):
        self.push("211-Features supported:\r\n MLSD\r\n MLST type*;size*;modify*;\r\n REST STREAM\r\n211 End FEAT.\r\n")


class DOSFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            path = os.path.join(basedir, name)
            try:
                st = os.stat(path)
            except OSError:
                continue
            t = time.localtime(st.st_mtime)
            stamp = time.strftime("%m-%d-%y  %I:%M%p", t)
            size = "<DIR>         " if os.path.isdir(path) else "%14d" % st.st_size
            raw = os.fsencode(name)
            yield stamp.encode() + b"       " + size.encode() + b" " + raw + b"\r\n"


class DOSHandler(PlainHandler):
    abstracted_fs = DOSFS

    def ftp_SYST(self, line):
        self.respond("215 Windows_NT")


# Names a Windows client must not take as they stand: a name climbing out of the target folder
# (backslashes are plain characters in Unix names), and a name that is not UTF-8.
os.makedirs(os.path.join(root, "hostile"), exist_ok=True)
with open(os.path.join(root, "hostile", "..\\..\\evil.txt"), "w") as f:
    f.write("evil")
with open(os.path.join(root, "hostile", "fine.txt"), "w") as f:
    f.write("fine")
os.makedirs(os.path.join(root, "latin1"), exist_ok=True)
with open(os.path.join(os.fsencode(root), b"latin1", b"caf\xe9.txt"), "w") as f:
    f.write("latin1")

servers = {}
io = IOLoop.instance()
for name, handler in (("PLAIN", PlainHandler), ("MLSD", MLSDHandler), ("DOS", DOSHandler)):
    servers[name] = FTPServer(("127.0.0.1", 0), handler, ioloop=io)

if with_tls:
    from OpenSSL import SSL
    from OpenSSL._util import lib as _ssl_lib
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    cert = os.path.join(state, "cert.pem")
    key = os.path.join(state, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=localhost"], check=True, capture_output=True)
    ctx = SSL.Context(SSL.SSLv23_METHOD)
    ctx.use_certificate_chain_file(cert)
    ctx.use_privatekey_file(key)
    ctx.set_session_id(b"qz-ftp-tests")

    class ReuseDTP(TLS_DTPHandler):
        def handle_ssl_established(self):
            if not _ssl_lib.SSL_session_reused(self.socket._ssl):
                self.cmd_channel.respond("522 Data connections must resume the TLS session of the control connection")
                self.cmd_channel.log("data connection without TLS session reuse refused")
                self.close()

    class TLSHandler(TLS_FTPHandler):
        authorizer = auth
        ssl_context = ctx
        tls_control_required = True
        tls_data_required = True
        dtp_handler = ReuseDTP

    servers["TLS"] = FTPServer(("127.0.0.1", 0), TLSHandler, ioloop=io)

with open(os.path.join(state, "ports.tmp"), "w") as f:
    for name, s in servers.items():
        f.write("%s=%d\n" % (name, s.socket.getsockname()[1]))
os.replace(os.path.join(state, "ports.tmp"), os.path.join(state, "ports"))
with open(os.path.join(state, "pid"), "w") as f:
    f.write(str(os.getpid()))
import logging
logging.basicConfig(filename=os.path.join(state, "server.log"), level=logging.INFO)
io.loop()
