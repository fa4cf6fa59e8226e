#!/usr/bin/env bash
# One run of the lookup benchmarks and their ratios against memcpy of the result's size, in the
# same run: ComposeInto a buffer that stays and ComposeResult (a new text each time), on 16 MiB of
# prose (88 % characters of the table), of mixed text (56 % characters of the table, 40 % ASCII)
# and of the synthetic text of earlier runs, by each path the machine has (AVX2, SSE2, portable).
# Usage: bench/lookup/run.sh [BUILD_DIR]   (default build/linux, configured with the linux preset)
# Environment: QUWEI_BENCH_REPETITIONS (default 7).
# Exits 1 if a target is missed (on prose, by the path a program takes).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/linux}
repetitions=${QUWEI_BENCH_REPETITIONS:-7}

if [ "$build" = build/linux ]; then cmake --preset linux >/dev/null; fi
cmake --build "$build" --target lookup_bench >/dev/null
bench=$build/bench/lookup/lookup_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Google Benchmark, $repetitions repetitions (medians)..." >&2
"$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --benchmark_format=json --benchmark_out="$work/bench.json" >/dev/null
# ComposeResult once more with malloc asking for transparent huge pages: how much of it is the
# kernel handing out fresh memory (the result is a new text of some 60 MiB every time).
GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$bench" --benchmark_filter='BM_ComposeResult/prose|BM_Memcpy/prose|BM_CopyIntoNewText/prose' \
  --benchmark_enable_random_interleaving=true \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/bench-thp.json" >/dev/null

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
def medians(name):
    with open(os.path.join(work, name)) as f:
        rows = json.load(f)["benchmarks"]
    return {r["run_name"]: r for r in rows if r.get("aggregate_name") == "median"}

b, thp = medians("bench.json"), medians("bench-thp.json")

def seconds(name, rows=None):
    row = (rows or b)[name]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[row["time_unit"]]
    return row["real_time"] * scale

MiB = 1 << 20
paths = [p for p in ("avx2", "sse2", "portable") if f"BM_ComposeInto/prose/{p}" in b]
best = paths[0]
missed = []

def check(what, value, target):
    ok = value >= target
    if not ok:
        missed.append(what)
    return f"  target >= {target:g}: {'met' if ok else 'MISSED'}"

print(f"Paths on this machine: {', '.join(paths)} (a program takes {best})")
for text in ("prose", "mixed", "synthetic"):
    out = b[f"BM_Memcpy/{text}"]["output_bytes"]
    memcpy = seconds(f"BM_Memcpy/{text}")
    print(f"{text}: 16 MiB in, {out / MiB:.1f} MiB out; memcpy of that {out / MiB / memcpy:,.0f} MiB/s")
    for p in paths:
        into = seconds(f"BM_ComposeInto/{text}/{p}")
        result = seconds(f"BM_ComposeResult/{text}/{p}")
        size = seconds(f"BM_ComposedSize/{text}/{p}")
        line = (f"  {p:<9} ComposeInto {memcpy / into:.2f} x memcpy ({16 / into:,.0f} MiB/s of input)"
                f"   ComposeResult {memcpy / result:.2f} x ({16 / result:,.0f} MiB/s)"
                f"   sizing {16 / size:,.0f} MiB/s")
        if text == "prose" and p == best:
            line += "\n           ComposeInto" + check("ComposeInto on prose", memcpy / into, 0.5)
            line += "\n           ComposeResult" + check("ComposeResult on prose", memcpy / result, 0.25)
        print(line)
    copy = seconds(f"BM_CopyIntoNewText/{text}")
    print(f"  a copy of the result into a new text: {memcpy / copy:.2f} x memcpy (the price of fresh memory)")
    if text == "prose":
        m, r, c = (seconds(f"BM_{w}/prose{s}", thp) for w, s in
                   (("Memcpy", ""), ("ComposeResult", "/" + best), ("CopyIntoNewText", "")))
        print(f"  with huge pages (glibc.malloc.hugetlb=1): ComposeResult ({best}) {m / r:.2f} x memcpy,"
              f" a copy into a new text {m / c:.2f} x")
print("Indexed query against the literal composition, 64 KiB (no target):")
fast, scan = seconds("BM_ComposeResult64KiB"), seconds("BM_ComposeResultBySearch64KiB/iterations:1")
print(f"  ComposeResult {64 / 1024 / fast:,.0f} MiB/s, ComposeResultBySearch {64 / scan:,.0f} KiB/s:"
      f" {scan / fast:,.0f} x faster per byte")
if missed:
    print("Missed: " + ", ".join(missed))
sys.exit(1 if missed else 0)
PY
