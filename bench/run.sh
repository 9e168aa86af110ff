#!/usr/bin/env bash
# Throughput benchmark of tormex. Builds a release binary, makes the two
# workloads (bench/make_workload: "usual", the common shapes of picture and
# number, with LINES record lines and 4 x LINES for the memory check; and
# "language", every kind of picture field and number, with LINES lines;
# kept under out/bench and made again only when the generator or the size
# changes), then measures side by side in one hyperfine run:
#   tormex       with standard output to /dev/null, and to a file, on the
#                usual workload; with standard output to /dev/null on the
#                language workload;
#   the floor    cat of the data file into a file plus writing as many bytes
#                as tormex writes (what no converter can beat), for each;
#   gawk         the same conversion as a gawk program (bench/awk/convert.awk);
#   the baseline tormex built from the last revision that computed with the
#                x87 long double (TORMEX_BENCH_BASELINE, a git revision,
#                overrides), against the arithmetic of its own;
# the peak resident memory of tormex for LINES and 4 x LINES (GNU time); and
# the instructions per record that valgrind's callgrind counts over each
# workload of 200,000 lines, a figure that other work on the machine does
# not move. Prints a table of medians and ratios and the targets met or
# missed.
#
# usage: bench/run.sh [LINES]          LINES defaults to 1000000
#        bench/run.sh web [LINES]      the page and Node.js against native (bench/web.sh)
#   TORMEX_BENCH_RUNS  timed runs of each command (default 5, after 1 warm-up)
#   TORMEX_BENCH_DIR   where workloads and results go (default out/bench)
#   TORMEX_BENCH_CALLGRIND_LINES  the size of the callgrind workload (default
#                      200000; 0 leaves the count out)
#   TORMEX_JOBS        parallel jobs of the builds (default: the number of CPUs)
set -euo pipefail
# tormex is measured as it runs by default: with TORMEX_THREADS unset it
# formats record lines ahead on the processors it may use (callgrind counts
# the instructions of every thread).
unset TORMEX_THREADS
root=$(cd "$(dirname "$0")/.." && pwd)
# bench/run.sh web [LINES]: the page against the native program (bench/web.sh).
if [ "${1:-}" = web ]; then
  shift
  exec "$root/bench/web.sh" "$@"
fi
lines=${1:-1000000}
runs=${TORMEX_BENCH_RUNS:-5}
work=${TORMEX_BENCH_DIR:-$root/out/bench}
counted_lines=${TORMEX_BENCH_CALLGRIND_LINES:-200000}
[[ $lines =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [LINES]  (a whole number above 0)" >&2; exit 2; }
[[ $counted_lines =~ ^[0-9]+$ ]] || { echo "TORMEX_BENCH_CALLGRIND_LINES: a whole number" >&2; exit 2; }

"$root/scripts/install-deps.sh" bench

echo "== Building the release binary in build-release"
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release \
  -DTORMEX_BENCH=ON -DTORMEX_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j"${TORMEX_JOBS:-$(nproc)}" --target tormex make_workload >/dev/null
tormex=$root/build-release/tormex
generator=$root/build-release/bench/make_workload
converter_awk=$root/bench/awk/convert.awk
mkdir -p "$work"

# The baseline, built once per revision from its files alone.
baseline_rev=${TORMEX_BENCH_BASELINE:-$(git -C "$root" log --diff-filter=A --format=%H -- src/textio/extended.cpp | tail -1)^}
baseline_rev=$(git -C "$root" rev-parse --short "$baseline_rev")
baseline_dir=$work/baseline-$baseline_rev
if [ ! -x "$baseline_dir/build/tormex" ]; then
  echo "== Building the baseline $baseline_rev in $baseline_dir"
  rm -rf "$baseline_dir"
  mkdir -p "$baseline_dir/src"
  git -C "$root" archive "$baseline_rev" | tar -x -C "$baseline_dir/src"
  cmake -S "$baseline_dir/src" -B "$baseline_dir/build" -DCMAKE_BUILD_TYPE=Release -DTORMEX_TESTS=OFF >/dev/null
  cmake --build "$baseline_dir/build" -j"${TORMEX_JOBS:-$(nproc)}" --target tormex >/dev/null
fi
baseline=$baseline_dir/build/tormex

# The workload of a given size and kind (usual unless named) in
# $work/data-SIZE (the usual one) or $work/data-KIND-SIZE, made again only
# when the generator's source or the size differs from the last time.
workload() {
  local size=$1 kind=${2:-usual} dir stamp
  dir=$work/data-$size
  [ "$kind" = usual ] || dir=$work/data-$kind-$size
  stamp="$(sha1sum <"$root/bench/make_workload.cpp") $size $kind"
  if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "== Making the $kind workload of $size lines in $dir" >&2
    rm -rf "$dir"
    mkdir -p "$dir"
    "$generator" "$dir" "$size" "$kind"
    echo "$stamp" >"$dir/stamp"
  fi
  echo "$dir"
}

# A directory to run a converter in: the settings and the template copied,
# the data file linked (or copied where links cannot be made).
run_directory() {
  local data=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$data/TORMEX.MEM" "$data/TPL.sr" "$dir/"
  ln "$data/DATA.TXT" "$dir/DATA.TXT" 2>/dev/null || cp "$data/DATA.TXT" "$dir/DATA.TXT"
}

# The output files of one run, in section order, one after the other.
outputs_in_order() {
  (cd "$1" && ls | sed -n 's/^B\([0-9]*\)\.sr$/\1/p' | sort -n |
    while read -r section; do cat "B$section.sr"; done)
}

four=$((lines * 4))
data=$(workload "$lines")
data4=$(workload "$four")
ldata=$(workload "$lines" language)
tdir=$work/tormex-$lines
ldir=$work/tormex-language-$lines
lfdir=$work/floor-language-$lines
adir=$work/awk-$lines
fdir=$work/floor-$lines
t4dir=$work/tormex-$four
bdir=$work/baseline-$lines
run_directory "$data" "$tdir"
run_directory "$data" "$bdir"
run_directory "$data" "$adir"
run_directory "$data4" "$t4dir"
run_directory "$ldata" "$ldir"
rm -rf "$fdir" "$lfdir"
mkdir -p "$fdir" "$lfdir"

echo "== Checking runs"
status=0
(cd "$tdir" && env -u VELKA "$tormex" >"$tdir/console.out") || status=$?
if [ "$status" -ne 0 ]; then
  echo "tormex ended with exit status $status on the workload; no measurement." >&2
  tail -c 600 "$tdir/console.out" | iconv -f CP932 -t UTF-8 -c >&2 || true
  exit 1
fi
status=0
(cd "$ldir" && env -u VELKA "$tormex" >"$ldir/console.out") || status=$?
if [ "$status" -ne 0 ]; then
  echo "tormex ended with exit status $status on the language workload; no measurement." >&2
  tail -c 600 "$ldir/console.out" | iconv -f CP932 -t UTF-8 -c >&2 || true
  exit 1
fi
(cd "$bdir" && env -u VELKA "$baseline" >"$bdir/console.out") || true
baseline_differs=$(diff -rq -x console.out "$tdir" "$bdir" | wc -l || true)
cmp -s "$tdir/console.out" "$bdir/console.out" || baseline_differs=$((baseline_differs + 1))
(cd "$adir" && gawk -b -v base=B -v template=TPL.sr -f "$converter_awk" DATA.TXT >/dev/null)
sr_bytes=$(cat "$tdir"/B*.sr | wc -c)
console_bytes=$(wc -c <"$tdir/console.out")
files=$(ls "$tdir" | grep -cE '^B[0-9]*\.sr$')
awk_files=$(ls "$adir" | grep -cE '^B[0-9]*\.sr$')
record_lines=$(cat "$tdir"/B*.sr | grep -c '^"' || true)
lsr_bytes=$(cat "$ldir"/B*.sr | wc -c)
lfiles=$(ls "$ldir" | grep -cE '^B[0-9]*\.sr$')
differing=$(diff <(outputs_in_order "$tdir") <(outputs_in_order "$adir") | grep -c '^<' || true)
echo "tormex: $files output files, $sr_bytes bytes, $record_lines record lines; console $console_bytes bytes"
echo "tormex, language workload: $lfiles output files, $lsr_bytes bytes"
echo "baseline $baseline_rev: $baseline_differs files differ from tormex's (console included)"
echo "gawk:   $awk_files output files; $differing lines differ from tormex's (printf formats are not pictures)"

echo "== Timing ($runs runs each after one warm-up)"
# Other work on the machine shows in the timings: the load is printed with
# the table.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The names hold no comma: they go into the CSV file that the table is made from.
hyperfine --runs "$runs" --warmup 1 \
  --export-json "$work/results-$lines.json" --export-csv "$work/results-$lines.csv" \
  -n "tormex >/dev/null" "cd '$tdir' && env -u VELKA '$tormex' >/dev/null" \
  -n "tormex >file" "cd '$tdir' && env -u VELKA '$tormex' >'$tdir/console.out'" \
  -n "baseline >/dev/null" "cd '$bdir' && env -u VELKA '$baseline' >/dev/null" \
  -n "floor for >/dev/null" "cat '$data/DATA.TXT' >'$fdir/copy.txt' && head -c $sr_bytes /dev/zero >'$fdir/out.bin'" \
  -n "floor for >file" "cat '$data/DATA.TXT' >'$fdir/copy.txt' && head -c $((sr_bytes + console_bytes)) /dev/zero >'$fdir/out.bin'" \
  -n "language tormex >/dev/null" "cd '$ldir' && env -u VELKA '$tormex' >/dev/null" \
  -n "language floor for >/dev/null" "cat '$ldata/DATA.TXT' >'$lfdir/copy.txt' && head -c $lsr_bytes /dev/zero >'$lfdir/out.bin'" \
  -n "gawk >/dev/null" "cd '$adir' && gawk -b -v base=B -v template=TPL.sr -f '$converter_awk' DATA.TXT >/dev/null"
rm -f "$fdir/copy.txt" "$fdir/out.bin" "$lfdir/copy.txt" "$lfdir/out.bin"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "== Peak resident memory (GNU time, stdout to /dev/null)"
peak() {
  local dir=$1
  (cd "$dir" && /usr/bin/time -f %M -o "$dir/peak.txt" env -u VELKA "$tormex" >/dev/null)
  tail -1 "$dir/peak.txt"
}
rss=$(peak "$tdir")
rss4=$(peak "$t4dir")

# Instructions per record: every instruction of the run (start and end
# included) over the record lines of the workload.
count_instructions() {
  local kind=$1 cdata cdir instructions
  cdata=$(workload "$counted_lines" "$kind")
  cdir=$work/callgrind-$kind-$counted_lines
  run_directory "$cdata" "$cdir"
  (cd "$cdir" && env -u VELKA valgrind --tool=callgrind --callgrind-out-file="$cdir/callgrind.out" \
    "$tormex" >/dev/null 2>"$cdir/callgrind.log")
  instructions=$(sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p' "$cdir/callgrind.log")
  echo "$kind: $instructions instructions; profile in $cdir/callgrind.out (callgrind_annotate)" >&2
  echo $((instructions / counted_lines))
}
per_record=0
language_per_record=0
if [ "$counted_lines" -gt 0 ] && command -v valgrind >/dev/null 2>&1; then
  echo "== Instructions per record (callgrind, $counted_lines lines, stdout to /dev/null)"
  per_record=$(count_instructions usual)
  language_per_record=$(count_instructions language)
fi

echo
gawk -F, -v lines="$lines" -v four="$four" -v rss="$rss" -v rss4="$rss4" \
  -v perRecord="$per_record" -v languagePerRecord="$language_per_record" -v counted="$counted_lines" -v baselineRev="$baseline_rev" '
  NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
  {
    name[NR - 1] = $column["command"]
    median[$column["command"]] = $column["median"]
    low[$column["command"]] = $column["min"]
    high[$column["command"]] = $column["max"]
    count = NR - 1
  }
  function verdict(ok) { return ok ? "met" : "MISSED" }
  END {
    null = median["tormex >/dev/null"]
    file = median["tormex >file"]
    floorNull = median["floor for >/dev/null"]
    floorFile = median["floor for >file"]
    gawk = median["gawk >/dev/null"]
    base = median["baseline >/dev/null"]
    languageNull = median["language tormex >/dev/null"]
    languageFloor = median["language floor for >/dev/null"]
    printf "%-30s %10s %10s %10s %14s\n", "command (" lines " lines)", "median s", "min s", "max s", "x tormex null"
    for (i = 1; i <= count; i++)
      printf "%-30s %10.3f %10.3f %10.3f %14.2f\n", name[i], median[name[i]], low[name[i]], high[name[i]], median[name[i]] / null
    printf "\n%-30s %10s %10s\n", "peak resident memory", "KiB", "MiB"
    printf "%-30s %10d %10.2f\n", "tormex, " lines " lines", rss, rss / 1024
    printf "%-30s %10d %10.2f\n", "tormex, " four " lines", rss4, rss4 / 1024
    rate = lines / null
    speedup = gawk / null
    ratioNull = null / floorNull
    ratioFile = file / floorFile
    growth = (rss4 - rss) / rss * 100
    printf "\nTargets\n"
    if (perRecord > 0)
      printf "  %-52s %14d  %s\n", "instructions/record, callgrind, " counted " lines (<= 3500)", perRecord, verdict(perRecord <= 3500)
    if (languagePerRecord > 0)
      printf "  %-52s %14d  %s\n", "  language workload (<= 3000)", languagePerRecord, verdict(languagePerRecord <= 3000)
    printf "  %-52s %14.0f  %s\n", "records/s, stdout to /dev/null (>= 2,000,000)", rate, verdict(rate >= 2000000)
    printf "  %-52s %14.0f  %s\n", "  language workload (>= 2,000,000)", lines / languageNull, verdict(lines / languageNull >= 2000000)
    printf "  %-52s %14.0f\n", "records/s of the baseline " baselineRev, lines / base
    printf "  %-52s %13.1f%%  %s\n", "time against the baseline (<= +5%)", (null / base - 1) * 100, verdict(null <= base * 1.05)
    printf "  %-52s %14.2f  %s\n", "times faster than gawk (>= 4)", speedup, verdict(speedup >= 4)
    printf "  %-52s %14.2f  %s\n", "times the floor, stdout to /dev/null (<= 2)", ratioNull, verdict(ratioNull <= 2)
    printf "  %-52s %14.2f  %s\n", "  language workload (<= 2)", languageNull / languageFloor, verdict(languageNull / languageFloor <= 2)
    printf "  %-52s %14.2f  %s\n", "times the floor, stdout to a file (<= 2)", ratioFile, verdict(ratioFile <= 2)
    printf "  %-52s %14.2f  %s\n", "peak RSS, MiB, " four " lines (< 16)", rss4 / 1024, verdict(rss4 < 16 * 1024 && rss < 16 * 1024)
    printf "  %-52s %13.1f%%  %s\n", "peak RSS growth from " lines " to " four " lines (<= 10%)", growth, verdict(growth <= 10 && growth >= -10)
  }' "$work/results-$lines.csv"
echo
echo "Load average (1, 5, 15 min) before the timing: $load_before; after: $load_after; $(nproc) CPUs"
echo "Results: $work/results-$lines.json"
