#!/usr/bin/env bash
# One run of the lookup benchmarks on one input, and their ratios against the targets:
#   ComposeResult of 16 MiB of GB 2312 text against memcpy of its output,
#   the indexed query against the literal composition (a scan of the table per character), on
#   64 KiB,
#   quwei-cli against a Python one-liner, end to end, on the same text in UTF-8: the query, and the
#   table of every character's codes (--table).
# Usage: bench/lookup/run.sh [BUILD_DIR]   (default build/linux, configured with the linux preset)
# Environment: QUWEI_BENCH_REPETITIONS (default 7), QUWEI_BENCH_RUNS (hyperfine runs, default 5).
# Exits 1 if a target is missed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/linux}
repetitions=${QUWEI_BENCH_REPETITIONS:-7}
runs=${QUWEI_BENCH_RUNS:-5}

command -v hyperfine >/dev/null || { echo "run.sh: needs hyperfine (scripts/setup installs it)" >&2; exit 2; }
if [ "$build" = build/linux ]; then cmake --preset linux >/dev/null; fi
cmake --build "$build" --target lookup_bench quwei-cli >/dev/null
bench=$build/bench/lookup/lookup_bench
cli=$(cd "$build/src/cli" && pwd)/quwei-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-text "$work"

echo "Google Benchmark, $repetitions repetitions (medians)..." >&2
"$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/bench.json" >/dev/null
# The same two, with malloc asking for transparent huge pages: how much of ComposeResult is the
# kernel finding fresh memory (the result is a new text of some 57 MiB every time).
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$bench" --benchmark_filter='BM_ComposeResult$|BM_Memcpy|BM_Copy' \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/bench-thp.json" >/dev/null

# What a user would otherwise write: every character and its code, by str.encode('gb2312').
oneliner='import sys; sys.stdout.writelines("".join(f"{c}({b[0]-160:02d}{b[1]-160:02d}) " if len(b := c.encode("gb2312", "replace")) == 2 else " " for c in line.rstrip("\n")) + "\n" for line in sys.stdin)'
# The same columns as --table, by str.encode('gb2312') for every character and the arithmetic,
# and str.encode('gb18030') for the characters outside GB 2312.
table='import sys; e = {9: chr(92) + "t", 92: chr(92) * 2}; sys.stdout.write("character\tquwei\tguobiao\tneima\tunicode\tgb18030\n"); sys.stdout.writelines(f"{e.get(ord(c), c)}\t{b[0]-160:02d}{b[1]-160:02d}\t{b[0]-128:02X}{b[1]-128:02X}\t{b[0]:02X}{b[1]:02X}\tU+{ord(c):04X}\t\n" if len(b) == 2 else f"{e.get(ord(c), c)}\t\t\t\tU+{ord(c):04X}\t{g}\n" for line in sys.stdin for c in line.rstrip("\n") for b in [c.encode("gb2312", "ignore")] for g in ["" if len(b) == 2 else c.encode("gb18030").hex().upper()])'
# Both give the same table (the text has no CR, and no zone 1 symbol on which the two differ), but
# for the telegraph columns, which Python has no codec for (telegraph_columns.sh times them).
cmp <("$cli" --table < "$work/text.utf8" | cut -f1-6) <(python3 -c "$table" < "$work/text.utf8") ||
  { echo "run.sh: quwei-cli --table and the Python one-liner differ" >&2; exit 2; }
echo "hyperfine, $runs runs each..." >&2
hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/cli.json" \
  -n quwei-cli "'$cli' < '$work/text.utf8'" \
  -n python "python3 -c '$oneliner' < '$work/text.utf8'" \
  -n quwei-cli-table "'$cli' --table < '$work/text.utf8'" \
  -n python-table "python3 -c '$table' < '$work/text.utf8'" >/dev/null

python3 - "$work" <<'PY'
import json, os, statistics, sys
work = sys.argv[1]

def medians(name):
    with open(os.path.join(work, name)) as f:
        rows = json.load(f)["benchmarks"]
    return {r["run_name"]: r for r in rows if r.get("aggregate_name") == "median"}

def seconds(row):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[row["time_unit"]]
    return row["real_time"] * scale

b, thp = medians("bench.json"), medians("bench-thp.json")
with open(os.path.join(work, "cli.json")) as f:
    cli = {r["command"]: r for r in json.load(f)["results"]}
gbk = os.path.getsize(os.path.join(work, "text.gbk"))
utf8 = os.path.getsize(os.path.join(work, "text.utf8"))
MiB = 1 << 20
out = b["BM_ComposeResult"]["output_bytes"]
t = {k: seconds(v) for k, v in b.items()}
t_thp = {k: seconds(v) for k, v in thp.items()}
missed = []

def line(what, value, target=None, fmt="{:.2f}"):
    verdict = ""
    if target is not None:
        ok = value >= target
        verdict = f"  target >= {target:g}: {'met' if ok else 'MISSED'}"
        if not ok:
            missed.append(what)
    print(f"  {what:<58} {fmt.format(value)}{verdict}")

print(f"Input: {gbk / MiB:.0f} MiB of GB 2312 text (code page 936), {utf8 / MiB:.1f} MiB as UTF-8; "
      f"result {out / MiB:.1f} MiB")
print("ComposeResult, 16 MiB (medians):")
line("ComposeResult, MiB/s of input", gbk / MiB / t["BM_ComposeResult"])
line("ComposeInto a buffer that stays, MiB/s of input", gbk / MiB / t["BM_ComposeInto"])
line("memcpy of the result's size, MiB/s", out / MiB / t["BM_Memcpy"])
line("ComposeResult output bytes/s over memcpy's", t["BM_Memcpy"] / t["BM_ComposeResult"], 0.5)
line("  the same, ComposeInto a buffer that stays", t["BM_Memcpy"] / t["BM_ComposeInto"])
line("  the same, malloc with huge pages (glibc.malloc.hugetlb=1)",
     t_thp["BM_Memcpy"] / t_thp["BM_ComposeResult"])
line("copy into a new text of the result's size, MiB/s", out / MiB / t["BM_CopyIntoNewText"])
line("  the same, malloc with huge pages", out / MiB / t_thp["BM_CopyIntoNewText"])
line("ComposeResult output bytes/s over a copy into a new text's", t["BM_CopyIntoNewText"] / t["BM_ComposeResult"])
print("Indexed query against the literal composition, 64 KiB (medians):")
line("ComposeResult, MiB/s", 64 / 1024 / t["BM_ComposeResult64KiB"])
line("ComposeResultBySearch, KiB/s", 64 / t["BM_ComposeResultBySearch64KiB/iterations:1"])
line("faster per byte", t["BM_ComposeResultBySearch64KiB/iterations:1"] / t["BM_ComposeResult64KiB"],
     10000, "{:,.0f}")
print("quwei-cli (UTF-8) against the Python one-liner, end to end (hyperfine medians):")
c, p = cli["quwei-cli"]["median"], cli["python"]["median"]
line("quwei-cli, s", c, fmt="{:.3f}")
line("python3 str.encode('gb2312'), s", p, fmt="{:.3f}")
line("quwei-cli faster", p / c, 50, "{:.1f}")
print("quwei-cli --table against the Python one-liner of the same columns, end to end (hyperfine medians):")
c, p = cli["quwei-cli-table"]["median"], cli["python-table"]["median"]
line("quwei-cli --table, s", c, fmt="{:.3f}")
line("python3 str.encode('gb2312') and the arithmetic, s", p, fmt="{:.3f}")
line("quwei-cli --table faster", p / c, 50, "{:.1f}")
sys.exit(1 if missed else 0)
PY
