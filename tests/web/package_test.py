#!/usr/bin/env python3
"""The web release archive: cpack makes quwei-<version>-web.zip, a folder of that name holding
the page's files and nothing else, byte for byte those of site/, and the service worker's list
names every one of them.

    package_test.py CPACK CPACK_CONFIG WORK_FOLDER SITE_FOLDER ZIP_NAME
"""
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

cpack, config, work, site, name = sys.argv[1:6]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
subprocess.run([cpack, "--config", config, "-B", work], check=True, stdout=subprocess.DEVNULL)
folder = name[: -len(".zip")]
failures = 0


def check(ok, what):
    global failures
    print(("ok   " if ok else "FAIL ") + what)
    failures += 0 if ok else 1


with zipfile.ZipFile(os.path.join(work, name)) as archive:
    names = sorted(n for n in archive.namelist() if not n.endswith("/"))
    expected = sorted(f"{folder}/{f}" for f in os.listdir(site))
    check(names == expected, f"{name} holds {folder}/ with the {len(expected)} files of the page")
    same = all(archive.read(f"{folder}/{f}") == open(os.path.join(site, f), "rb").read()
               for f in os.listdir(site))
    check(same, "each file as the build made it")
    worker = archive.read(f"{folder}/sw.js").decode("utf-8")
    listed = json.loads(re.search(r"const kFiles = (\[.*?\]);", worker).group(1))
    others = sorted(n[len(folder) + 1:] for n in names if not n.endswith("/sw.js"))
    check(sorted(f for f in listed if f != "./") == others and "./" in listed,
          "the service worker keeps every other file of the archive, and the page's address")
sys.exit(1 if failures else 0)
