#!/usr/bin/env bash
# Installs a .deb with apt in a fresh Debian 12 chroot and plays a level with it as a plain
# user, then removes it again: dist/check-deb-chroot.sh build-deb/hexfuse_*.deb [CHROOT-DIR]
# Needs root and debootstrap; the chroot (default /var/tmp/hexfuse-bookworm) is made once
# and reused.
set -euo pipefail
deb=$(realpath "$1")
root=${2:-/var/tmp/hexfuse-bookworm}
[ "$(id -u)" = 0 ] || { echo "check-deb-chroot: needs root" >&2; exit 1; }
if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/hexfuse.deb"
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root /bin/bash -euc '
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/hexfuse.deb >/dev/null
  id player >/dev/null 2>&1 || useradd -m player
  su player -c "cd /tmp && env -i HOME=/home/player PATH=/usr/bin:/bin:/usr/games hexfuse --headless --level 1 --autoplay --seed 3" | tee /tmp/result
  grep -q "^result level=1 " /tmp/result
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq hexfuse >/dev/null
  [ ! -e /usr/games/hexfuse ] && [ ! -e /usr/share/hexfuse ]
  echo "check-deb-chroot: installed, played and removed"'
