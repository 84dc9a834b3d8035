#!/usr/bin/env python3
"""Turns the constants catalogue (Constants.lng) into the binary constants stream that the
programs carry as the RCDATA resource "DKLANG_CONSTS".

Stream (little-endian): byte version 3, byte auto-save flag 1, int32 count, then per constant
u16 name length + UTF-16LE name, u16 value length + UTF-16LE value (lengths in code units).

    make_constants.py Constants.lng out.bin
"""
import re
import struct
import sys


def unescape(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == '\\' and i + 1 < len(s):
            n = s[i + 1]
            if n == '\\':
                out.append('\\'); i += 2; continue
            if n == 'n':
                out.append('\r\n'); i += 2; continue
            if n == 't':
                out.append('\t'); i += 2; continue
            if i + 2 < len(s) and s[i + 1].isdigit() and s[i + 2].isdigit():
                out.append(chr(int(s[i + 1:i + 3]))); i += 3; continue
        out.append(c)
        i += 1
    return ''.join(out)


def read_catalogue(path):
    with open(path, encoding='utf-8-sig') as f:
        lines = f.read().splitlines()
    consts, seen, in_consts = [], set(), False
    for no, raw in enumerate(lines):
        line = raw.strip(' \t\r\n\x00')
        if not line or line.startswith(';'):
            continue
        if line.startswith('[') and line.endswith(']') and len(line) > 2:
            in_consts = line[1:-1].strip().upper() == '$CONSTANTS'
            continue
        if not in_consts or '=' not in line:
            continue
        name, value = line.split('=', 1)
        name = name.strip()
        if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', name):
            sys.exit(f'{path}:{no + 1}: invalid constant name "{name}"')
        if name.upper() in seen:
            sys.exit(f'{path}:{no + 1}: duplicate constant name "{name}"')
        seen.add(name.upper())
        consts.append((name, unescape(value.strip())))
    return consts


def utf16(s):
    b = s.encode('utf-16-le')
    n = len(b) // 2
    if n > 0xFFFF:
        sys.exit(f'text too long: {s[:40]}...')
    return struct.pack('<H', n) + b


def main():
    src, dst = sys.argv[1], sys.argv[2]
    consts = read_catalogue(src)
    data = bytearray(struct.pack('<BBi', 3, 1, len(consts)))
    for name, value in consts:
        data += utf16(name) + utf16(value)
    with open(dst, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
