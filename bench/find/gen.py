#!/usr/bin/env python3
"""Generates the find benchmark's trees under the given folder.
   names/   : 200,000 empty files (20 x 20 folders of 500, half "*.txt") and their 420 folders
   content/ : 2 GiB in 2,048 files of 1 MiB in 16 folders: half ASCII text, half UTF-16LE text
              with a mark; every tenth ASCII file holds the ASCII phrase near its end, every tenth
              UTF-16 file the UTF-16 phrase (given as arguments)."""
import os
import random
import sys

root, ascii_phrase, wide_phrase = sys.argv[1], sys.argv[2], sys.argv[3]

names = os.path.join(root, "names")
if not os.path.isdir(names):
    for a in range(20):
        for b in range(20):
            d = os.path.join(names, "d%02d" % a, "e%02d" % b)
            os.makedirs(d)
            for f in range(500):
                open(os.path.join(d, "f%03d.%s" % (f, "txt" if f % 2 else "dat")), "wb").close()

content = os.path.join(root, "content")
if not os.path.isdir(content):
    rnd = random.Random(25)
    words = ["".join(rnd.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
             for _ in range(5000)]
    text = []
    size = 0
    while size < 2 * 1024 * 1024:
        w = rnd.choice(words)
        text.append(w)
        size += len(w) + 1
    text = " ".join(text)
    mib = 1024 * 1024
    for i in range(2048):
        d = os.path.join(content, "g%02d" % (i % 16))
        os.makedirs(d, exist_ok=True)
        start = (i * 7919) % (len(text) - mib)
        if i < 1024:
            body = text[start:start + mib]
            if i % 10 == 0:
                body = body[:mib - 200] + " " + ascii_phrase + " " + body[mib - 200 + len(ascii_phrase) + 2:]
            data = body.encode("ascii")[:mib]
            name = "a%04d.txt" % i
        else:
            units = mib // 2 - 1
            body = text[start:start + units]
            if i % 10 == 0:
                body = body[:units - 200] + " " + wide_phrase + " " + body[units - 200 + len(wide_phrase) + 2:]
            data = b"\xff\xfe" + body.encode("utf-16-le")
            name = "w%04d.txt" % i
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
