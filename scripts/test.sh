#!/usr/bin/env bash
# Builds tormex twice, plainly and with the address and undefined-behaviour
# sanitizers, and runs every test in both builds; then builds it a third time
# with the sanitizers and the fault seam in the host layer and runs the fault
# loop. Exits non-zero on any failure. TORMEX_JOBS sets the parallel jobs
# (default: the number of CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${TORMEX_JOBS:-$(nproc)}
"$root/scripts/install-deps.sh"
# Every C++ source keeps the project's .clang-format.
echo "== clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
for config in plain sanitize faults; do
  dir="build"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ "$config" = sanitize ]; then
    dir="build-asan"
    flags+=(-DTORMEX_SANITIZE=ON)
  elif [ "$config" = faults ]; then
    dir="build-faults"
    flags+=(-DTORMEX_SANITIZE=ON -DTORMEX_FAULT_INJECTION=ON)
  fi
  echo "== $config build in $dir"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
done
