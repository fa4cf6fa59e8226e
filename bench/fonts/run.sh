#!/usr/bin/env bash
# The whole 16 x 16 font export, start to end, against cp of a file of the same size (282,752
# bytes) in the same run, with quwei-cli's own start-up (--version) as the floor of its work:
#   quwei-cli --hzk > FILE      (standard output into a file)
#   quwei-cli --hzk -o FILE     (a new file, synced and renamed into place)
# Usage: bench/fonts/run.sh [BUILD_DIR]   (default build/linux, configured with the linux preset)
# Environment: QUWEI_BENCH_RUNS (hyperfine runs, default 30). Exits 1 if the target is missed:
# at most 100 ms of work on top of start-up.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/linux}
runs=${QUWEI_BENCH_RUNS:-30}

command -v hyperfine >/dev/null || { echo "run.sh: needs hyperfine (scripts/setup installs it)" >&2; exit 2; }
if [ "$build" = build/linux ]; then cmake --preset linux >/dev/null; fi
cmake --build "$build" --target quwei-cli >/dev/null
cli=$(cd "$build/src/cli" && pwd)/quwei-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" --hzk -o "$work/hzk16"
[ "$(stat -c %s "$work/hzk16")" = 282752 ] || { echo "run.sh: the export is not 282,752 bytes" >&2; exit 2; }

hyperfine --style none --warmup 3 --runs "$runs" --export-json "$work/fonts.json" \
  -n cp "cp '$work/hzk16' '$work/copy'" \
  -n start-up "'$cli' --version > '$work/version'" \
  -n hzk-stdout "'$cli' --hzk > '$work/out'" \
  -n hzk-o "'$cli' --hzk -o '$work/out-o'" >/dev/null
cmp "$work/out" "$work/hzk16" && cmp "$work/out-o" "$work/hzk16"

python3 - "$work/fonts.json" <<'PY'
import json, sys
rows = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ms = {name: r["median"] * 1000 for name, r in rows.items()}
print(f"medians of {len(rows['cp']['times'])} runs:")
for name in ("cp", "start-up", "hzk-stdout", "hzk-o"):
    print(f"  {name:11} {ms[name]:7.2f} ms   {ms[name] / ms['cp']:5.2f} x cp")
work = {name: ms[name] - ms["start-up"] for name in ("hzk-stdout", "hzk-o")}
for name, w in work.items():
    print(f"  {name}: {w:.2f} ms of work on top of start-up (target < 100 ms)")
sys.exit(0 if max(work.values()) < 100 else 1)
PY
