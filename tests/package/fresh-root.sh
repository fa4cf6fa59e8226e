#!/usr/bin/env bash
# Installs the Debian package with apt into a new Debian root, as a user of a fresh Debian would,
# and uses it there: quwei-cli on a sample, quwei started on Qt's offscreen platform and on an X
# display (an Xvfb of its own), 保存 and 创建快捷方式 pressed from the keyboard, then the launcher
# on the desktop started with GLib's launcher. Needs root (debootstrap, chroot, mounts) and
# Debian's archive. Screenshots go to build/fresh-root/.
#   tests/package/fresh-root.sh [PACKAGE.deb]     (default: the newest build/linux/quwei_*.deb)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
here=$PWD
work=$here/build/fresh-root
root=$work/root
deb=${1:-$(ls -t build/linux/quwei_*_amd64.deb 2>/dev/null | head -1)}
[ -f "$deb" ] || { echo "fresh-root: no package; build it first (README, Contributing)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "fresh-root: needs root" >&2; exit 1; }

# The archive the machine itself uses.
mirror=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 !~ /security/ {print $2; exit}' /etc/apt/sources.list)

mounted=()
xvfb_pid=""
# The processes of a run are those whose root folder is the new root (or was: a root removed
# while they ran shows as "(deleted)"); runuser does not pass a signal on to the program.
kill_root_processes() {
  local p r
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    [ "$r" = "$root" ] || [ "$r" = "$root (deleted)" ] || continue
    kill -9 "${p#/proc/}" 2>/dev/null || true
  done
}
cleanup() {
  kill_root_processes
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() { echo "fresh-root: FAILED: $*" >&2; exit 1; }
in_root() { chroot "$root" "$@"; }
as_user() { chroot "$root" runuser -u tester -- env -i HOME=/home/tester PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

# Mounts left under the root by a run that was killed: undone before anything is removed, and
# rm stays on the root's own file system, so that no host folder bound into it is ever touched.
unmount_stale() {
  awk -v r="$root" 'index($2, r "/") == 1 {print $2}' /proc/self/mounts | sort -r \
    | while read -r m; do umount -l "$m" || true; done
}
kill_root_processes
unmount_stale
if awk -v r="$root" 'index($2, r "/") == 1 {found = 1} END {exit !found}' /proc/self/mounts; then
  fail "mounts under $root remain; not removing it"
fi

start=$(date +%s)
rm -rf --one-file-system "$root"
mkdir -p "$root" "$work/cache"
echo "== debootstrap bookworm (minbase) from the machine's archive"
debootstrap --variant=minbase --cache-dir="$work/cache" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 \
  || { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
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
echo "debootstrap: $(($(date +%s) - start)) s"

echo "== apt install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq >/dev/null
# As a user does it: recommends included. gio (libglib2.0-bin) is the launcher of the test.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" libglib2.0-bin \
  >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt install"; }
set_up=$(awk '/^Setting up / {print $3}' "$work/apt.log")
echo "  $(wc -l <<<"$set_up") packages set up, among them:" \
  $(grep -E '^(quwei|qt6-qpa-plugins|libqt6widgets6|fonts-noto-cjk|fonts-arphic-ukai|xdg-utils)(:|$)' <<<"$set_up" | sort | tr '\n' ' ')
echo "installed: $(($(date +%s) - start)) s"
in_root dpkg -L quwei | sed 's/^/  /'

echo "== quwei-cli"
out=$(printf '啊阿\nx中\n' | in_root quwei-cli)
printf '%s\n' "$out"
[ "$out" = $'啊(1601) 阿(1602) \n 中(5448) ' ] || fail "quwei-cli printed something else"
in_root man -P cat quwei-cli 2>/dev/null | grep -q -- '--decode' || echo "  (man is not installed in minbase; the page is $(in_root dpkg -L quwei | grep quwei-cli.1))"

in_root useradd -m -s /bin/sh tester

echo "== quwei on the offscreen platform"
as_user QT_QPA_PLATFORM=offscreen quwei >"$work/offscreen.log" 2>&1 &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || { cat "$work/offscreen.log"; fail "quwei ended on the offscreen platform"; }
kill_root_processes
wait "$pid" 2>/dev/null || true
echo "  ran for 3 s, ended by the test"

echo "== quwei on X (Xvfb), 保存 and 创建快捷方式"
for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
  break
done
as_user DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb quwei >"$work/xcb.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^MorvaneVer1.0$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { cat "$work/xcb.log"; fail "no main window"; }
xdotool windowfocus --sync "$window" key 1 6 Tab space   # 查询
xdotool windowfocus --sync "$window" key Tab Tab space   # 保存
history=$root/home/tester/.local/share/quwei/allbak.txt
for _ in $(seq 50); do [ -s "$history" ] && break; sleep 0.2; done
[ -s "$history" ] || fail "保存 wrote no $history"
# "16" is found in the code 1601 of 啊: the 8 bytes from there, a space, the block's end.
# UTF-8, as a Linux history is kept (阿 is E9 98 BF).
cmp -s "$history" <(printf '1601)\xe9\x98\xbf( \r\n\r\n') || fail "allbak.txt holds $(od -An -c "$history")"
echo "  $(in_root stat -c '%A %U' /home/tester/.local/share/quwei) ~/.local/share/quwei/"
echo "  $(in_root stat -c '%A %U %s bytes' /home/tester/.local/share/quwei/allbak.txt) ~/.local/share/quwei/allbak.txt"
xdotool windowfocus --sync "$window" key Tab Tab Tab space   # 创建快捷方式
launcher=$root/home/tester/Desktop/MorvaneVer1.0.desktop
for _ in $(seq 50); do [ -s "$launcher" ] && break; sleep 0.2; done
[ -s "$launcher" ] || fail "创建快捷方式 wrote no launcher"
echo "  $(in_root stat -c '%A %U' /home/tester/Desktop/MorvaneVer1.0.desktop) ~/Desktop/MorvaneVer1.0.desktop:"
sed 's/^/    /' "$launcher"
desktop-file-validate "$launcher" || fail "the launcher is not valid"
import -window root "$work/installed.png"

echo "== the launcher, started by gio launch"
as_user DISPLAY="$DISPLAY" gio launch /home/tester/Desktop/MorvaneVer1.0.desktop >"$work/gio.log" 2>&1 \
  || { cat "$work/gio.log"; fail "gio launch"; }
count=0
for _ in $(seq 100); do
  count=$(xdotool search --onlyvisible --name '^MorvaneVer1.0$' 2>/dev/null | wc -l)
  [ "$count" -ge 2 ] && break
  sleep 0.2
done
[ "$count" -ge 2 ] || fail "the launcher started no second main window"
echo "  a second main window appeared"
sleep 1
import -window root "$work/launched.png"

echo "== the menu entry, started by gio launch"
as_user DISPLAY="$DISPLAY" gio launch /usr/share/applications/invalid.quwei.quwei.desktop >>"$work/gio.log" 2>&1 \
  || { cat "$work/gio.log"; fail "gio launch of the menu entry"; }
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
echo "fresh-root: passed in $(($(date +%s) - start)) s; screenshots in $work"
