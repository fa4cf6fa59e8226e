#!/usr/bin/env bash
# What the two telegraph columns cost: quwei-cli --table against the --table of a quwei-cli
# without them (BASELINE_CLI: one built from a commit before them), on the benchmark's 16 MiB
# of GB 2312 text (23.4 MiB as UTF-8), both in one hyperfine run. First checks that the new
# table's first six columns are the old table.
# Usage: bench/lookup/telegraph_columns.sh BASELINE_CLI [BUILD_DIR]   (default build/linux)
# Environment: QUWEI_BENCH_RUNS (hyperfine runs, default 15). Exits 1 if the new table takes
# more than 1.10 times as long.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
baseline=$(realpath "$1")
build=${2:-build/linux}
runs=${QUWEI_BENCH_RUNS:-15}

command -v hyperfine >/dev/null || { echo "telegraph_columns.sh: needs hyperfine" >&2; exit 2; }
if [ "$build" = build/linux ]; then cmake --preset linux >/dev/null; fi
cmake --build "$build" --target lookup_bench quwei-cli >/dev/null
cli=$(cd "$build/src/cli" && pwd)/quwei-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/lookup/lookup_bench" --write-text "$work"
cmp <("$cli" --table < "$work/text.utf8" | cut -f1-6) <("$baseline" --table < "$work/text.utf8") ||
  { echo "telegraph_columns.sh: the first six columns are not the old table" >&2; exit 2; }
hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/table.json" \
  -n baseline "'$baseline' --table < '$work/text.utf8' > /dev/null" \
  -n telegraph "'$cli' --table < '$work/text.utf8' > /dev/null" >/dev/null

python3 - "$work/table.json" <<'PY'
import json, sys
with open(sys.argv[1]) as f:
    runs = {r["command"]: r for r in json.load(f)["results"]}
old, new = runs["baseline"]["median"], runs["telegraph"]["median"]
print(f"quwei-cli --table without the telegraph columns: {old:.3f} s (median)")
print(f"quwei-cli --table with them:                     {new:.3f} s (median)")
print(f"ratio: {new / old:.3f} (target <= 1.10: {'met' if new / old <= 1.10 else 'MISSED'})")
sys.exit(0 if new / old <= 1.10 else 1)
PY
