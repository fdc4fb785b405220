#!/usr/bin/env python3
"""Writes the expected raw latency summary table of the data tests' scripted experiment.

The experiment: N = 6, two test blocks, practice blocks, the raw summary option on. Its
participant answers block b (1 to 8 in the order Con_Prac, Incon_Prac, Con_Test1, Incon_Test1,
Con_Test2, Incon_Test2, Con_Test3, Incon_Test3) so that the trial of type t (1 to 4) with target
exemplar k ends after 300 + 40 b + 13 t + 7 k ms, and the c-th trial of a type in presentation
order is answered wrong first when (b + t + c) mod 3 = 0. The first practice pair, which fails,
is 2000 ms slower and wrong first where (b + t + c) mod 3 = 1: the table must show the last
pair. Only blocks 1, 2, 7 and 8 run.

The table is laid out here record by record as its description gives it. This walk shares no
code with the program: it is the independent check of the program's output.

    python3 tests/data/raw_summary_golden.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "golden", "raw_summary_n6_two_test_blocks.csv")
N = 6
RAN = {1, 2, 7, 8}
CONSISTENT = {1, 3, 5, 7}


def latency(b, t, k):
    return 300 + 40 * b + 13 * t + 7 * k


def accuracy(b, t, c):
    return "Wrong" if (b + t + c) % 3 == 0 else "Correct"


def text(s):
    return '"' + s + '"'


def record(items):
    return ",".join(items) + "\r\n"


lines = []
pairs = [""] + ["Final Practise Block"] + [""] * 7 + ["Test Block 1"] + [""] * 7 + \
    ["Test Block 2"] + [""] * 7 + ["Test Block 3"]
assert len(pairs) == 26
lines.append(record(text(s) for s in pairs))
names = ["Consistent Practice Block", "Inconsistent Practice Block", "Consistent Test Block 1",
         "Inconsistent Test Block 1", "Consistent Test Block 2", "Inconsistent Test Block 2",
         "Consistent Test Block 3", "Inconsistent Test Block 3"]
blocks = [""]
for i, name in enumerate(names):
    blocks.append(name)
    if i < 7:
        blocks += [""] * 3
assert len(blocks) == 30
lines.append(record(text(s) for s in blocks))
types = [""]
for b in range(1, 9):
    word = "Con" if b in CONSISTENT else "Incon"
    types += ["Trial-type %d %s" % (t, word) for t in range(1, 5)]
assert len(types) == 33
lines.append(record(text(s) for s in types))

# Raw latencies: row k, the column of block b and type t holds the latency of the type's trial
# with target k; 0 beyond N in a block that ran, nothing in a block that did not.
for k in range(1, 13):
    row = [text("Target %d Raw Latency" % k)]
    for b in range(1, 9):
        for t in range(1, 5):
            if b not in RAN:
                row.append("")
            else:
                row.append(str(latency(b, t, k)) if k <= N else "0")
    lines.append(record(row))
lines.append(record([text("")]))
# Accuracies: row k holds the type's k-th trial in presentation order; nothing beyond N.
for k in range(1, 13):
    row = [text("Target " + str(k) + " Accuracy:")]
    for b in range(1, 9):
        for t in range(1, 5):
            row.append(text(accuracy(b, t, k)) if b in RAN and k <= N else "")
    lines.append(record(row))
lines.append(record([text("")]))
assert len(lines) == 29

with open(OUT, "w", newline="") as f:
    f.write("".join(lines))
