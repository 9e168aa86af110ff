#!/usr/bin/env bash
# Builds tormex (without its tests, in build-example) and converts the
# example in examples/ in a fresh copy under out/example, then lists what it
# wrote. Installs what the build needs first (scripts/install-deps.sh
# build). TORMEX_JOBS sets the parallel jobs (default: the number of CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" build
cmake -S . -B build-example -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORMEX_TESTS=OFF >/dev/null
cmake --build build-example -j"${TORMEX_JOBS:-$(nproc)}" --target tormex >/dev/null
work="$root/out/example"
rm -rf "$work"
mkdir -p "$work"
cp examples/*.* "$work/"  # the inputs, not expected/
echo "Converting examples/ in $work"
status=0
if [ -t 1 ]; then
  # On a terminal the program shows its Shift-JIS text in the terminal's own
  # character set.
  (cd "$work" && env -u VELKA "$root/build-example/tormex") || status=$?
else
  (cd "$work" && env -u VELKA "$root/build-example/tormex" >"$work/console.out") || status=$?
  iconv -f CP932 -t UTF-8 -c <"$work/console.out" || true
fi
echo
echo "Output files:"
for f in "$work"/*.sr "$work"/*.SR; do
  [ -e "$f" ] || continue
  [ "$(basename "$f")" = MODEL.sr ] && continue
  echo "  $f"
done
exit "$status"
