#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-
# behaviour sanitizers) in build-fuzz and runs each one for a bounded time,
# starting from its committed seeds in fuzz/corpus/<target>. Exits non-zero
# on the first finding (a crash, a sanitizer report, a broken invariant, an
# input that runs longer than 10 s or a leak); the input is kept in
# build-fuzz/findings/.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   targets to run (default: all)
#   TORMEX_JOBS    parallel jobs of the build (default: the number of CPUs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"number_fuzz channel_fuzz picture_fuzz filespec_fuzz conversion_fuzz console_fuzz"}
build="$root/build-fuzz"

"$root/scripts/install-deps.sh" fuzz
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz.sh: clang++ is needed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

echo "== fuzz build in build-fuzz"
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORMEX_FUZZ=ON \
  -DTORMEX_TESTS=OFF >/dev/null
cmake --build "$build" -j"${TORMEX_JOBS:-$(nproc)}" --target $targets

# The longest input each target takes: beyond the limits the program looks
# at (128 bytes of a number, 255 of a field, 129 of a name, a line past
# 32,767 bytes), small enough that every run stays quick.
max_len() {
  case "$1" in
    number_fuzz) echo 300 ;;
    channel_fuzz) echo 70000 ;;
    picture_fuzz) echo 600 ;;
    filespec_fuzz) echo 300 ;;
    conversion_fuzz) echo 8192 ;;
    console_fuzz) echo 1024 ;;
  esac
}

mkdir -p "$build/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in $targets; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds} s"
  # New inputs go to the first directory; the committed seeds stay as they are.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$corpus" "fuzz/corpus/$target" \
    >"$build/findings/$target.log" 2>&1; then
    tail -n 60 "$build/findings/$target.log"
    echo "fuzz.sh: $target found a problem; see $build/findings/" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|Done)' "$build/findings/$target.log" || true
done
echo "fuzz.sh: no finding"
# A closing line that counts the targets, for whoever reads the log.
echo "fuzz: $(wc -w <<<"$targets") passed, 0 failed"
