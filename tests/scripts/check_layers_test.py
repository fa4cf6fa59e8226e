#!/usr/bin/env python3
"""scripts/check-layers on small trees: a tree that keeps the rules passes, and each kind of
breach fails with its file and line named.
  check_layers_test.py CHECK_LAYERS WORK_DIR"""
import pathlib
import shutil
import subprocess
import sys

check_layers, work = sys.argv[1], pathlib.Path(sys.argv[2])

SOUND = {
    "lookup/text.h": '#pragma once\n#include <string>\n#include <emmintrin.h>\n',
    "os/file.h": '#include "lookup/text.h"\n',
    "os/file_win32.cpp": '#include <windows.h>\n#ifdef _WIN32\n#endif\n#include "os/file.h"\n',
    "ui/qt/widgets.cpp": '#include <QWidget>\n#include "ui/application.h"\n#include "os/file.h"\n',
    "ui/application.h": '#include "lookup/text.h"\n// #include "app/actions.h" in a comment\n',
    "app/qt/main.cpp": '#include <QApplication>\n#include "ui/qt/widgets.h"\n#include "app/actions.h"\n',
    "app/win32/quwei.rc": '#include "resource_ids.h"\n',
}
# Each breach, and the line that check-layers must print for it.
BREACHES = [
    ("lookup/query.cpp", '#include <vector>\n#include <unistd.h>\n', "src/lookup/query.cpp:2: lookup/ includes <unistd.h>"),
    ("lookup/query.cpp", '#include "os/file.h"\n', 'src/lookup/query.cpp:1: lookup/ includes os/ ("os/file.h")'),
    ("history/history.cpp", '#include "ui/application.h"\n', "src/history/history.cpp:1: history/ includes ui/"),
    ("ui/application.cpp", '\n#include "ui/qt/widgets.h"\n', "src/ui/application.cpp:2: ui/ includes ui/qt/"),
    ("app/actions.cpp", '#include <QString>\n', "src/app/actions.cpp:1: <QString> outside the toolkit folders"),
    ("shell/shortcut.cpp", '#include <windows.h>\n', "src/shell/shortcut.cpp:1: <windows.h> outside the toolkit folders"),
    ("cli/main.cpp", '#if defined(_WIN32)\n#endif\n', "src/cli/main.cpp:1: #if on the system"),
    ("history/journal.cpp", '#ifdef Q_OS_WIN\n#endif\n', "src/history/journal.cpp:1: #ifdef on the system"),
    ("newroom/thing.cpp", '#include "lookup/text.h"\n', "src/newroom/thing.cpp: in no folder of the rules"),
    ("os/file.cpp", '#include "nowhere/x.h"\n', 'src/os/file.cpp:1: "nowhere/x.h" is in no folder of the rules'),
]


def make_tree(name, files):
    root = work / name
    shutil.rmtree(root, ignore_errors=True)
    for path, text in files.items():
        file = root / "src" / path
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text(text, encoding="utf-8")
    return root


def run(root):
    done = subprocess.run([sys.executable, check_layers, str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout


failures = []
code, out = run(make_tree("sound", SOUND))
if code != 0:
    failures.append(f"a tree that keeps the rules failed:\n{out}")
for n, (path, text, expected) in enumerate(BREACHES):
    code, out = run(make_tree(f"breach{n}", {**SOUND, path: text}))
    if code != 1 or expected not in out:
        failures.append(f"{path}: expected exit 1 and {expected!r}, got {code}:\n{out}")
code, out = run(make_tree("empty", {}))
if code != 1:
    failures.append(f"a tree with no source passed:\n{out}")

for failure in failures:
    print("check_layers_test:", failure)
if failures:
    sys.exit(1)
print(f"check_layers_test: {len(BREACHES)} breaches found, the sound tree passed")
