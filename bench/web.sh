#!/usr/bin/env bash
# The page against the native program on one workload, side by side in one
# run (bench/run.sh web [LINES]): the release binary on LINES record lines
# (1,000,000 by default, about 100 MB) with standard output to a file, the
# same conversion with tormex.js under Node.js, and in the page in headless
# Chromium (bench/page_bench.py). Each runs TORMEX_BENCH_RUNS times (default
# 3) after a warm-up; prints the medians, the ratios to native and the peak
# memory of each, and whether the page is within 3x the native time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-1000000}
runs=${TORMEX_BENCH_RUNS:-3}
work=${TORMEX_BENCH_DIR:-$root/out/bench}
[[ $lines =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/run.sh web [LINES]" >&2; exit 2; }
"$root/scripts/install-deps.sh" bench
"$root/scripts/install-deps.sh" web
jobs=${TORMEX_JOBS:-$(nproc)}

echo "== Building the release binary in build-release and the page in build-web"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release \
  -DTORMEX_BENCH=ON -DTORMEX_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j"$jobs" --target tormex make_workload >/dev/null
cmake -S "$root" -B "$root/build-web" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-emscripten.cmake" >/dev/null
cmake --build "$root/build-web" -j"$jobs" --target tormex tormex-page >/dev/null

data=$work/data-$lines
stamp="$(sha1sum <"$root/bench/make_workload.cpp") $lines"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
  echo "== Making the workload of $lines lines in $data"
  rm -rf "$data"
  mkdir -p "$data"
  "$root/build-release/bench/make_workload" "$data" "$lines"
  echo "$stamp" >"$data/stamp"
fi
# The page reads the chosen folder's own files: the settings, the template
# and the data file, linked.
run=$work/web-run
rm -rf "$run"
mkdir -p "$run"
cp "$data/TORMEX.MEM" "$data/TPL.sr" "$run/"
ln "$data/DATA.TXT" "$run/DATA.TXT" 2>/dev/null || cp "$data/DATA.TXT" "$run/DATA.TXT"
size=$(stat -c %s "$run/DATA.TXT")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Seconds and peak resident KiB of one command run in a copy of the folder.
timed() {
  local out=$work/web-out
  rm -rf "$out"
  mkdir -p "$out"
  cp "$run/TORMEX.MEM" "$run/TPL.sr" "$out/"
  ln -s "$run/DATA.TXT" "$out/DATA.TXT"
  (cd "$out" && env -u VELKA /usr/bin/time -f "%e %M" -o "$work/web-time" "$@" >"$work/web-console" 2>/dev/null </dev/null)
  cat "$work/web-time"
}

echo "== $lines lines ($((size / 1000000)) MB), $runs runs each after a warm-up"
native=() native_mem=() node=() node_mem=() page=() page_program=() page_rss=() page_heap=() page_wasm=()
for i in $(seq 0 "$runs"); do
  read -r s m < <(timed "$root/build-release/tormex")
  [ "$i" -gt 0 ] && native+=("$s") && native_mem+=("$m")
  read -r s m < <(timed node "$root/build-web/tormex.js")
  [ "$i" -gt 0 ] && node+=("$s") && node_mem+=("$m")
  IFS=$'\t' read -r wall program rss heap wasm < <(/usr/bin/python3 "$root/bench/page_bench.py" "$root/build-web/web" "$run")
  if [ "$i" -gt 0 ]; then
    page+=("$wall") page_program+=("$program") page_rss+=("$rss") page_heap+=("$heap") page_wasm+=("$wasm")
  fi
done
rm -rf "$work/web-out"

n=$(printf '%s\n' "${native[@]}" | median)
j=$(printf '%s\n' "${node[@]}" | median)
p=$(printf '%s\n' "${page[@]}" | median)
pp=$(printf '%s\n' "${page_program[@]}" | median)
max() { sort -n | tail -1; }
printf '\n%-34s %10s %8s %14s\n' "" "seconds" "x native" "peak memory"
printf '%-34s %10.2f %8s %11d MiB\n' "native tormex" "$n" "1.00" "$(( $(printf '%s\n' "${native_mem[@]}" | max) / 1024 ))"
printf '%-34s %10.2f %8.2f %11d MiB\n' "tormex.js under Node.js" "$j" "$(awk "BEGIN{print $j/$n}")" "$(( $(printf '%s\n' "${node_mem[@]}" | max) / 1024 ))"
printf '%-34s %10.2f %8.2f %11d MiB  (page process, VmHWM)\n' "page in Chromium, click to end" "$p" "$(awk "BEGIN{print $p/$n}")" "$(( $(printf '%s\n' "${page_rss[@]}" | max) / 1024 ))"
printf '%-34s %10.2f %8.2f\n' "  of which the program in the worker" "$pp" "$(awk "BEGIN{print $pp/$n}")"
printf '%-34s %10s %8s %11d MiB  (page JavaScript heap, peak)\n' "" "" "" "$(( $(printf '%s\n' "${page_heap[@]}" | max) / 1048576 ))"
printf '%-34s %10s %8s %11d MiB  (worker WebAssembly memory)\n' "" "" "" "$(( $(printf '%s\n' "${page_wasm[@]}" | max) / 1048576 ))"
if awk "BEGIN{exit !($p <= 3 * $n)}"; then
  echo "target met: the page within 3x the native time"
else
  echo "target missed: the page takes $(awk "BEGIN{printf \"%.1f\", $p/$n}")x the native time"
fi
