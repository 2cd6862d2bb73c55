#!/usr/bin/env bash
# Runs the README's test command as a new contributor would on a freshly installed
# Debian 12 machine: a new minimal Debian 12 system (debootstrap) in its own mount
# namespace, a fresh clone of the committed tree, an empty ccache and a new HOME.
# Nothing from this machine's build folders, caches or installed packages reaches it.
# Prints the verdict and how long the test command took; the log stays in the root.
#
#   scripts/fresh-machine-check.sh [ROOT]   (default /var/tmp/nivora-fresh-machine)
#
# Needs root (debootstrap, chroot, mounts) and access to Debian's package mirror.
# Takes as long as a cold CI run plus the base system (about an hour on 2 cores).
set -euo pipefail
cd "$(dirname "$0")/.."

root=${1:-/var/tmp/nivora-fresh-machine}
mirror=http://deb.debian.org/debian
commit=$(git rev-parse HEAD)

if [[ $(id -u) != 0 ]]; then
  echo "fresh-machine-check: needs root (debootstrap and chroot)" >&2
  exit 1
fi
if ! git diff --quiet HEAD; then
  echo "note: uncommitted changes are not part of the check (it clones $commit)"
fi
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null

# A new system every time: what a previous check installed must not help this one.
rm -rf "$root"
mkdir -p "$root"
echo "== A new Debian 12 system in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log"; exit 1; }
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# What a stock Debian install has and minbase leaves out: the build needs none of it,
# but the test command must not rely on it being absent either.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ca-certificates procps >/dev/null

echo "== A fresh clone of $commit"
git clone -q --no-local --no-hardlinks "$PWD" "$root/home/contributor/nivora"
git -C "$root/home/contributor/nivora" checkout -q "$commit"

# Its own mount namespace: /proc, /sys, /dev and the temporary folders vanish with it.
echo "== scripts/test.sh on the new system"
start=$SECONDS
status=0
unshare --mount --fork bash -c '
  set -e
  root=$1
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  mount -t tmpfs tmpfs "$root/dev/shm"
  exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/home/contributor LANG=C.UTF-8 TERM=dumb CCACHE_DIR=/home/contributor/.ccache \
    bash -c "cd /home/contributor/nivora && scripts/test.sh"
' fresh "$root" >"$root/test.log" 2>&1 || status=$?
elapsed=$((SECONDS - start))

echo "test command: status $status after $((elapsed / 60)) min $((elapsed % 60)) s (log: $root/test.log)"
if ((status != 0)); then
  tail -n 40 "$root/test.log"
  exit 1
fi
grep -E "tests passed|tests failed" "$root/test.log" || true
