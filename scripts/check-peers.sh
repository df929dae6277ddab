#!/usr/bin/env bash
# Fails with a clear message when a program or plug-in the tests talk to is
# missing, so a machine set up from scripts/debian-packages.txt alone is checked
# before the suites run.
set -euo pipefail
missing=0
need() {  # need PACKAGE PATH...
  local pkg=$1; shift
  for f in "$@"; do
    if [ ! -e "$f" ]; then
      echo "missing: $f (package $pkg, listed in scripts/debian-packages.txt)" >&2
      missing=1
    fi
  done
}
need ngircd /usr/sbin/ngircd
need dante-server /usr/sbin/danted
need weechat-headless /usr/bin/weechat-headless
need weechat-plugins "$(ls -d /usr/lib/*/weechat/plugins 2>/dev/null | head -n1)/fifo.so"
need irssi /usr/bin/irssi
need finger /usr/bin/finger
need lua5.4 /usr/bin/lua5.4
need pulseaudio /usr/bin/pulseaudio
need xdg-utils /usr/bin/xdg-open
need dbus-daemon /usr/bin/dbus-daemon
need file /usr/bin/file
need fonts-dejavu-core /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
need fonts-wqy-microhei /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ $missing -eq 0 ] || { echo "install the packages above (./test.sh does it with apt-get)" >&2; exit 1; }
