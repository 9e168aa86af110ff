#!/usr/bin/env bash
# Builds every release artifact twice from one commit (default HEAD) and
# compares the two sets byte for byte: the x86-64 and ARM64 .deb, the
# Windows zip and installer, the page's zip, the source tarball, SHA256SUMS,
# and the four programs as linked (the Windows one is the exe in the zip and
# installer, before they strip it; the page's is in its worker script). The
# two builds share nothing: each is a clone of its own, in directories of
# other names and depths, and they run under another umask, time zone,
# locale and clock (release.sh sets the umask of dpkg-buildpackage, 022, for
# its own work, and makes the zips in UTC: what differs then is the
# checkout's modes and everything the tools may take from the time zone, the
# locale and the clock)
#   first   umask 022, TZ=UTC, LC_ALL=C.UTF-8, the real clock
#   second  umask 077, TZ=Pacific/Kiritimati (UTC+14), LC_ALL=ja_JP.UTF-8 (made
#           with localedef in the work directory), the clock 400 days ahead
#           (faketime)
# with SOURCE_DATE_EPOCH the commit's time. On a difference it shows where:
# diffoscope where it is installed; else cmp -l's first bytes, the listings
# of the two archives and the names of the members that differ. Then checks
# the first set (tests/package/release_test.sh). Exits non-zero on any
# difference or failed check.
#
# usage: scripts/check-reproducible.sh [COMMIT]
#   TORMEX_JOBS        parallel jobs of the two builds together (default: CPUs)
#   TORMEX_REPRO_DIR   the work directory (default: a new one under /tmp,
#                      removed when every artifact is the same)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse "${1:-HEAD}")
jobs=${TORMEX_JOBS:-$(nproc)}
half=$(((jobs + 1) / 2))
work=${TORMEX_REPRO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tormex-repro-XXXXXX")}
mkdir -p "$work"
work=$(realpath "$work")

# Every tool the builds need is installed before either starts (apt-get never
# runs on the shifted clock).
for group in test windows arm64 web; do
  "$root/scripts/install-deps.sh" "$group"
done
command -v faketime >/dev/null || { echo "faketime is missing" >&2; exit 1; }
echo "== Japanese locale for the second build in $work/locale"
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8"

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
echo "commit $commit, SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"

# One build: its clone, dist and log in DIR, the environment given.
build() {
  local dir=$1 source=$1/$2
  shift 2
  mkdir -p "$dir"
  (
    export "$@"
    umask "$UMASK"
    git clone -q --shared --no-checkout "$root" "$source"
    git -C "$source" checkout -q --detach "$commit"
    TORMEX_JOBS=$half TORMEX_RELEASE_CHECK=0 $CLOCK bash "$source/scripts/release.sh" "$dir/dist"
  ) >"$dir/build.log" 2>&1
}
first=$work/first
second=$work/second/build-place
echo "== two builds: $first, $second (logs: build.log in each)"
build "$first" tormex UMASK=022 TZ=UTC LC_ALL=C.UTF-8 CLOCK= &
first_pid=$!
build "$second" sources-of-tormex UMASK=077 TZ=Pacific/Kiritimati LC_ALL=ja_JP.UTF-8 \
  LOCPATH="$work/locale" FAKETIME_DONT_FAKE_MONOTONIC=1 CLOCK="faketime -f +400d" &
second_pid=$!
status=0
wait "$first_pid" || { echo "the first build failed:"; tail -30 "$first/build.log"; status=1; }
wait "$second_pid" || { echo "the second build failed:"; tail -30 "$second/build.log"; status=1; }
[ "$status" -eq 0 ] || exit 1

# The listing of an archive, with modes, owners and times.
listing() {
  case "$1" in
    *.deb) ar tv "$1"; dpkg-deb -I "$1"; dpkg-deb -c "$1" ;;
    *.zip) unzip -Z -l -T "$1" ;;
    *.tar.gz) tar -tvzf "$1" --full-time ;;
    *.msi) msiinfo suminfo "$1"; msiinfo tables "$1"; msiinfo streams "$1" ;;
  esac
}
# An archive's members unpacked into DIR.
unpack() {
  mkdir -p "$2"
  case "$1" in
    *.deb) dpkg-deb -R "$1" "$2" ;;
    *.zip) unzip -q "$1" -d "$2" ;;
    *.tar.gz) tar -xzf "$1" -C "$2" ;;
    *.msi) msiextract -C "$2/files" "$1" >/dev/null && msidump -d "$2/tables" -t -s "$1" >/dev/null ;;
  esac
}
show_difference() {
  local a=$1 b=$2 name
  name=$(basename "$a")
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$a" "$b" | head -300 || true
    return
  fi
  echo "-- cmp -l (offset, octal bytes): $(cmp -l "$a" "$b" | wc -l) bytes differ"
  cmp -l "$a" "$b" | head -20 || true
  echo "-- listings"
  diff <(listing "$a" 2>&1) <(listing "$b" 2>&1) | head -60 || true
  echo "-- members that differ"
  unpack "$a" "$work/compare/first/$name" 2>/dev/null || true
  unpack "$b" "$work/compare/second/$name" 2>/dev/null || true
  diff -rq "$work/compare/first/$name" "$work/compare/second/$name" |
    sed "s|$work/compare/[a-z]*/$name/||g" | head -40 || true
}

echo "== comparing"
# The artifacts, and the programs as they were linked, before the packages
# stripped them.
names=$( (cd "$first/dist" && ls; cd "$second/dist" && ls) | LC_ALL=C sort -u)
programs="build-release-amd64/tormex build-release-arm64/tormex build-release-windows/tormex.exe
  build-release-web/tormex-web.js"
same=()
differ=0
for name in $names $programs; do
  if [[ $name == build-release-* ]]; then
    a=$first/tormex/$name
    b=$second/sources-of-tormex/$name
  else
    a=$first/dist/$name
    b=$second/dist/$name
  fi
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then
    echo "DIFFERS: $name is made by one build only"
    differ=$((differ + 1))
  elif cmp -s "$a" "$b"; then
    same+=("$name")
    echo "identical: $name ($(sha256sum <"$a" | cut -c1-16))"
  else
    echo "DIFFERS: $name"
    show_difference "$a" "$b"
    differ=$((differ + 1))
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "$differ artifact(s) differ; both builds are kept in $work"
  exit 1
fi
echo "every artifact identical: ${same[*]}"

echo "== checking the artifacts"
"$first/tormex/tests/package/release_test.sh" "$first/dist" "$first/tormex"
[ -n "${TORMEX_REPRO_DIR:-}" ] || rm -rf "$work"
