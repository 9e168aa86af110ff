#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in the build tree's
# own Wine prefix: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]. The prefix is
# made on first use, once, even when several tests start at the same time,
# with a share of its own.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# Wine spells Windows names on the host, and console text on a terminal, in
# the locale's character set: UTF-8 whatever the caller's locale is, so that
# a Japanese name can be made and Japanese shows (in the C locale neither can).
# TORMEX_WINE_LOCALE names another UTF-8 locale (ja_JP.UTF-8: Wine in Japanese).
export LC_ALL=${TORMEX_WINE_LOCALE:-C.UTF-8}
wine=/usr/lib/wine/wine64
if [ -x "$wine" ]; then
  export WINELOADER=$wine
else
  wine=wine
fi
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "$wine" cmd /c exit >/dev/null 2>&1 || true
    fi
  ) 9>"$prefix.lock"
fi
# The share \\tormex\share, for the tests of a working directory on a share:
# Wine finds \\SERVER\SHARE at dosdevices/unc/SERVER/SHARE, here a directory
# of the prefix's own.
share=$prefix/dosdevices/unc/tormex/share
if [ ! -e "$share" ]; then
  (
    flock 9
    if [ ! -e "$share" ]; then
      mkdir -p "$prefix/share" "$(dirname "$share")"
      ln -s "$prefix/share" "$share"
    fi
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
