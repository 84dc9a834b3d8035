#!/usr/bin/env bash
# Starts or stops the loopback FTP peers of tests/peers/ftp_server.py (or, with --hostile, the
# crafted server of tests/peers/ftp_hostile.py, or with --real vsftpd, ProFTPD and Pure-FTPd of
# tests/peers/ftp_real.py).
#   ftp_server.sh start ROOT STATE [OPTIONS | --hostile | --real]  returns once STATE/ports is written
#   ftp_server.sh stop STATE                 ends the server started there (by its process id)
set -euo pipefail
cmd=$1
case $cmd in
  start)
    root=$2 state=$3; shift 3
    script=ftp_server.py
    if [ "${1:-}" = --hostile ]; then script=ftp_hostile.py; shift; fi
    if [ "${1:-}" = --real ]; then script=ftp_real.py; shift; fi
    mkdir -p "$state"
    if [ -f "$state/pid" ]; then kill "$(cat "$state/pid")" 2>/dev/null || true; fi
    rm -rf "$root" "$state"/ports "$state"/pid
    mkdir -p "$root"
    setsid /usr/bin/python3 "$(dirname "$0")/$script" "$root" "$state" "$@" >"$state/stdout.log" 2>&1 < /dev/null &
    for _ in $(seq 1 600); do
      [ -f "$state/ports" ] && exit 0
      sleep 0.1
    done
    echo "ftp_server: the server did not start" >&2
    cat "$state/stdout.log" >&2
    exit 1 ;;
  stop)
    state=$2
    if [ -f "$state/pid" ]; then kill "$(cat "$state/pid")" 2>/dev/null || true; rm -f "$state/pid"; fi ;;
  *) echo "usage: $0 start ROOT STATE [--tls] [--cert-cases] [--implicit] [--hostile] [--real] | stop STATE" >&2; exit 2 ;;
esac
