#!/usr/bin/python3
"""The FTP servers users meet, from Debian's packages, as loopback peers of the FTP tests.

  ftp_real.py ROOT STATE

Starts vsftpd, ProFTPD and Pure-FTPd on free 127.0.0.1 ports, each serving a scratch root of
its own (ROOT/<server>) with plain FTP and explicit TLS ("AUTH TLS") on one port, and ProFTPD
also with implicit TLS on a second port. STATE receives "ports" with, per server NAME:
  NAME=port           plain FTP and explicit TLS
  NAME_ROOT=path      the scratch root on this machine
  NAME_BASE=path      the same folder as the server names it once logged in
  NAME_USER=user      and NAME_PASS=password, the account that may write
  NAME_VERSION=text   the server's version
(and PROFTPD_IMPLICIT=port), "pid", the certificate and each server's configuration and log.

vsftpd and ProFTPD run as "nobody"; vsftpd runs as one process that serves anonymous users
only, so its account is "anonymous" with writing allowed. Pure-FTPd's privilege-separated build
cannot start a session without root (it changes groups and user for each login and keeps its
state in /var/run/pure-ftpd), so its listener runs as root and every session as "nobody",
chrooted into its scratch root. The scratch roots carry default ACLs that let "nobody" write
whatever the tests (running as root) put there.

The folders every server serves besides what the tests write: "many" (a few thousand files),
"names" (spaces, Unicode, leading dashes, brackets), "linked" (a symbolic link to "names"),
"loop" (a folder holding a link back to itself), "zero.bin" (0 bytes) and "readonly" (a folder
the server may not write into).
"""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import time

root, state = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
servers_dir = os.environ.get("QZ_FTP_SERVERS", os.path.expanduser("~/.cache/quazelbrook/ftp-servers"))
os.makedirs(state, exist_ok=True)
nobody = pwd.getpwnam("nobody")
procs = []


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def own(path):
    os.chown(path, nobody.pw_uid, nobody.pw_gid)


def fill(top):
    """The scratch root of one server, writable by "nobody", with the shared fixture folders."""
    os.makedirs(top, exist_ok=True)
    subprocess.run(["setfacl", "-m", "u:nobody:rwx", "-d", "-m", "u:nobody:rwx", "-d", "-m", "m::rwx", top],
                   check=True)
    many = os.path.join(top, "many")
    os.makedirs(many)
    for i in range(3000):
        open(os.path.join(many, "f%04d.txt" % i), "w").close()
    names = os.path.join(top, "names")
    os.makedirs(names)
    for n in ("with spaces.txt", "-dash.txt", "--double", "[brackets] (and).txt", "\u00e9t\u00e9 \u65e5\u672c.txt"):
        with open(os.path.join(names, n), "w") as f:
            f.write(n)
    os.makedirs(os.path.join(names, "sub dir"))
    with open(os.path.join(names, "sub dir", "inner.txt"), "w") as f:
        f.write("inner")
    os.symlink("names", os.path.join(top, "linked"))
    os.makedirs(os.path.join(top, "loop"))
    with open(os.path.join(top, "loop", "l.txt"), "w") as f:
        f.write("l")
    os.symlink(".", os.path.join(top, "loop", "again"))
    open(os.path.join(top, "zero.bin"), "w").close()
    ro = os.path.join(top, "readonly")
    os.makedirs(ro)
    with open(os.path.join(ro, "kept.txt"), "w") as f:
        f.write("kept")
    subprocess.run(["setfacl", "-b", "-k", ro], check=True)
    subprocess.run(["setfacl", "-m", "u:nobody:r-x", os.path.join(ro, "kept.txt")], check=False)
    os.chmod(ro, 0o555)
    os.chmod(os.path.join(ro, "kept.txt"), 0o444)


def wait_port(port, proc, log):
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if proc.poll() is not None:
                sys.exit("%s did not start: see %s" % (proc.args[0] if isinstance(proc.args, list) else proc.args, log))
            time.sleep(0.05)
    sys.exit("no server on port %d: see %s" % (port, log))


def start(args, log, as_nobody=True):
    if as_nobody:
        args = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + args
    p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=open(log, "w"), stderr=subprocess.STDOUT,
                         start_new_session=True)
    procs.append(p)
    return p


def version(args):
    r = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return (r.stdout + r.stderr).strip().splitlines()[0] if (r.stdout + r.stderr).strip() else "?"


# One self-signed certificate for all of them (the tests answer the certificate question).
certs = os.path.join(state, "certs")
os.makedirs(certs, exist_ok=True)
os.chmod(certs, 0o755)
cert, key = os.path.join(certs, "cert.pem"), os.path.join(certs, "key.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
                "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
               check=True, capture_output=True)
for f in (cert, key):
    os.chmod(f, 0o644)
lines = []

# vsftpd: one process as "nobody", anonymous users who may write.
vs_root = os.path.join(root, "vsftpd")
fill(vs_root)
vs_dir = os.path.join(state, "vsftpd")
os.makedirs(vs_dir, exist_ok=True)
own(vs_dir)
vs_port = free_port()
vs_conf = os.path.join(vs_dir, "vsftpd.conf")
with open(vs_conf, "w") as f:
    f.write("\n".join([
        "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", "listen_port=%d" % vs_port,
        "background=NO", "run_as_launching_user=YES", "seccomp_sandbox=NO",
        "anonymous_enable=YES", "anon_root=" + vs_root, "no_anon_password=NO", "local_enable=NO",
        "write_enable=YES", "anon_upload_enable=YES", "anon_mkdir_write_enable=YES", "anon_other_write_enable=YES",
        "anon_world_readable_only=NO", "anon_umask=022", "connect_from_port_20=NO", "port_enable=YES",
        "pasv_enable=YES", "pasv_address=127.0.0.1",
        "ssl_enable=YES", "allow_anon_ssl=YES", "force_anon_logins_ssl=NO", "force_anon_data_ssl=NO",
        "require_ssl_reuse=YES", "rsa_cert_file=" + cert, "rsa_private_key_file=" + key,
        "xferlog_enable=YES", "vsftpd_log_file=" + os.path.join(vs_dir, "vsftpd.log"), "syslog_enable=NO", ""]))
own(vs_conf)
p = start(["/usr/sbin/vsftpd", vs_conf], os.path.join(vs_dir, "out.log"))
wait_port(vs_port, p, os.path.join(vs_dir, "out.log"))
lines += ["VSFTPD=%d" % vs_port, "VSFTPD_ROOT=" + vs_root, "VSFTPD_BASE=" + vs_root,
          "VSFTPD_USER=anonymous", "VSFTPD_PASS=qz@example.org",
          "VSFTPD_VERSION=" + version(["dpkg-query", "-W", "-f=vsftpd ${Version}", "vsftpd"])]

# ProFTPD: as "nobody", a virtual account of its own file, explicit TLS and, on a second port,
# implicit TLS.
# The cache lies below root's home, which "nobody" cannot enter: the server and its modules are
# copied next to its configuration.
pro = os.path.join(state, "proftpd-bin")
shutil.rmtree(pro, ignore_errors=True)
for part in ("usr/sbin", "usr/lib/proftpd"):
    shutil.copytree(os.path.join(servers_dir, "proftpd", part), os.path.join(pro, part))
pro_root = os.path.join(root, "proftpd")
fill(pro_root)
pro_dir = os.path.join(state, "proftpd")
os.makedirs(pro_dir, exist_ok=True)
own(pro_dir)
crypted = subprocess.run(["openssl", "passwd", "-5", "qzpass"], capture_output=True, text=True,
                         check=True).stdout.strip()
with open(os.path.join(pro_dir, "passwd"), "w") as f:
    f.write("qzuser:%s:%d:%d::%s:/bin/sh\n" % (crypted, nobody.pw_uid, nobody.pw_gid, pro_root))
with open(os.path.join(pro_dir, "group"), "w") as f:
    f.write("nogroup:x:%d:\n" % nobody.pw_gid)
for n in ("passwd", "group"):  # ProFTPD refuses an account file others can read
    os.chmod(os.path.join(pro_dir, n), 0o600)
    own(os.path.join(pro_dir, n))
pro_port, pro_implicit = free_port(), free_port()
common = """  AuthOrder mod_auth_file.c
  AuthUserFile {d}/passwd
  AuthGroupFile {d}/group
  RequireValidShell off
  UseFtpUsers off
  Umask 022
  AllowOverwrite on
  AllowStoreRestart on
  AllowRetrieveRestart on
  TransferLog none
  TLSEngine on
  TLSProtocol TLSv1.2 TLSv1.3
  TLSRSACertificateFile {cert}
  TLSRSACertificateKeyFile {key}
  TLSRequired off
  TLSVerifyClient off
  TLSLog {d}/tls.log
""".format(d=pro_dir, cert=cert, key=key)
with open(os.path.join(pro_dir, "proftpd.conf"), "w") as f:
    f.write("""ServerType standalone
ServerName "qz-proftpd"
DefaultServer on
DefaultAddress 127.0.0.1
SocketBindTight on
UseIPv6 off
Port {port}
PidFile {d}/pid
ScoreboardFile {d}/scoreboard
DelayTable none
WtmpLog off
UseReverseDNS off
SystemLog {d}/system.log
ModulePath {mods}
User nobody
Group nogroup
ControlsEngine off
LoadModule mod_tls.c
{common}
<VirtualHost 127.0.0.1>
  Port {implicit}
{common}  TLSOptions UseImplicitSSL
</VirtualHost>
""".format(port=pro_port, implicit=pro_implicit, d=pro_dir, mods=os.path.join(pro, "usr/lib/proftpd"),
           common=common))
p = start([os.path.join(pro, "usr/sbin/proftpd"), "--nodaemon", "-c", os.path.join(pro_dir, "proftpd.conf")],
          os.path.join(pro_dir, "out.log"))
wait_port(pro_port, p, os.path.join(pro_dir, "out.log"))
wait_port(pro_implicit, p, os.path.join(pro_dir, "out.log"))
lines += ["PROFTPD=%d" % pro_port, "PROFTPD_IMPLICIT=%d" % pro_implicit, "PROFTPD_ROOT=" + pro_root,
          "PROFTPD_BASE=" + pro_root, "PROFTPD_USER=qzuser", "PROFTPD_PASS=qzpass",
          "PROFTPD_VERSION=" + version([os.path.join(pro, "usr/sbin/proftpd"), "-v"])]

# Pure-FTPd: the listener as root (see above), each session as "nobody" chrooted into its root.
pure = os.path.join(servers_dir, "pure-ftpd")
pure_root = os.path.join(root, "pureftpd")
fill(pure_root)
pure_dir = os.path.join(state, "pureftpd")
os.makedirs(pure_dir, exist_ok=True)
# The account in pure-pw's file format, with a SHA-512 crypt hash: pure-pw's own choice is a
# deliberately slow function (a second a login here, and the tests log in many times).
pure_passwd = os.path.join(pure_dir, "passwd")
crypted = subprocess.run(["openssl", "passwd", "-6", "qzpass"], capture_output=True, text=True,
                         check=True).stdout.strip()
with open(pure_passwd, "w") as f:
    f.write("qzuser:%s:%d:%d::%s/./::::::::::::\n" % (crypted, nobody.pw_uid, nobody.pw_gid, pure_root))
subprocess.run([os.path.join(pure, "usr/bin/pure-pw"), "mkdb", os.path.join(pure_dir, "pureftpd.pdb"), "-f",
                pure_passwd], check=True, capture_output=True)
with open(os.path.join(pure_dir, "cert.pem"), "w") as f:
    f.write(open(key).read() + open(cert).read())
pure_port = free_port()
p = start([os.path.join(pure, "usr/sbin/pure-ftpd"), "-S", "127.0.0.1,%d" % pure_port, "-H", "-E", "-Y", "1",
           "-2", os.path.join(pure_dir, "cert.pem"), "-l", "puredb:" + os.path.join(pure_dir, "pureftpd.pdb"),
           "-g", os.path.join(pure_dir, "pid"), "-O", "clf:" + os.path.join(pure_dir, "transfer.log")],
          os.path.join(pure_dir, "out.log"), as_nobody=False)
wait_port(pure_port, p, os.path.join(pure_dir, "out.log"))
pure_version = version([os.path.join(pure, "usr/sbin/pure-ftpd"), "--help"])
lines += ["PUREFTPD=%d" % pure_port, "PUREFTPD_ROOT=" + pure_root, "PUREFTPD_BASE=/", "PUREFTPD_USER=qzuser",
          "PUREFTPD_PASS=qzpass", "PUREFTPD_VERSION=" + pure_version]


def end(*_):
    for proc in procs:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except OSError:
            pass
    for proc in procs:
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
    os._exit(0)


signal.signal(signal.SIGTERM, end)
signal.signal(signal.SIGINT, end)
with open(os.path.join(state, "ports.tmp"), "w") as f:
    f.write("\n".join(lines) + "\n")
os.replace(os.path.join(state, "ports.tmp"), os.path.join(state, "ports"))
with open(os.path.join(state, "pid"), "w") as f:
    f.write(str(os.getpid()))
while True:
    signal.pause()
