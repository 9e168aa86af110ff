#!/usr/bin/env bash
# Builds tormex twice, plainly and with the address and undefined-behaviour
# sanitizers, and runs every test in both builds. Exits non-zero on any
# failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
"$root/scripts/install-deps.sh"
for config in plain sanitize; do
  dir="build"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ "$config" = sanitize ]; then
    dir="build-asan"
    flags+=(-DTORMEX_SANITIZE=ON)
  fi
  echo "== $config build in $dir"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
done
