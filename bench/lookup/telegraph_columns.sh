#!/usr/bin/env bash
# What the two telegraph columns cost: quwei-cli --table against the --table of a quwei-cli
# without them (BASELINE_CLI: one built from a commit before them), on the benchmark's 16 MiB
# of GB 2312 text (23.4 MiB as UTF-8), in one run. First checks that the new
# table's first six columns are the old table.
# Usage: bench/lookup/telegraph_columns.sh BASELINE_CLI [BUILD_DIR]   (default build/linux)
# Environment: QUWEI_BENCH_RUNS (pairs of runs, default 21). Exits 1 if the new table takes more
# than 1.10 times the CPU time of the old.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
baseline=$(realpath "$1")
build=${2:-build/linux}
runs=${QUWEI_BENCH_RUNS:-21}

if [ "$build" = build/linux ]; then cmake --preset linux >/dev/null; fi
cmake --build "$build" --target lookup_bench quwei-cli >/dev/null
cli=$(cd "$build/src/cli" && pwd)/quwei-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/lookup/lookup_bench" --write-text "$work"
cmp <("$cli" --table < "$work/text.utf8" | cut -f1-6) <("$baseline" --table < "$work/text.utf8") ||
  { echo "telegraph_columns.sh: the first six columns are not the old table" >&2; exit 2; }
# The two in turn, pair after pair, so that both see the same machine (it is shared: a run of
# one after all runs of the other would compare two loads); each run's CPU time (user + system,
# from wait4) and wall time; the median of the pairs' ratios.
python3 - "$baseline" "$cli" "$work/text.utf8" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
baseline, cli, text, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def run(program):
    with open(text, "rb") as stdin, open(os.devnull, "wb") as stdout:
        start = time.perf_counter()
        child = subprocess.Popen([program, "--table"], stdin=stdin, stdout=stdout)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{program} --table ended with {status}")
    return usage.ru_utime + usage.ru_stime, wall

for program in (baseline, cli):
    run(program)  # warm-up: the text in the page cache, the programs loaded
pairs = [(run(baseline), run(cli)) for _ in range(runs)]
old_cpu = statistics.median(p[0][0] for p in pairs)
new_cpu = statistics.median(p[1][0] for p in pairs)
ratio_cpu = statistics.median(p[1][0] / p[0][0] for p in pairs)
ratio_wall = statistics.median(p[1][1] / p[0][1] for p in pairs)
print(f"{runs} pairs, medians: --table without the telegraph columns {old_cpu:.3f} s of CPU, "
      f"with them {new_cpu:.3f} s")
print(f"ratio of CPU time {ratio_cpu:.3f}, of wall time {ratio_wall:.3f} "
      f"(target <= 1.10: {'met' if ratio_cpu <= 1.10 else 'MISSED'})")
sys.exit(0 if ratio_cpu <= 1.10 else 1)
PY
