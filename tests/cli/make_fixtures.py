#!/usr/bin/env python3
"""Writes the inputs and expected outputs of quwei-cli's code tests into OUTDIR, from sources
that share nothing with the program: Python's gb2312 codec for the characters of GB 2312, and
for the bytes of every other character GB 18030-2022: Python's gb18030 codec (the 2000 edition)
with the changes of 2005 and 2022 written out below. Nothing comes from the host's iconv, whose
GB18030 differs from one glibc to the next.

Python's gb2312 codec follows the old Unicode mapping for two symbols, 0104 (U+30FB) and 0110
(U+2015); GB 18030 and code page 936 give them U+00B7 and U+2014, which is what text from any
current system holds. These two are taken from Python's gb18030 codec, and the script checks
that they are the only two that differ.

The telegraph columns come from the committed telegraph table, read back by its generator
(scripts/make-telegraph-table; the lookup tests compare that table with Unihan itself).

  table.in, table.tsv    every code point of the Basic Multilingual Plane but LF, CR and the
                         surrogates, and a sample above it, 256 to a line; the rows expected
  table-json.in, .jsonl  a few lines of the same, as JSON objects
  table.gbk, table-gbk.tsv  the 7,445 characters as code page 936 bytes, a zone to a line, and
                         a few characters outside GB 2312; the rows expected (in those bytes)
  decode-FORM.in         the 7,445 codes of GB 2312 in each form, a zone to a line
  gb2312.txt             the characters they decode to
"""
import json
import os
import sys
import importlib.machinery
import importlib.util

out_dir, telegraph_script, telegraph_table = sys.argv[1:4]
os.makedirs(out_dir, exist_ok=True)

loader = importlib.machinery.SourceFileLoader("make_telegraph_table", telegraph_script)
generator = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
loader.exec_module(generator)
with open(telegraph_table, encoding="utf-8") as f:
    _, telegraph_content = generator.read_table(f.read())
telegraph = {}
for book in ("kMainlandTelegraph", "kTaiwanTelegraph"):
    codes = {}
    for c, code in telegraph_content[book]:
        codes.setdefault(c, []).append(f"{code:04d}")
    telegraph[book] = {c: " ".join(sorted(v)) for c, v in codes.items()}

# The characters of GB 2312, by code.
gb2312 = {}
for zone in range(1, 95):
    for position in range(1, 95):
        pair = bytes([0xA0 + zone, 0xA0 + position])
        try:
            c = pair.decode("gb2312")
        except UnicodeDecodeError:
            continue
        current = pair.decode("gb18030")
        if current != c and (zone, position) not in ((1, 4), (1, 10)):
            sys.exit(f"make_fixtures: {zone:02d}{position:02d} differs unexpectedly")
        gb2312[(zone, position)] = current
if len(gb2312) != 7445:
    sys.exit(f"make_fixtures: {len(gb2312)} characters in GB 2312")
code_of = {c: code for code, c in gb2312.items()}

# GB 18030-2022 where it differs from Python's gb18030 codec (the 2000 edition): 2005 gave A8BC
# to U+1E3F, 2022 gave eighteen more two-byte codes to standard characters, and each Private Use
# code point that gave its two bytes up took the four bytes of the character that took them.
gb18030_2022 = {0x1E3F: "A8BC", 0xE7C7: "8135F437"}
for code, was, now in (
        (0xA6D9, 0xE78D, 0xFE10), (0xA6DA, 0xE78E, 0xFE12), (0xA6DB, 0xE78F, 0xFE11),
        (0xA6DC, 0xE790, 0xFE13), (0xA6DD, 0xE791, 0xFE14), (0xA6DE, 0xE792, 0xFE15),
        (0xA6DF, 0xE793, 0xFE16), (0xA6EC, 0xE794, 0xFE17), (0xA6ED, 0xE795, 0xFE18),
        (0xA6F3, 0xE796, 0xFE19), (0xFE59, 0xE81E, 0x9FB4), (0xFE61, 0xE826, 0x9FB5),
        (0xFE66, 0xE82B, 0x9FB6), (0xFE67, 0xE82C, 0x9FB7), (0xFE6D, 0xE832, 0x9FB8),
        (0xFE7E, 0xE843, 0x9FB9), (0xFE90, 0xE854, 0x9FBA), (0xFEA0, 0xE864, 0x9FBB)):
    gb18030_2022[now] = f"{code:04X}"
    gb18030_2022[was] = chr(now).encode("gb18030").hex().upper()


def gb18030(c):
    """The GB 18030-2022 bytes of the character `c`, in hex."""
    return gb18030_2022.get(ord(c)) or c.encode("gb18030").hex().upper()


points = [c for c in range(0, 0x10000) if c not in (0x0A, 0x0D) and not 0xD800 <= c <= 0xDFFF]
points += [0x10000, 0x1F600, 0x1F44D, 0x1F3FD, 0x20000, 0x20087, 0x20089, 0x200CC, 0x215D7,
           0x2298F, 0x241FE, 0x2A6D6, 0x2B740, 0x30000, 0xE0001, 0xF0000, 0x10FFFF]
chars = [chr(c) for c in points]


def fields(c):
    code = code_of.get(c)
    books = [telegraph[b].get(ord(c)) for b in ("kMainlandTelegraph", "kTaiwanTelegraph")]
    if code:
        zone, position = code
        return [f"{zone:02d}{position:02d}", f"{zone + 0x20:02X}{position + 0x20:02X}",
                f"{zone + 0xA0:02X}{position + 0xA0:02X}", f"U+{ord(c):04X}", None] + books
    return [None, None, None, f"U+{ord(c):04X}", gb18030(c)] + books


def tsv_character(c):
    return {"\t": "\\t", "\\": "\\\\"}.get(c, c)


lines = [chars[i:i + 256] for i in range(0, len(chars), 256)]
rows = ["character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n"]
for c in chars:
    rows.append("\t".join([tsv_character(c)] + [f or "" for f in fields(c)]) + "\n")
with open(os.path.join(out_dir, "table.in"), "wb") as f:
    f.write("\n".join("".join(line) for line in lines).encode("utf-8", "surrogatepass"))
with open(os.path.join(out_dir, "table.tsv"), "wb") as f:
    f.write("".join(rows).encode("utf-8"))

# JSON: controls, quotes, a backslash, GB 2312 from both ends, and characters outside it.
sample = "\x00\x1f\"\\a啊齄　，镕喆堃한😀\u20ac\ue78d塵個"
names = ["quwei", "guobiao", "neima", "unicode", "gb18030", "telegraph", "telegraph_tw"]
objects = []
for c in sample:
    record = {"character": c}
    record.update(zip(names, fields(c)))
    objects.append(json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n")
with open(os.path.join(out_dir, "table-json.in"), "wb") as f:
    f.write((sample[:6] + "\r\n" + sample[6:] + "\n").encode("utf-8"))
with open(os.path.join(out_dir, "table.jsonl"), "wb") as f:
    f.write("".join(objects).encode("utf-8"))

# --gbk --table: the bytes of every code, and after them the euro sign (0x80 in code page 936),
# a character of GBK outside GB 2312, a letter, and a lead byte that the end cuts off.
gbk_in, gbk_rows = [], [rows[0].encode("utf-8")]
for zone in sorted({z for z, _ in gb2312}):
    for position in range(1, 95):
        if (zone, position) in gb2312:
            pair = bytes([0xA0 + zone, 0xA0 + position])
            gbk_in.append(pair)
            gbk_rows.append(pair + ("\t" + "\t".join(
                f or "" for f in fields(gb2312[(zone, position)])) + "\n").encode("ascii"))
    gbk_in.append(b"\r\n")
for pair, c in ((b"\x80", "\u20ac"), (b"\x81\x40", "\u4e02"), (b"A", "A")):
    gbk_in.append(pair)
    gbk_rows.append(pair + ("\t" + "\t".join(f or "" for f in fields(c)) + "\n").encode())
gbk_in.append(b"\x81")
gbk_rows.append(b"\x81\t\t\t\t\t\t\t\n")  # no character: no code point either
with open(os.path.join(out_dir, "table.gbk"), "wb") as f:
    f.write(b"".join(gbk_in))
with open(os.path.join(out_dir, "table-gbk.tsv"), "wb") as f:
    f.write(b"".join(gbk_rows))

# --decode: every code in every form, a zone to a line; guobiao and neima alternate the case of
# their hex digits, and unicode writes the U in both cases.
forms = {
    "quwei": lambda z, p, c: f"{z:02d}{p:02d}",
    "guobiao": lambda z, p, c: (f"{z + 0x20:02X}{p + 0x20:02X}" if p % 2 else
                                f"{z + 0x20:02x}{p + 0x20:02x}"),
    "neima": lambda z, p, c: (f"{z + 0xA0:02x}{p + 0xA0:02x}" if p % 2 else
                              f"({z + 0xA0:02X}{p + 0xA0:02X})"),
    "unicode": lambda z, p, c: ("U+" if p % 2 else "u+") + f"{ord(c):04X}",
}
zones = sorted({z for z, _ in gb2312})
for name, form in forms.items():
    text = "\n".join(" ".join(form(z, p, gb2312[(z, p)]) for p in range(1, 95) if (z, p) in gb2312)
                     for z in zones) + "\n"
    with open(os.path.join(out_dir, f"decode-{name}.in"), "w", encoding="utf-8") as f:
        f.write(text)
with open(os.path.join(out_dir, "gb2312.txt"), "w", encoding="utf-8") as f:
    f.write("\n".join("".join(gb2312[(z, p)] for p in range(1, 95) if (z, p) in gb2312)
                      for z in zones) + "\n")
