#!/usr/bin/env python3
"""Writes the benchmark inputs: a.txt (200,000 lines) and b_<case>.txt for its cases, and c_left.txt,
the left file of the common30 case."""
import random, sys, os

out = sys.argv[1]
rng = random.Random(20261212)
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "theta", "kappa", "lambda", "sigma",
         "omega", "value", "count", "index", "buffer", "result", "return", "if", "else", "while"]

def line(i):
    return "%6d: %s = %s(%d, %s);" % (i, rng.choice(words), rng.choice(words), rng.randrange(100000),
                                       " ".join(rng.choice(words) for _ in range(rng.randrange(2, 6))))

N = 200000
a = [line(i) for i in range(N)]

def write(name, lines):
    with open(os.path.join(out, name), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")

write("a.txt", a)
for name, changed in (("changed100", 100), ("changed10000", 10000)):
    b = list(a)
    for i in rng.sample(range(N), changed):
        b[i] = "changed %d %s" % (i, line(N + i))
    write("b_%s.txt" % name, b)
b = list(a)
for i in sorted(rng.sample(range(N), 2000), reverse=True):
    b.insert(i, "inserted %d %s" % (i, line(N + i)))
write("b_inserted2000.txt", b)
# Nothing in common with a.txt, and a.txt itself with LF line ends (a.txt has CR LF).
write("b_unrelated.txt", ["other %d %s" % (i, line(2 * N + i)) for i in range(N)])
# Two unrelated source-like files (neither is a.txt) whose lines are 30 % drawn from a dozen common
# ones (braces, blank lines, returns ...): the common lines match everywhere, nothing else does.
common = ["", "{", "}", "  }", "    return result;", "  return 0;", "} else {", "    break;", "#endif",
          "  // ----------------------------------------------------------------", "      continue;", "};"]
def common_file(tag):
    return [rng.choice(common) if rng.random() < 0.3 else "%s %d %s" % (tag, i, line(3 * N + i)) for i in range(N)]
write("c_left.txt", common_file("left"))
write("b_common30.txt", common_file("right"))
# 1 % of the lines changed.
b = list(a)
for i in rng.sample(range(N), N // 100):
    b[i] = "changed %d %s" % (i, line(N + i))
write("b_changed1pct.txt", b)
with open(os.path.join(out, "b_lineends.txt"), "w", newline="\n") as f:
    f.write("\n".join(a) + "\n")
