# Sourced by tests/package/fresh-root.sh and scripts/ci-in-fresh-root: a new Debian root from the
# machine's own archive, its base debootstrapped once and kept, and the root's removal.

# The archive the machine itself uses (its first source that is not the security archive).
debian_mirror() {
  local m
  m=$(awk '/^URIs:/ && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$m" ] || m=$(awk '$1 == "deb" && $3 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
  echo "$m"
}

# The machine's apt sources, for RELEASE instead of the machine's own release: each suite named by
# the machine's code name (bookworm, bookworm-updates, bookworm-security) becomes RELEASE's. A
# Signed-By keyring that the root does not hold is left out, so that apt takes the root's keyring.
debian_sources_for() {  # RELEASE ROOT: writes ROOT/etc/apt/sources.list.d/debian.sources
  local release=$1 root=$2 own f
  own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$own" ] || { echo "debian-root: the machine's release has no code name" >&2; return 1; }
  mkdir -p "$root/etc/apt/sources.list.d"
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && sed "/^Suites:/ s/\\b$own\\b/$release/g" "$f" && echo
    done
    if [ -f /etc/apt/sources.list ]; then
      # The one-line form, turned into the same stanzas.
      awk -v own="$own" -v rel="$release" '$1 == "deb" {
        i = 2; signed = ""
        if ($i ~ /^\[/) {
          for (; i <= NF; i++) { if ($i ~ /signed-by=/) signed = $i; if ($i ~ /\]$/) { i++; break } }
        }
        suite = $(i + 1)
        if (suite == own || index(suite, own "-") == 1) suite = rel substr(suite, length(own) + 1)
        comps = ""; for (j = i + 2; j <= NF; j++) comps = comps " " $j
        printf "Types: deb\nURIs: %s\nSuites: %s\nComponents:%s\n", $i, suite, comps
        if (signed != "") { sub(/.*signed-by=/, "", signed); sub(/\]$/, "", signed); printf "Signed-By: %s\n", signed }
        print ""
      }' /etc/apt/sources.list
    fi
  } | awk -v root="$root" '/^Signed-By:/ && system("test -f \"" root $2 "\"") != 0 {next} {print}' \
    >"$root/etc/apt/sources.list.d/debian.sources"
  grep -q '^URIs:' "$root/etc/apt/sources.list.d/debian.sources" \
    || { echo "debian-root: the machine has no apt source to give the root" >&2; return 1; }
}

# The processes of a run are those whose root folder is the new root (or was: a root removed
# while they ran shows as "(deleted)"); runuser does not pass a signal on to the program.
kill_root_processes() {  # ROOT
  local p r
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    [ "$r" = "$1" ] || [ "$r" = "$1 (deleted)" ] || continue
    kill -9 "${p#/proc/}" 2>/dev/null || true
  done
}

# Mounts left under a root by a run that was killed are undone before anything is removed, and rm
# stays on the root's own file system, so that no host folder bound into it is ever touched.
remove_root() {  # ROOT
  kill_root_processes "$1"
  awk -v r="$1" 'index($2, r "/") == 1 {print $2}' /proc/self/mounts | sort -r \
    | while read -r m; do umount -l "$m" || true; done
  if awk -v r="$1" 'index($2, r "/") == 1 {found = 1} END {exit !found}' /proc/self/mounts; then
    echo "debian-root: mounts under $1 remain; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$1"
}

# The base system into ROOT (which must be empty): debootstrapped once and kept as DIR/base.tar,
# taken again only while it is what debootstrap would make now: the same release, archive, variant
# and debootstrap, a checksum that still holds, and less than a week old. The caller upgrades it
# to the archive's day.
debian_base() {  # RELEASE MIRROR ROOT DIR
  local release=$1 mirror=$2 root=$3 dir=$4 base=$4/base.tar stamp
  stamp="release=$release mirror=$mirror variant=minbase arch=$(dpkg --print-architecture)"
  stamp+=" debootstrap=$(dpkg-query -W -f='${Version}' debootstrap)"
  mkdir -p "$root" "$dir/cache"
  if [ -f "$base" ] && [ -f "$base.stamp" ] && [ "$(sed -n 1p "$base.stamp")" = "$stamp" ] \
    && [ -n "$(find "$base" -mtime -7)" ] && [ "$(sed -n 2p "$base.stamp")" = "$(sha256sum "$base" | cut -d' ' -f1)" ]; then
    echo "== the base system of $(date -r "$base" +%F), kept from an earlier debootstrap"
    tar -C "$root" --numeric-owner --xattrs --xattrs-include='*' -xpf "$base" \
      || { echo "debian-root: unpacking $base failed" >&2; return 1; }
    return 0
  fi
  rm -f "$base" "$base.stamp"
  echo "== debootstrap $release (minbase) from the machine's archive"
  # The keyring named, so that a missing one stops debootstrap instead of letting it go on
  # unchecked. Debian 12's keyring holds Debian 13's keys; a later release may need a newer one.
  # A second try after a failed one: a download cut short by the network fails the first, and
  # what it fetched whole stays in the cache.
  local try
  for try in 1 2; do
    debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
      --cache-dir="$dir/cache" "$release" "$root" "$mirror" >"$dir/debootstrap.log" 2>&1 && break
    tail -20 "$dir/debootstrap.log"
    echo "debian-root: debootstrap failed (try $try of 2)" >&2
    [ "$try" = 2 ] && return 1
    remove_root "$root" && mkdir -p "$root" || return 1
  done
  sed -n 's/^I: Valid Release signature/  the archive'"'"'s signature checked/p' "$dir/debootstrap.log"
  tar -C "$root" --numeric-owner --xattrs --xattrs-include='*' -cf "$base.part" . && mv "$base.part" "$base" \
    && printf '%s\n%s\n' "$stamp" "$(sha256sum "$base" | cut -d' ' -f1)" >"$base.stamp" \
    || { rm -f "$base.part" "$base" "$base.stamp"; echo "  (the base could not be kept; made anew next time)"; }
}

# apt in ROOT tries a download again where the network cut it short, as debootstrap above does.
apt_retries() {  # ROOT
  mkdir -p "$1/etc/apt/apt.conf.d"
  echo 'Acquire::Retries "5";' >"$1/etc/apt/apt.conf.d/80quwei-retries"
}
