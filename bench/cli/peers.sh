# shellcheck shell=bash disable=SC2034  # the variables are for run.sh, which sources this
# The peers of quwei-cli's default mode, for bench/cli/run.sh to source: what a user would write
# instead. Each gives byte for byte what quwei-cli gives on the texts of texts.py (run.sh checks).
# per character, str.encode('gb2312'): the character and its code when it is one of zones 16 to 87
percharacter='import sys
def piece(c):
    b = c.encode("gb2312", "replace")
    return f"{c}({b[0]-160:02d}{b[1]-160:02d}) " if len(b) == 2 and 0xB0 <= b[0] <= 0xF7 else " "
sys.stdout.writelines("".join(piece(c) for c in line.rstrip("\n")) + "\n" for line in sys.stdin)'
# str.translate with a table of every character of the Basic Multilingual Plane
translate='import sys
def piece(c):
    b = c.encode("gb2312", "replace")
    return f"{c}({b[0]-160:02d}{b[1]-160:02d}) " if len(b) == 2 and 0xB0 <= b[0] <= 0xF7 else " "
table = {u: piece(chr(u)) for u in range(0x10000) if not 0xD800 <= u <= 0xDFFF}
sys.stdout.writelines(line.rstrip("\n").translate(table) + "\n" for line in sys.stdin)'
# iconv to GB 18030 (which holds every character, so none is lost), then the bytes cut and looked up
perlcut='s/([\xB0-\xF7][\xA1-\xFE])|[\x81-\xFE][\x30-\x39][\x81-\xFE][\x30-\x39]|[\x81-\xFE][\x40-\xFE]|[^\n]/defined $1 ? sprintf("%s(%02d%02d) ", $1, ord($1) - 160, ord(substr($1, 1)) - 160) : " "/ge'
awkcut='BEGIN { for (i = 0; i < 256; i++) ord[sprintf("%c", i)] = i }
{ out = ""; n = length($0)
  for (i = 1; i <= n; i++) {
    b = ord[substr($0, i, 1)]
    if (b >= 129 && b <= 254 && i < n) {
      c = ord[substr($0, i + 1, 1)]
      if (c >= 48 && c <= 57 && i + 3 <= n) { out = out " "; i += 3; continue }
      if (b >= 176 && b <= 247 && c >= 161 && c <= 254) out = out substr($0, i, 2) sprintf("(%02d%02d) ", b - 160, c - 160)
      else out = out " "
      i++
    } else out = out " "
  }
  print out }'
