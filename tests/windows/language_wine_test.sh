#!/usr/bin/env bash
# The Windows program's language under Wine in a Japanese locale (ja_JP.UTF-8,
# made with localedef for the run): language_wine_test.sh BUILD_DIR SOURCE_DIR.
#  - LC_ALL, LC_MESSAGES or LANG decide where one is set; else the user's
#    interface language, which is Japanese here;
#  - redirected, the text is in the ANSI code page (932 here, no console);
#  - on a console, through WriteConsoleW: Wine shows it in UTF-8 on the
#    terminal;
#  - the catalogue found beside tormex.exe in the build tree and as the zip
#    holds it; without it, English.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/expect.sh"
export LOCPATH=$work/locales
mkdir "$LOCPATH"
localedef --no-warnings=ascii -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" >/dev/null 2>&1 ||
  { echo "localedef cannot make ja_JP.UTF-8: run scripts/install-deps.sh"; exit 1; }
export TORMEX_WINE_LOCALE=ja_JP.UTF-8
wine() { "$source/cmake/wine-run.sh" "$build/wineprefix" "$@"; }
windowsPath() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }

english='tormex: note: arguments ignored: tormex takes none and reads its settings from TORMEX.MEM (see tormex --help)'
japanese='tormex: 注: 引数は無視しました: tormex は引数を取らず、設定は TORMEX.MEM から読みます (tormex --help を参照)'
printf '%s\n' "$japanese" | iconv -f UTF-8 -t CP932 >"$work/japanese.932"
printf '%s\n' "$english" >"$work/english"

# Runs tormex.exe (or the program given) with an argument in an empty
# directory from a batch file that first sets the variables given as
# NAME=VALUE (NAME= removes one); standard error to a file, first line kept.
run() {
  local program=$1
  shift
  rm -rf "$work/run" && mkdir "$work/run"
  {
    for setting in "$@"; do printf '@set %s\r\n' "$setting"; done
    printf '@%s extra 2>errors.txt >NUL\r\n' "$(windowsPath "$program")"
  } >"$work/run/run.bat"
  (cd "$work/run" && wine cmd /c run.bat) || true
  head -n 1 "$work/run/errors.txt" >"$work/first"
}

program=$build/tormex.exe
run "$program" LC_ALL=ja_JP.UTF-8
expect "LC_ALL=ja_JP.UTF-8: Japanese in code page 932" 'cmp -s "$work/first" "$work/japanese.932"'
run "$program" LC_ALL= LC_MESSAGES= LANG=
expect "no variable: the interface language, Japanese" 'cmp -s "$work/first" "$work/japanese.932"'
run "$program" LC_ALL= LANG=C
expect "LANG=C: English" 'cmp -s "$work/first" "$work/english"'
run "$program" LC_ALL= LC_MESSAGES=en_US.UTF-8 LANG=ja_JP.UTF-8
expect "LC_MESSAGES=en_US.UTF-8 before LANG: English" 'cmp -s "$work/first" "$work/english"'
# The zip's layout (what cmake --install puts under a prefix for Windows).
cmake --install "$build" --prefix "$work/zip" >/dev/null
run "$work/zip/tormex.exe" LC_ALL=ja_JP.UTF-8
expect "tormex.exe as the zip holds it: Japanese" 'cmp -s "$work/first" "$work/japanese.932"'
mkdir "$work/alone"
cp "$build/tormex.exe" "$work/alone/"
run "$work/alone/tormex.exe" LC_ALL=ja_JP.UTF-8
expect "no catalogue beside tormex.exe: English" 'cmp -s "$work/first" "$work/english"'

# --help on standard output, redirected: code page 932.
(cd "$work/run" && wine "$build/tormex.exe" --help >"$work/help" 2>/dev/null) || true
expect "--help in Japanese" \
  '[ "$(head -n 1 "$work/help" | iconv -f CP932 -t UTF-8)" = "使い方: tormex" ]'

# On a console: script(1) gives Wine a terminal for its console.
rm -rf "$work/run" && mkdir "$work/run"
export SHELL=/bin/sh
(cd "$work/run" &&
  timeout 120 script -qfec "exec '$source/cmake/wine-run.sh' '$build/wineprefix' '$build/tormex.exe' extra" \
    /dev/null </dev/null >"$work/console") || true
expect "Japanese on the console" 'grep -q "引数は無視しました" "$work/console"'
exit "$failed"
