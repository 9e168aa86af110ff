#!/usr/bin/env bash
# Builds tormex twice, plainly and with the address and undefined-behaviour
# sanitizers, and runs every test in both builds; then builds it a third time
# with the sanitizers and the fault seam in the host layer and runs the fault
# loop; then with the thread sanitizer, for the tests of the record lines
# formatted on other threads. Ends with one line, "N passed, N failed" (each test of each build,
# the format check, and a build that fails counting as one), and exits
# non-zero on any failure. TORMEX_JOBS sets the parallel jobs (default: the
# number of CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${TORMEX_JOBS:-$(nproc)}
"$root/scripts/install-deps.sh"
passed=0
failed=0
# Adds the counts of a ctest run, from its log, to the summary; a run that
# gives no count (it could not start) counts as one failure.
count() {
  local line
  line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1 || true)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    return
  fi
  local total fails
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}
# Every C++ source keeps the project's .clang-format: one check.
echo "== clang-format"
if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for config in plain sanitize faults threads; do
  dir="build"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  targets=()
  tests=()
  if [ "$config" = sanitize ]; then
    dir="build-asan"
    flags+=(-DTORMEX_SANITIZE=ON)
  elif [ "$config" = faults ]; then
    dir="build-faults"
    flags+=(-DTORMEX_SANITIZE=ON -DTORMEX_FAULT_INJECTION=ON)
  elif [ "$config" = threads ]; then
    # The thread sanitizer on the record lines formatted ahead: the
    # lookahead's tests and the runs that compare it with one thread.
    dir="build-tsan"
    flags+=(-DTORMEX_HARDENING=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread
            -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread)
    targets=(--target tormex lookahead_test threads_test)
    tests=(-R '^(Lookahead|LookaheadSplit|Threads)\.')
  fi
  echo "== $config build in $dir"
  # A build that fails counts as one failure; its tests are not run.
  if ! { cmake -S . -B "$dir" "${flags[@]}" >/dev/null &&
         cmake --build "$dir" -j"$jobs" "${targets[@]}"; }; then
    failed=$((failed + 1))
    continue
  fi
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "${tests[@]}") 2>&1 | tee "$log" || true
  count "$log"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
