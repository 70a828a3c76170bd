#!/usr/bin/python3
"""Writes a whole CI run's times into doc/ci-times.md, the section for its
number of cores, and keeps the others (.ci/run calls it once every step
has passed):

    STEP SECONDS BUDGET lines | .ci/times.py doc/ci-times.md CORES COMMIT SECONDS
"""

import re
import sys

HEAD = """# CI's times

What each step of CI took in the last whole run that passed (`bash .ci/run`,
from a clean tree, setup included), on the machine it ran on, a section for
each number of cores; `.ci/run` writes it, and nothing else does. Each
step's budget is its share of CI's hour on 2 cores (`.ci/budgets.json`); a
step that took longer is marked.
"""


def main():
    path, cores, commit, total = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    rows = [line.split() for line in sys.stdin if line.strip()]
    try:
        with open(path) as f:
            text = f.read()
    except FileNotFoundError:
        text = HEAD
    sections = dict(re.findall(r"^## (\d+) cores\n(.*?)(?=^## |\Z)", text, re.M | re.S))
    table = ["The run of %s: %d s in all." % (commit, total), "",
             "| step | seconds | budget |", "|---|---|---|"]
    for step, seconds, budget in rows:
        mark = " (over its budget)" if int(seconds) > int(budget) else ""
        table.append("| `%s` | %s%s | %s |" % (step, seconds, mark, budget))
    sections[str(cores)] = "\n".join(table)
    out = HEAD
    for n in sorted(sections, key=int):
        out += "\n## %s cores\n\n%s\n" % (n, sections[n].strip("\n"))
    with open(path, "w") as f:
        f.write(out)


if __name__ == "__main__":
    main()
