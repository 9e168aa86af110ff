#!/bin/bash
# Builds the Debian package from the build tree and checks it as Debian
# checks its own. A hardened build's: lintian, pedantic and with the
# informational tags, reports no tag at all (overrides only with their
# reason beside them), and hardening-check passes on the packaged program.
# A plain build's (the sanitizer builds): lintian reports no error and no
# warning. Skipped (status 77) where lintian or hardening-check (devscripts)
# is not installed; scripts/install-deps.sh installs them.
#
#   lintian_test.sh BUILD_DIR hardened|plain
set -u
. "$(dirname "$0")/makedeb.sh"
build=$1
hardened=$2
for tool in lintian hardening-check; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tormex-lintian-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
makeDeb "$build" "$scratch"
if [ "$hardened" != hardened ]; then
  lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v '^running with root privileges'
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then echo "FAIL: lintian reports errors or warnings (status $status)"; exit 1; fi
  echo "lintian accepts $(basename "$deb")"
  exit 0
fi
status=0
tags=$(lintian -i -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges')
if [ -n "$tags" ]; then
  echo "$tags"; echo "FAIL: lintian reports tags"; status=1
fi
# hardening-check's control-flow check looks for the IBT and SHSTK marks,
# which the linker sets only when every object has them; Debian 12's C start
# files (Scrt1.o, crti.o, crtn.o) have none, so no program linked there gets
# them, though every function of tormex is compiled with -fcf-protection
# (ARM64: -mbranch-protection=standard). That one check is left out.
dpkg -x "$deb" "$scratch/root"
if ! hardening-check --nocfprotection "$scratch/root/usr/bin/tormex" 2>/dev/null; then
  echo "FAIL: hardening-check"; status=1
fi
[ "$status" -eq 0 ] && echo "lintian and hardening-check accept $(basename "$deb")"
exit "$status"
