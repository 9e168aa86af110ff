#!/bin/bash
# Installs the npm package of the WebAssembly build with `npm install -g`
# into a scratch prefix, without the network, and runs the `tormex` command
# it gives: on a copy of examples/ (every byte of the console and of both
# output files compared), with the working directory's TORMEX.MEM found
# there and VELKA unset, and on a folder with no settings file (its status,
# and its explanation in Japanese from the catalogue the package carries
# beside tormex.js).
#
#   npm_test.sh TARBALL SOURCE_DIR
set -u
tarball=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tormex-npm-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! npm install -g --offline --no-audit --no-fund --prefix "$scratch/prefix" "$tarball" \
    >"$scratch/npm.log" 2>&1; then
  cat "$scratch/npm.log"
  echo "FAIL: npm install -g $tarball"
  exit 1
fi
command=$scratch/prefix/bin/tormex
[ -x "$command" ] || { echo "FAIL: no $command"; exit 1; }

mkdir "$scratch/example"
cp "$source"/examples/*.* "$scratch/example/"
status=0
(cd "$scratch/example" && env -u VELKA PATH="$scratch/prefix/bin:/usr/bin:/bin" tormex \
  >console 2>errors </dev/null) || status=$?
[ "$status" -eq 0 ] || fail "the example ended with status $status: $(cat "$scratch/example/errors")"
for f in console KEKKA.sr KEKKA1.sr; do
  cmp -s "$source/examples/expected/$f" "$scratch/example/$f" || fail "$f differs from examples/expected"
done

mkdir "$scratch/empty"
status=0
(cd "$scratch/empty" && env -u VELKA "$command" >console 2>errors </dev/null) || status=$?
[ "$status" -ne 0 ] || fail "a folder without TORMEX.MEM ended with status 0"
[ -s "$scratch/empty/errors" ] || fail "a folder without TORMEX.MEM gave no explanation"
tar tzf "$tarball" | grep -qx 'package/locale/ja/LC_MESSAGES/tormex.mo' ||
  fail "$tarball lacks locale/ja/LC_MESSAGES/tormex.mo"
(cd "$scratch/empty" && env -u VELKA -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 "$command" \
  >console 2>errors.ja </dev/null) || true
grep -q '^tormex: エラー: TORMEX.MEM はカレントディレクトリ ' "$scratch/empty/errors.ja" ||
  fail "no Japanese explanation in a Japanese locale: $(cat "$scratch/empty/errors.ja")"

[ "$failures" -eq 0 ] && echo "npm package: installed and converted the example"
exit $((failures > 0))
