#!/usr/bin/env bash
# quwei-cli end to end on the texts of texts.py (two made from this machine's Chinese message
# catalogs, two generated to the mixes of prose and of technical text), against its floors and
# its peers, every pair measured in the same run with hyperfine (medians):
#   the default mode on one thread and on all, against --gbk on the same text and against the
#   pipe floor (its own output pushed through the same pipe by cat);
#   64 MiB on all threads against one, in both modes, with the peak memory;
#   the peers of peers.sh (Python per character, Python str.translate, iconv with perl, iconv
#   with awk), each first checked byte for byte against quwei-cli;
#   --decode of 16 MiB of codes against a Python dictionary one-liner, and --table and --json
#   against their own pipe floors.
# Usage: bench/cli/run.sh [BUILD_DIR]   (default build/linux, configured with the linux preset)
# Environment: QUWEI_BENCH_RUNS (hyperfine runs, default 5; the slow peers run 2).
# The peers' programs are texts in variables, exported for the shells hyperfine starts.
# shellcheck disable=SC2089,SC2090
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/linux}
runs=${QUWEI_BENCH_RUNS:-5}
command -v hyperfine >/dev/null || { echo "run.sh: needs hyperfine (scripts/setup installs it)" >&2; exit 2; }
if [ "$build" = build/linux ]; then cmake --preset linux >/dev/null; fi
cmake --build "$build" --target quwei-cli >/dev/null
cli=$(cd "$build/src/cli" && pwd)/quwei-cli
source bench/cli/peers.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/cli/texts.py "$work" >&2
texts=(prose mixed)
[ -f "$work/catalog-prose.txt" ] && texts=(catalog-prose catalog-mixed "${texts[@]}")
export QUWEI_CLI="$cli"

hf() {  # hf NAME RUNS COMMAND-PAIRS...: hyperfine into $work/NAME.json
  local name=$1 n=$2; shift 2
  hyperfine --style none --warmup 1 --runs "$n" --export-json "$work/$name.json" "$@" >/dev/null
}

for t in "${texts[@]}"; do
  echo "== $t" >&2
  in=$work/$t.txt gbk=$work/$t.gbk
  "$cli" < "$in" > "$work/$t.out"
  "$cli" --gbk < "$gbk" > "$work/$t.gbk.out"
  # The output of every thread count is the same bytes.
  QUWEI_THREADS=1 "$cli" < "$in" | cmp -s - "$work/$t.out" || { echo "run.sh: one thread differs on $t" >&2; exit 2; }
  hf "$t" "$runs" \
    -n floor "cat '$work/$t.out' | cat > /dev/null" \
    -n one "QUWEI_THREADS=1 '$cli' < '$in' | cat > /dev/null" \
    -n all "'$cli' < '$in' | cat > /dev/null" \
    -n gbk-one "QUWEI_THREADS=1 '$cli' --gbk < '$gbk' | cat > /dev/null" \
    -n gbk-all "'$cli' --gbk < '$gbk' | cat > /dev/null"
done

# The peers on the real texts (or the generated ones where there are no catalogs), each checked.
for t in "${texts[@]:0:2}"; do
  echo "== peers on $t" >&2
  in=$work/$t.txt
  check() { cmp -s - "$work/$t.out" || { echo "run.sh: the $1 peer differs from quwei-cli on $t" >&2; exit 2; }; }
  python3 -c "$percharacter" < "$in" | check percharacter
  python3 -c "$translate" < "$in" | check translate
  iconv -f UTF-8 -t GB18030 < "$in" | LC_ALL=C perl -pe "$perlcut" | iconv -f GB18030 -t UTF-8 | check perl
  iconv -f UTF-8 -t GB18030 < "$in" | LC_ALL=C awk "$awkcut" | iconv -f GB18030 -t UTF-8 | check awk
  export percharacter translate perlcut awkcut
  hf "peers-$t" 2 \
    -n quwei-cli "QUWEI_THREADS=1 '$cli' < '$in' > /dev/null" \
    -n percharacter "python3 -c \"\$percharacter\" < '$in' > /dev/null" \
    -n translate "python3 -c \"\$translate\" < '$in' > /dev/null" \
    -n perl "iconv -f UTF-8 -t GB18030 < '$in' | LC_ALL=C perl -pe \"\$perlcut\" | iconv -f GB18030 -t UTF-8 > /dev/null" \
    -n awk "iconv -f UTF-8 -t GB18030 < '$in' | LC_ALL=C awk \"\$awkcut\" | iconv -f GB18030 -t UTF-8 > /dev/null"
done

# 64 MiB: the first text four times, on all threads against one; and the peak memory.
t=${texts[0]}
for _ in 1 2 3 4; do cat "$work/$t.txt"; done > "$work/64.txt"
for _ in 1 2 3 4; do cat "$work/$t.gbk"; done > "$work/64.gbk"
hf big "$runs" \
  -n one "QUWEI_THREADS=1 '$cli' < '$work/64.txt' > /dev/null" \
  -n all "'$cli' < '$work/64.txt' > /dev/null" \
  -n gbk-one "QUWEI_THREADS=1 '$cli' --gbk < '$work/64.gbk' > /dev/null" \
  -n gbk-all "'$cli' --gbk < '$work/64.gbk' > /dev/null"
peak=$( { /usr/bin/time -f '%M' "$cli" < "$work/64.txt" > /dev/null; } 2>&1 | tail -n 1)
peakGbk=$( { /usr/bin/time -f '%M' "$cli" --gbk < "$work/64.gbk" > /dev/null; } 2>&1 | tail -n 1)

# --decode: the codes of the first text, one line of codes for each of its lines.
"$cli" --table < "$work/$t.txt" | awk -F'\t' 'NR > 1 && $2 != "" { printf "%s ", $2 } NR % 40 == 0 { print "" }' > "$work/codes.txt"
decode='import sys
table = {f"{z:02d}{p:02d}": bytes([0xA0 + z, 0xA0 + p]).decode("gb2312", "replace") for z in range(1, 95) for p in range(1, 95)}
sys.stdout.writelines("".join(table[c] for c in line.split()) + "\n" for line in sys.stdin)'
export decode
cmp -s <("$cli" --decode < "$work/codes.txt") <(python3 -c "$decode" < "$work/codes.txt") ||
  echo "run.sh: note: the Python decoder differs from quwei-cli --decode (zone 1 to 9 symbols)" >&2
"$cli" --table < "$work/$t.txt" > "$work/table.out"
"$cli" --json < "$work/$t.txt" > "$work/json.out"
hf codes "$runs" \
  -n decode "'$cli' --decode < '$work/codes.txt' > /dev/null" \
  -n python-decode "python3 -c \"\$decode\" < '$work/codes.txt' > /dev/null" \
  -n read-codes "cat '$work/codes.txt' > /dev/null" \
  -n table "'$cli' --table < '$work/$t.txt' | cat > /dev/null" \
  -n table-floor "cat '$work/table.out' | cat > /dev/null" \
  -n json "'$cli' --json < '$work/$t.txt' | cat > /dev/null" \
  -n json-floor "cat '$work/json.out' | cat > /dev/null"

python3 - "$work" "$peak" "$peakGbk" "$(nproc)" "${texts[@]}" <<'PY'
import json, os, sys
work, peak, peak_gbk, cores, texts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
def med(name):
    with open(os.path.join(work, name + ".json")) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}
missed = []
def line(what, value, target=None, most=True, fmt="{:.2f}"):
    verdict = ""
    if target is not None:
        ok = value <= target if most else value >= target
        verdict = f"  target {'<=' if most else '>='} {target:g}: {'met' if ok else 'MISSED'}"
        if not ok: missed.append(what)
    print(f"  {what:<62} {fmt.format(value)}{verdict}")
MiB = 1 << 20
for t in texts:
    m = med(t)
    print(f"{t} ({os.path.getsize(os.path.join(work, t + '.txt')) / MiB:.0f} MiB of UTF-8), through a pipe:")
    line("default mode, one thread, s", m["one"], fmt="{:.3f}")
    line("--gbk, one thread, s", m["gbk-one"], fmt="{:.3f}")
    line("pipe floor (its output through cat), s", m["floor"], fmt="{:.3f}")
    line("default / --gbk, one thread", m["one"] / m["gbk-one"], 1.5)
    line("default / pipe floor, one thread", m["one"] / m["floor"], 2.0 if "prose" in t else None)
    line(f"default, all threads / one", m["all"] / m["one"])
for t in texts[:2]:
    m = med("peers-" + t)
    print(f"peers on {t}, one thread, to /dev/null (each checked byte for byte):")
    for peer in ("percharacter", "translate", "perl", "awk"):
        line(f"{peer}: s (times quwei-cli's)", m[peer], fmt="{:.2f}")
        line(f"  quwei-cli faster than {peer}", m[peer] / m["quwei-cli"], fmt="{:.1f}")
m = med("big")
print(f"64 MiB on {cores} cores, to /dev/null:")
for mode, one, every in (("default", "one", "all"), ("--gbk", "gbk-one", "gbk-all")):
    line(f"{mode}: one thread, s", m[one], fmt="{:.3f}")
    line(f"{mode}: all threads / one", m[every] / m[one], 0.5 if cores >= 4 else None)
line("peak memory, default mode, all threads, MiB", peak / 1024, fmt="{:.1f}")
line("peak memory, --gbk, all threads, MiB", peak_gbk / 1024, fmt="{:.1f}")
m = med("codes")
size = os.path.getsize(os.path.join(work, "codes.txt"))
print(f"--decode of {size / MiB:.1f} MiB of codes, --table and --json:")
line("--decode, MB/s", size / 1e6 / m["decode"], fmt="{:.0f}")
line("Python dictionary one-liner, MB/s", size / 1e6 / m["python-decode"], fmt="{:.0f}")
line("--decode faster than Python", m["python-decode"] / m["decode"], 3, most=False, fmt="{:.1f}")
line("--decode / reading the codes (cat)", m["decode"] / m["read-codes"], fmt="{:.1f}")
line("--table / its pipe floor", m["table"] / m["table-floor"])
line("--json / its pipe floor", m["json"] / m["json-floor"])
if missed:
    print("missed: " + "; ".join(missed))
sys.exit(1 if missed else 0)
PY
