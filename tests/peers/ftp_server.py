#!/usr/bin/python3
"""Loopback FTP peers for the FTP client's tests and benchmark, all on 127.0.0.1 in one process.

  ftp_server.py ROOT STATE [--tls] [--cert-cases] [--implicit]

ROOT is served (anonymous: read only; "qzuser"/"qzpass": everything). STATE receives "ports"
(NAME=port lines), "pid" and, with --tls, the self-signed certificate. The servers:
  PLAIN  pyftpdlib as it is (LIST, no MLSD in FEAT); RETR of a file named "drop.bin" answers 150
         and then drops the control connection
  MLSD   the same, with "MLSD" among the features of FEAT
  DOS    LIST in the MS-DOS form, names sent as their bytes on disk (not re-encoded)
  TLS    explicit FTPS ("AUTH TLS"), TLS required on control and data connections, and every data
         connection must resume the control connection's TLS session (else "522" and no data)
With --cert-cases, explicit FTPS servers like TLS whose certificates are made for the case (for
"localhost" and 127.0.0.1 unless said otherwise), with a test authority of their own in
STATE/ftpca.pem (and .der) that the tests put in the system's store and take out again:
  TLSSELF     self-signed; while STATE/use-alt-cert exists, another self-signed certificate
  TLSEXPIRED  issued by the test authority, expired yesterday
  TLSNAME     issued by the test authority for "other.example"
  TLSCA       issued by the test authority, valid
With --implicit, vsftpd (a real server of Debian's package) serves ROOT/implicit read-only to
anonymous users with TLS from the first byte (implicit FTPS) on port IMPLICIT, as user "nobody",
with the TLSSELF certificate; it is ended with this process.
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
with_cases = "--cert-cases" in sys.argv[3:]
with_implicit = "--implicit" in sys.argv[3:]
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


def make_case_certificates():
    """The test authority and the certificates of the cases, as PEM files in STATE."""
    import datetime
    import ipaddress
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
    day = datetime.timedelta(days=1)

    def name(cn):
        return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Quazelbrook tests"),
                          x509.NameAttribute(NameOID.COMMON_NAME, cn)])

    def build(subject, key, issuer, issuer_key, start, end, sans, ca=False):
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
             .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end)
             .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
             .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False))
        if ca:
            b = b.add_extension(x509.KeyUsage(digital_signature=False, content_commitment=False,
                                              key_encipherment=False, data_encipherment=False, key_agreement=False,
                                              key_cert_sign=True, crl_sign=True, encipher_only=False,
                                              decipher_only=False), critical=True)
        else:
            b = b.add_extension(x509.SubjectAlternativeName(sans), critical=False)
            b = b.add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
        if issuer_key is not key:
            b = b.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                                critical=False)
        return b.sign(issuer_key, hashes.SHA256())

    def write(case, cert, key):
        with open(os.path.join(state, case + ".pem"), "wb") as f:
            f.write(cert.public_bytes(serialization.Encoding.PEM))
        with open(os.path.join(state, case + ".key"), "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                      serialization.NoEncryption()))

    local = [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
    ca_key = ec.generate_private_key(ec.SECP256R1())
    # A name of its own each run: the authority of the HTTPS tests stays apart.
    ca_name = name("Quazelbrook FTP test authority %d" % os.getpid())
    ca = build(ca_name, ca_key, ca_name, ca_key, now - day, now + 30 * day, None, ca=True)
    write("ftpca", ca, ca_key)
    with open(os.path.join(state, "ftpca.der"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.DER))
    for case, cn, sans, start, end, signed in (
            ("self", "localhost", local, now - day, now + 30 * day, False),
            ("self-alt", "localhost", local, now - day, now + 30 * day, False),
            ("expired", "localhost", local, now - 30 * day, now - day, True),
            ("name", "other.example", [x509.DNSName("other.example")], now - day, now + 30 * day, True),
            ("ca", "localhost", local, now - day, now + 30 * day, True)):
        key = ec.generate_private_key(ec.SECP256R1())
        if signed:
            cert = build(name(cn), key, ca_name, ca_key, start, end, sans)
        else:
            cert = build(name(cn), key, name(cn), key, start, end, sans)
        write(case, cert, key)


if with_cases or with_implicit:
    from OpenSSL import SSL
    from OpenSSL._util import lib as _ssl_lib
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    make_case_certificates()

    def case_context(case):
        c = SSL.Context(SSL.SSLv23_METHOD)
        c.use_certificate_chain_file(os.path.join(state, case + ".pem"))
        c.use_privatekey_file(os.path.join(state, case + ".key"))
        c.set_session_id(b"qz-ftp-" + case.encode())
        return c

    class CaseDTP(TLS_DTPHandler):
        def handle_ssl_established(self):
            if not _ssl_lib.SSL_session_reused(self.socket._ssl):
                self.cmd_channel.respond("522 Data connections must resume the TLS session of the control connection")
                self.close()

    def case_handler(case, alt=None):
        main_ctx = case_context(case)
        alt_ctx = case_context(alt) if alt else None

        class Handler(TLS_FTPHandler):
            authorizer = auth
            ssl_context = main_ctx
            tls_control_required = True
            tls_data_required = True
            dtp_handler = CaseDTP

            @classmethod
            def get_ssl_context(cls):
                if alt_ctx and os.path.exists(os.path.join(state, "use-alt-cert")):
                    return alt_ctx
                return main_ctx

        return Handler

if with_cases:
    for name_, case, alt in (("TLSSELF", "self", "self-alt"), ("TLSEXPIRED", "expired", None),
                             ("TLSNAME", "name", None), ("TLSCA", "ca", None)):
        servers[name_] = FTPServer(("127.0.0.1", 0), case_handler(case, alt), ioloop=io)

vsftpd = None
implicit_port = None
if with_implicit:
    import pwd
    import shutil
    import signal
    import socket
    import tempfile

    served = os.path.join(root, "implicit")
    os.makedirs(os.path.join(served, "pub"), exist_ok=True)
    with open(os.path.join(served, "pub", "implicit.txt"), "w") as f:
        f.write("over implicit TLS")
    # vsftpd reads its files as the user it runs as, and refuses a configuration it does not own.
    scratch = tempfile.mkdtemp(prefix="qz-vsftpd-")
    os.chmod(scratch, 0o755)
    nobody = pwd.getpwnam("nobody")
    for case in ("self.pem", "self.key"):
        shutil.copy(os.path.join(state, case), os.path.join(scratch, case))
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    implicit_port = probe.getsockname()[1]
    probe.close()
    conf = os.path.join(scratch, "vsftpd.conf")
    with open(conf, "w") as f:
        f.write("\n".join([
            "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", "listen_port=%d" % implicit_port,
            "background=NO", "run_as_launching_user=YES", "seccomp_sandbox=NO",
            "anonymous_enable=YES", "anon_root=" + served, "no_anon_password=YES", "local_enable=NO",
            "write_enable=NO", "hide_ids=YES", "pasv_enable=YES", "pasv_address=127.0.0.1",
            "ssl_enable=YES", "implicit_ssl=YES", "allow_anon_ssl=YES", "force_anon_logins_ssl=YES",
            "force_anon_data_ssl=YES", "require_ssl_reuse=YES",
            "rsa_cert_file=" + os.path.join(scratch, "self.pem"),
            "rsa_private_key_file=" + os.path.join(scratch, "self.key"),
            "xferlog_enable=YES", "vsftpd_log_file=" + os.path.join(scratch, "vsftpd.log"), "syslog_enable=NO", ""]))
    for n in [""] + os.listdir(scratch):
        os.chown(os.path.join(scratch, n), nobody.pw_uid, nobody.pw_gid)
    vsftpd = subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                               "/usr/sbin/vsftpd", conf], stdin=subprocess.DEVNULL,
                              stdout=open(os.path.join(state, "vsftpd.out"), "w"), stderr=subprocess.STDOUT)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", implicit_port), timeout=1).close()
            break
        except OSError:
            if vsftpd.poll() is not None:
                sys.exit("vsftpd did not start: see " + os.path.join(state, "vsftpd.out"))
            time.sleep(0.05)

    def end(*_):
        vsftpd.terminate()
        try:
            vsftpd.wait(5)
        except subprocess.TimeoutExpired:
            vsftpd.kill()
        shutil.rmtree(scratch, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)

with open(os.path.join(state, "ports.tmp"), "w") as f:
    for name, s in servers.items():
        f.write("%s=%d\n" % (name, s.socket.getsockname()[1]))
    if implicit_port:
        f.write("IMPLICIT=%d\n" % implicit_port)
os.replace(os.path.join(state, "ports.tmp"), os.path.join(state, "ports"))
with open(os.path.join(state, "pid"), "w") as f:
    f.write(str(os.getpid()))
import logging
logging.basicConfig(filename=os.path.join(state, "server.log"), level=logging.INFO)
io.loop()
