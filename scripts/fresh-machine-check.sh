#!/usr/bin/env bash
# Runs the README's test command as a new contributor would on a freshly installed
# Debian 12 machine: a new minimal Debian 12 system (debootstrap) in its own mount
# namespace, a fresh clone of the committed tree, an empty ccache and a new HOME.
# Nothing from this machine's build folders, caches or installed packages reaches it.
# Prints the verdict and how long the test command took; the log stays in the root.
#
#   scripts/fresh-machine-check.sh [--new-base] [ROOT]   (default /var/tmp/nivora-fresh-machine)
#
# The bare Debian system (debootstrap, nothing of ours installed) is made once and kept
# beside ROOT as ROOT.base; every check starts from a new copy of it, so the packages
# the test command installs are installed anew each time. --new-base makes the bare
# system again. Needs root (debootstrap, chroot, mounts) and Debian's package mirror.
# Takes as long as a cold CI run plus installing the packages.
set -euo pipefail
cd "$(dirname "$0")/.."

new_base=0
if [[ ${1:-} == --new-base ]]; then
  new_base=1
  shift
fi
root=${1:-/var/tmp/nivora-fresh-machine}
base=$root.base
mirror=http://deb.debian.org/debian
commit=$(git rev-parse HEAD)

if [[ $(id -u) != 0 ]]; then
  echo "fresh-machine-check: needs root (debootstrap and chroot)" >&2
  exit 1
fi
if ! git diff --quiet HEAD; then
  echo "note: uncommitted changes are not part of the check (it clones $commit)"
fi

if ((new_base)) || [[ ! -f $base/etc/debian_version ]]; then
  command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
  rm -rf "$base"
  mkdir -p "$base"
  echo "== A bare Debian 12 system in $base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$base.log" 2>&1 || { tail -n 20 "$base.log"; exit 1; }
  printf 'deb %s bookworm main\ndeb %s bookworm-updates main\ndeb http://deb.debian.org/debian-security bookworm-security main\n' \
    "$mirror" "$mirror" >"$base/etc/apt/sources.list"
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  # What a stock Debian install has and minbase leaves out.
  chroot "$base" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  chroot "$base" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ca-certificates procps apt-utils >/dev/null
fi
# A new copy every time: what a previous check installed must not help this one.
rm -rf "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"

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
