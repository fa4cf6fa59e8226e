#!/usr/bin/env bash
# Installs the Debian package with apt into a new Debian root, as a user of a fresh Debian would,
# and uses it there: quwei-cli on a sample, quwei started on Qt's offscreen platform and on an X
# display (an Xvfb of its own), 保存 and 创建快捷方式 pressed from the keyboard, then the launcher
# on the desktop started with GLib's launcher, and the telegraph table against the release's
# Unihan; last, every package that scripts/setup names must resolve in that release's archive.
# One root for each tested release (Debian 12 and 13), made side by side, each with a log of its
# own, shown whole when it ends. Needs root (debootstrap, chroot, mounts) and Debian's archive.
# Logs and screenshots go to build/fresh-root/RELEASE/.
#   tests/package/fresh-root.sh [--release NAME] [PACKAGE.deb]
#     (default: bookworm and trixie, those not older than this machine's release, and the newest
#     build/linux/quwei_*.deb)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
here=$PWD
work=$here/build/fresh-root
releases=(bookworm trixie)
release=""
if [ "${1:-}" = --release ]; then
  release=${2:?"--release needs a name"}
  shift 2
fi
deb=${1:-$(ls -t build/linux/quwei_*_amd64.deb 2>/dev/null | head -1)}
[ -f "$deb" ] || { echo "fresh-root: no package; build it first (README, Contributing)" >&2; exit 1; }
deb=$(realpath "$deb")
[ "$(id -u)" -eq 0 ] || { echo "fresh-root: needs root" >&2; exit 1; }

label() {
  case $1 in
    bookworm) echo "Debian 12 (bookworm)" ;;
    trixie) echo "Debian 13 (trixie)" ;;
    *) echo "Debian $1" ;;
  esac
}

source scripts/debian-root.sh  # kill_root_processes, remove_root, debian_mirror, debian_base, apt_retries

if [ -z "$release" ]; then
  # A package takes the libraries of the release it was built on: one built on Debian 13 does not
  # install on 12. The releases older than this machine's are left out, and said so.
  number() { case $1 in bookworm) echo 12 ;; trixie) echo 13 ;; *) echo 99 ;; esac; }
  own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [ -n "$own" ] && [ "$(number "$own")" != 99 ]; then
    newer=()
    for r in "${releases[@]}"; do
      if [ "$(number "$r")" -ge "$(number "$own")" ]; then
        newer+=("$r")
      else
        echo "fresh-root: $(label "$r") left out: a package built on $(label "$own") needs its newer libraries"
      fi
    done
    releases=("${newer[@]}")
  fi
  # Each release in a process of its own, side by side (most of the time goes to dpkg and the
  # network, one core each), bounded in time, so that one that fails or hangs is named and the
  # other still runs to its end.
  [ -d "$work/root" ] && remove_root "$work/root"   # the single root of earlier versions
  rm -rf "$work/cache"
  minutes=20
  start=$(date +%s)
  declare -A job
  for r in "${releases[@]}"; do
    mkdir -p "$work/$r"
    rm -f "$work/$r/result"
    timeout --kill-after=30 "${minutes}m" bash "${BASH_SOURCE[0]}" --release "$r" "$deb" >"$work/$r/run.log" 2>&1 &
    job[$r]=$!
  done
  summary=()
  failed=0
  for r in "${releases[@]}"; do
    rc=0
    wait "${job[$r]}" || rc=$?
    echo "==== $(label "$r")"
    cat "$work/$r/run.log"
    if [ "$rc" -eq 0 ]; then
      summary+=("$(label "$r"): passed in $(cat "$work/$r/result") s")
    else
      failed=$((failed + 1))
      if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        summary+=("$(label "$r"): FAILED: did not end within $minutes minutes; log $work/$r/run.log")
      else
        summary+=("$(label "$r"): FAILED: $(sed -n 's/^fresh-root ([^)]*): FAILED: //p' "$work/$r/run.log" | tail -1); log $work/$r/run.log")
      fi
    fi
  done
  printf 'fresh-root: %s\n' "${summary[@]}"
  echo "fresh-root: $failed of ${#releases[@]} failed; $(($(date +%s) - start)) s for all, side by side"
  exit $((failed > 0))
fi

dir=$work/$release
root=$dir/root
mkdir -p "$dir"
mounted=()
cleanup() {
  kill_root_processes "$root"
  [ -n "${QUWEI_XVFB_PID:-}" ] && kill "$QUWEI_XVFB_PID" 2>/dev/null
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 143' TERM INT
fail() { echo "fresh-root ($release): FAILED: $*" >&2; exit 1; }
in_root() { chroot "$root" "$@"; }
as_user() { chroot "$root" runuser -u tester -- env -i HOME=/home/tester PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

start=$(date +%s)
remove_root "$root" || fail "an old root is still in use"
# The base system, debootstrapped once and kept (a week at most); the upgrade below brings it up
# to the archive's day.
debian_base "$release" "$(debian_mirror)" "$root" "$dir" || fail "no base system"
apt_retries "$root"
for m in proc sys dev dev/pts; do
  mkdir -p "$root/$m"
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    *) mount --bind "/$m" "$root/$m" ;;
  esac
  mounted+=("$root/$m")
done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounted+=("$root/tmp/.X11-unix")
in_root apt-get update -qq >/dev/null || fail "apt-get update"
in_root env DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -q >"$dir/upgrade.log" 2>&1 \
  || { tail -20 "$dir/upgrade.log"; fail "apt-get dist-upgrade of the base"; }
echo "  $(in_root sh -c '. /etc/os-release; echo "$PRETTY_NAME, Debian $(cat /etc/debian_version)"')"
echo "base system: $(($(date +%s) - start)) s"

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
# As a user does it: recommends included. gio (libglib2.0-bin) is the launcher of the test.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" libglib2.0-bin \
  >"$dir/apt.log" 2>&1 || { tail -20 "$dir/apt.log"; fail "apt install"; }
set_up=$(awk '/^Setting up / {print $3}' "$dir/apt.log")
echo "  $(wc -l <<<"$set_up") packages set up, among them:" \
  $(grep -E '^(quwei|qt6-qpa-plugins|libqt6widgets6[a-z0-9]*|qt6-translations-l10n|fonts-noto-cjk|fonts-arphic-ukai|xdg-utils)(:|$)' <<<"$set_up" | sort | tr '\n' ' ')
echo "  Qt: $(in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Version}\n' 'libqt6core6*' | awk '$1 == "ii" {print $2, $3}')"
echo "installed: $(($(date +%s) - start)) s"
in_root dpkg -L quwei | sed 's/^/  /'

echo "== quwei-cli"
out=$(printf '啊阿\nx中\n' | in_root quwei-cli)
printf '%s\n' "$out"
[ "$out" = $'啊(1601) 阿(1602) \n 中(5448) ' ] || fail "quwei-cli printed something else"
in_root man -P cat quwei-cli 2>/dev/null | grep -q -- '--decode' || echo "  (man is not installed in minbase; the page is $(in_root dpkg -L quwei | grep quwei-cli.1))"

echo "== quwei-cli --hzk: without a font it names the package, with xfonts-base it exports"
if msg=$(in_root quwei-cli --hzk -o /tmp/hzk16 2>&1); then fail "quwei-cli --hzk without a font succeeded"; fi
grep -q 'apt install xfonts-base' <<<"$msg" || fail "quwei-cli --hzk without a font said: $msg"
[ ! -e "$root/tmp/hzk16" ] || fail "quwei-cli --hzk without a font left a file"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xfonts-base \
  >"$dir/fonts.log" 2>&1 || { tail -20 "$dir/fonts.log"; fail "apt install xfonts-base"; }
in_root quwei-cli --hzk -o /tmp/hzk16 || fail "quwei-cli --hzk with xfonts-base"
[ "$(stat -c %s "$root/tmp/hzk16")" = 282752 ] || fail "quwei-cli --hzk wrote $(stat -c %s "$root/tmp/hzk16") bytes"
printf '啊\n' | in_root quwei-cli --glyphs | grep -q '/\* 0: 啊 1601 \*/' || fail "quwei-cli --glyphs"
echo "  $msg" | cut -c1-100
echo "  HZK16: 282752 bytes; --glyphs: 啊 1601"

# The committed telegraph table against this release's Unihan: the same entries from the same
# Unihan version, or the differences from another version listed (Debian 13 has Unihan 15.1).
echo "== the telegraph table against this release's Unihan (make-telegraph-table --check)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3 \
  unicode-data >"$dir/unihan.log" 2>&1 || { tail -20 "$dir/unihan.log"; fail "apt install unicode-data"; }
cp scripts/make-telegraph-table src/lookup/telegraph_table.inc "$root/tmp/"
in_root python3 /tmp/make-telegraph-table --check /tmp/telegraph_table.inc >"$dir/telegraph.log" 2>&1 \
  || { cat "$dir/telegraph.log"; fail "the telegraph table is not what this release's Unihan gives"; }
if [ -s "$dir/telegraph.log" ]; then sed 's/^/  /' "$dir/telegraph.log"; else echo "  the same table"; fi

in_root useradd -m -s /bin/sh tester

echo "== quwei on the offscreen platform"
as_user QT_QPA_PLATFORM=offscreen quwei >"$dir/offscreen.log" 2>&1 &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || { cat "$dir/offscreen.log"; fail "quwei ended on the offscreen platform"; }
kill_root_processes "$root"
wait "$pid" 2>/dev/null || true
echo "  ran for 3 s, ended by the test"

echo "== quwei on X (Xvfb), 保存 and 创建快捷方式"
source scripts/xvfb.sh
QUWEI_KEEP_DISPLAY="" start_xvfb || fail "no Xvfb"
as_user DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb quwei >"$dir/xcb.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^MorvaneVer1.0$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { cat "$dir/xcb.log"; fail "no main window"; }
xdotool windowfocus --sync "$window" key x U4E2D Tab space   # x中, 查询
xdotool windowfocus --sync "$window" key Tab Tab space   # 保存
history=$root/home/tester/.local/share/quwei/allbak.txt
# x gives a space, 中 its entry and a space, then the block's end; UTF-8, as a Linux history is
# kept (中 is E4 B8 AD). A save makes room in the file before it writes the block there, so the
# file is read until it holds the block or the time is up, not once it has a size.
block() { printf ' \xe4\xb8\xad(5448) \r\n\r\n'; }
for _ in $(seq 100); do cmp -s "$history" <(block) && break; sleep 0.2; done
[ -s "$history" ] || fail "保存 wrote no $history"
cmp -s "$history" <(block) || fail "allbak.txt holds $(od -An -c "$history")"
echo "  $(in_root stat -c '%A %U' /home/tester/.local/share/quwei) ~/.local/share/quwei/"
echo "  $(in_root stat -c '%A %U %s bytes' /home/tester/.local/share/quwei/allbak.txt) ~/.local/share/quwei/allbak.txt"
xdotool windowfocus --sync "$window" key Tab Tab Tab space   # 创建快捷方式
launcher=$root/home/tester/Desktop/MorvaneVer1.0.desktop
for _ in $(seq 50); do [ -s "$launcher" ] && break; sleep 0.2; done
[ -s "$launcher" ] || fail "创建快捷方式 wrote no launcher"
echo "  $(in_root stat -c '%A %U' /home/tester/Desktop/MorvaneVer1.0.desktop) ~/Desktop/MorvaneVer1.0.desktop:"
sed 's/^/    /' "$launcher"
desktop-file-validate "$launcher" || fail "the launcher is not valid"
import -window root "$dir/installed.png"

echo "== the launcher, started by gio launch"
as_user DISPLAY="$DISPLAY" gio launch /home/tester/Desktop/MorvaneVer1.0.desktop >"$dir/gio.log" 2>&1 \
  || { cat "$dir/gio.log"; fail "gio launch"; }
count=0
for _ in $(seq 100); do
  count=$(xdotool search --onlyvisible --name '^MorvaneVer1.0$' 2>/dev/null | wc -l)
  [ "$count" -ge 2 ] && break
  sleep 0.2
done
[ "$count" -ge 2 ] || fail "the launcher started no second main window"
echo "  a second main window appeared"
sleep 1
import -window root "$dir/launched.png"

echo "== the menu entry, started by gio launch"
as_user DISPLAY="$DISPLAY" gio launch /usr/share/applications/invalid.quwei.quwei.desktop >>"$dir/gio.log" 2>&1 \
  || { cat "$dir/gio.log"; fail "gio launch of the menu entry"; }
for _ in $(seq 100); do
  count=$(xdotool search --onlyvisible --name '^MorvaneVer1.0$' 2>/dev/null | wc -l)
  [ "$count" -ge 3 ] && break
  sleep 0.2
done
[ "$count" -ge 3 ] || fail "the menu entry started no main window"
echo "  a third main window appeared"
for w in $(xdotool search --onlyvisible --name '^MorvaneVer1.0$'); do xdotool windowfocus --sync "$w" key Escape || true; done
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" 2>/dev/null && echo "  quwei ended with 0 after Esc" || fail "quwei did not end with 0"
echo "package used: $(($(date +%s) - start)) s"

# The project sets itself up on this release too: apt resolves every name of scripts/setup here
# (i386 as setup adds it, for wine32), and the clang runtime it picks is that of the release's clang.
echo "== scripts/setup's packages in this release's archive (apt-get install --simulate)"
cp scripts/setup "$root/tmp/setup"
in_root dpkg --add-architecture i386
in_root apt-get update -qq >/dev/null || fail "apt-get update with i386"
in_root bash /tmp/setup --simulate >"$dir/setup-simulate.log" 2>&1 \
  || { grep -E '^E:' "$dir/setup-simulate.log" || tail -5 "$dir/setup-simulate.log"; fail "a package that scripts/setup names does not resolve"; }
clang=$(sed -n 's/^Inst clang-\([0-9]*\) .*/\1/p' "$dir/setup-simulate.log")
runtime=$(sed -n 's/^Inst libclang-rt-\([0-9]*\)-dev .*/\1/p' "$dir/setup-simulate.log")
[ -n "$clang" ] && [ "$clang" = "$runtime" ] || fail "setup installs clang ${clang:-?} with the runtime of clang ${runtime:-?}"
echo "  $(grep -c '^Inst ' "$dir/setup-simulate.log") packages would be installed; clang-$clang with libclang-rt-$runtime-dev"

echo "$(($(date +%s) - start))" >"$dir/result"
echo "fresh-root ($release): passed in $(cat "$dir/result") s; screenshots in $dir"
