#!/usr/bin/env python3
"""The telegraph table's check: one changed entry fails it; a table from another Unihan version
passes with the differences listed. Usage: telegraph_table_test.py SCRIPT TABLE"""
import os
import subprocess
import sys
import tempfile
import importlib.machinery
import importlib.util

script, table = sys.argv[1], sys.argv[2]
loader = importlib.machinery.SourceFileLoader("make_telegraph_table", script)
generator = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(generator)
with open(table, encoding="utf-8") as f:
    version, content = generator.read_table(f.read())


def check(version, content):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "telegraph_table.inc")
        with open(path, "w", encoding="utf-8") as f:
            f.write(generator.write_table(version, content))
        run = subprocess.run([sys.executable, script, "--check", path], capture_output=True,
                             text=True)
        return run.returncode, run.stdout + run.stderr


failures = []
status, out = check(version, content)
if status != 0:
    failures.append(f"the committed table, written again, fails the check:\n{out}")

# 中's mainland code 0022 made 0023's neighbour 0024 (a code no character has).
changed = dict(content)
changed["kMainlandTelegraph"] = [(c, 24 if c == 0x4E2D else n) for c, n in
                                 content["kMainlandTelegraph"]]
status, out = check(version, changed)
if status != 1 or "U+4E2D 中 0022 only in the installed Unihan" not in out \
        or "U+4E2D 中 0024 only in the table" not in out:
    failures.append(f"one changed entry: exit {status}\n{out}")

# One suggestion fewer, in a table of another version: listed, not failed.
other = dict(content)
other["kSimplifiedSuggestions"] = content["kSimplifiedSuggestions"][1:]
status, out = check("0.0.0", other)
first = content["kSimplifiedSuggestions"][0]
if status != 0 or "1 differences" not in out or f"U+{first[0]:04X}" not in out:
    failures.append(f"another version: exit {status}\n{out}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
