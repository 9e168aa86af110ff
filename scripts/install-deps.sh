#!/bin/sh
# Installs the Debian packages that building and testing tormex need, when
# they are missing. One package a line; add new ones to the list.
set -eu
packages="
cmake
g++
make
libgtest-dev
groff-base
man-db
dpkg-dev
"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
