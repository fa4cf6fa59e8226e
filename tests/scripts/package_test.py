#!/usr/bin/env python3
"""The release archive of a Windows build, made afresh by cpack in a folder of its own: its name,
exactly the three files in a folder of that name, programs for the build's processor that run
from there alone (no DLL beside them), and the read-me as Notepad needs it.

Usage: package_test.py CPACK CPACK-CONFIG WORK-FOLDER WINE-RUN ZIP-NAME MACHINE VERSION"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile

cpack, config, work, wine_run, zip_name, machine, version = sys.argv[1:]
wine_run = os.path.abspath(wine_run)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
made = subprocess.run([cpack, "--config", config, "-B", work], capture_output=True, text=True)
check(made.returncode == 0, "cpack failed: " + made.stdout + made.stderr)
archive = os.path.join(work, zip_name)
check(os.path.isfile(archive), zip_name + " not made; there are " + str(os.listdir(work)))
if failures:
    print("\n".join(failures))
    sys.exit(1)

folder = zip_name[: -len(".zip")]
with zipfile.ZipFile(archive) as z:
    names = sorted(z.namelist())
    check(names == [folder + "/README.txt", folder + "/quwei-cli.exe", folder + "/quwei.exe"],
          "the archive holds " + str(names))
    z.extractall(os.path.join(work, "unpacked"))
unpacked = os.path.join(work, "unpacked", folder)

for exe in ("quwei.exe", "quwei-cli.exe"):
    path = os.path.join(unpacked, exe)
    if not os.path.isfile(path):
        continue
    with open(path, "rb") as f:
        image = f.read(4096)
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    check(image[pe:pe + 4] == b"PE\0\0", exe + " is no PE image")
    (found,) = struct.unpack_from("<H", image, pe + 4)
    check(found == int(machine, 16), "%s is for machine 0x%x, not %s" % (exe, found, machine))

readme_path = os.path.join(unpacked, "README.txt")
if os.path.isfile(readme_path):
    with open(readme_path, "rb") as f:
        readme = f.read()
    check(readme.startswith(b"\xef\xbb\xbf"), "the read-me has no byte-order mark")
    check(b"\n" not in readme.replace(b"\r\n", b""), "the read-me has a line end other than CR LF")
    text = readme.decode("utf-8-sig")
    check(("quwei " + version) in text and "quwei-cli.exe" in text and "区位码" in text,
          "the read-me lacks the version or the programs: " + text[:200])
    check("Copyright © 1991-2022 Unicode, Inc." in text and "PERMISSION NOTICE" in text,
          "the read-me lacks the Unicode data's notice")

# Run from the unpacked folder alone: a DLL missing there would stop it.
cli = os.path.join(unpacked, "quwei-cli.exe")
ran = subprocess.run([wine_run, cli], input="啊阿\n".encode(), capture_output=True, cwd=unpacked)
check(ran.returncode == 0 and ran.stdout == "啊(1601) 阿(1602) \n".encode(),
      "the unpacked quwei-cli.exe gave %d, %r, %r" % (ran.returncode, ran.stdout, ran.stderr))

shutil.rmtree(work, ignore_errors=True)
print("\n".join(failures) if failures else "package_test: passed")
sys.exit(1 if failures else 0)
