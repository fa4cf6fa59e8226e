#!/usr/bin/env python3
"""The texts quwei-cli is measured on, each about SIZE bytes of UTF-8 (default 16 MiB), in DIR:

  catalog-prose.txt  the Chinese sentences of the zh_CN message catalogs this machine has
                     (/usr/share/locale/zh_CN/LC_MESSAGES/*.mo: messages whose characters are at
                     least 70 % Chinese), repeated to the size
  catalog-mixed.txt  every message of those catalogs as it stands (options, format strings, paths
                     and Chinese), repeated to the size
  prose.txt          generated to the mix of Chinese prose: 88 % characters of the table, the rest
                     Chinese punctuation, lines of 30 to 80 characters
  mixed.txt          generated to the mix of technical text: 56 % Chinese characters, 40 % ASCII,
                     4 % punctuation

and the same four in code page 936 (.gbk), through Python's codec. Prints each text's mix.
Usage: texts.py DIR [SIZE]
"""
import gettext
import glob
import os
import random
import sys


def catalogs():
    messages = []
    for path in sorted(glob.glob("/usr/share/locale/zh_CN/LC_MESSAGES/*.mo")):
        try:
            with open(path, "rb") as f:
                catalog = gettext.GNUTranslations(f)
        except Exception:
            continue
        for key, value in sorted(catalog._catalog.items(), key=lambda kv: str(kv[0])):
            if isinstance(value, str) and value and key:
                messages.append(value.replace("\r", ""))
    return messages


def is_table(c):
    b = c.encode("gb2312", "ignore")
    return len(b) == 2 and 0xB0 <= b[0] <= 0xF7


def chinese_share(text):
    letters = [c for c in text if not c.isspace()]
    return sum(1 for c in letters if "\u4e00" <= c <= "\u9fff") / max(1, len(letters))


def repeat_to(lines, size):
    body = "\n".join(lines) + "\n"
    out = body * (size // len(body.encode()) + 1)
    data = out.encode()[:size]
    return data[: data.rfind(b"\n") + 1].decode()


def generated(size, chinese, ascii, seed):
    random.seed(seed)
    table = [bytes([0xB0 + z, 0xA1 + p]).decode("gb2312")
             for z in range(72) for p in range(94) if not (z == 39 and p >= 89)]
    letters = "abcdefghijklmnopqrstuvwxyz      0123456789"
    punctuation = "，。、；：？！“”（）"
    lines, total = [], 0
    while total < size:
        n = random.randint(30, 80)
        chars = []
        for _ in range(n):
            r = random.random()
            chars.append(random.choice(table) if r < chinese
                         else random.choice(letters) if r < chinese + ascii
                         else random.choice(punctuation))
        line = "".join(chars)
        lines.append(line)
        total += len(line.encode()) + 1
    return "\n".join(lines) + "\n"


def main():
    folder, size = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 16 << 20
    os.makedirs(folder, exist_ok=True)
    messages = catalogs()
    prose = [m for m in messages if chinese_share(m) >= 0.7]
    texts = {
        "prose": generated(size, 0.88, 0.0, 1),
        "mixed": generated(size, 0.56, 0.40, 2),
    }
    if messages:
        texts["catalog-prose"] = repeat_to(prose or messages, size)
        texts["catalog-mixed"] = repeat_to(messages, size)
    for name, text in texts.items():
        with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(folder, name + ".gbk"), "wb") as f:
            f.write(text.encode("gbk", "replace"))
        chars = [c for c in text if c != "\n"]
        table = sum(1 for c in chars if is_table(c))
        hanzi = sum(1 for c in chars if "\u4e00" <= c <= "\u9fff")
        asc = sum(1 for c in chars if c < "\x80")
        print(f"{name}: {len(text.encode()) / (1 << 20):.1f} MiB, {len(chars):,} characters: "
              f"{100 * table / len(chars):.0f} % of the table, {100 * hanzi / len(chars):.0f} % Chinese, "
              f"{100 * asc / len(chars):.0f} % ASCII")


main()
