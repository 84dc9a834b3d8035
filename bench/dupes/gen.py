#!/usr/bin/env python3
"""Writes the benchmark tree: 50,000 files, about 1 GiB, in 500 folders two levels deep. Sizes come
from a small set, so most files share their size with others; 3,000 files are copies of other files
(some groups of three or more), and 2,000 files share the first 4 KB of a file of their size and then
differ, so that only a full read tells them apart. Random data, fixed seed."""
import os
import random
import sys

root = sys.argv[1]
total_files = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
rng = random.Random(38)
folders = [os.path.join(root, f"d{a:02d}", f"e{b:02d}") for a in range(20) for b in range(25)]
for f in folders:
    os.makedirs(f, exist_ok=True)

# 2,500 sizes: a tenth of them at most 1 KB, the rest up to 42 KB (mean about 21 KB).
sizes = [rng.randint(1, 1024) for _ in range(250)] + [rng.randint(1025, 42000) for _ in range(2250)]
copies, near = total_files * 6 // 100, total_files * 4 // 100  # 3,000 and 2,000 of 50,000
originals = total_files - copies - near
written = []  # (path, size, data) of originals, kept for copies
n = 0

def path():
    global n
    n += 1
    return os.path.join(folders[n % len(folders)], f"f{n:06d}.bin")

for _ in range(originals):
    size = rng.choice(sizes)
    data = os.urandom(size)
    p = path()
    with open(p, "wb") as fh:
        fh.write(data)
    if len(written) < 20000:
        written.append((size, data))
for _ in range(copies):
    size, data = rng.choice(written)
    with open(path(), "wb") as fh:
        fh.write(data)
big = [w for w in written if w[0] > 8192]
for _ in range(near):
    size, data = rng.choice(big)
    with open(path(), "wb") as fh:
        fh.write(data[:4096] + os.urandom(size - 4096))
