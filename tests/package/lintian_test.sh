#!/bin/bash
# Builds the Debian package from the build tree and runs lintian on it: no
# error and no warning. Skipped (status 77) where lintian is not installed;
# scripts/install-deps.sh installs it.
#
#   lintian_test.sh BUILD_DIR
set -u
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed: skipped"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tormex-lintian-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1
fi
debs=("$scratch"/pkg/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
# Every tag lintian gives is shown; errors and warnings fail the test.
lintian --fail-on error,warning --display-info "${debs[0]}" 2>&1 | grep -v '^running with root privileges'
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then echo "FAIL: lintian reports errors or warnings (status $status)"; exit 1; fi
echo "lintian accepts $(basename "${debs[0]}")"
