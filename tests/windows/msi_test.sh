#!/bin/bash
# The Windows installer under Wine, in a Wine prefix of its own: a package of
# a lower version installs tormex into Program Files\tormex and puts the
# folder on the system PATH, so that a new `cmd /c tormex --version` finds
# it; the package of this version replaces it (one product left, the folder
# once on PATH), and the program it installed explains in Japanese with
# LANG=ja_JP.UTF-8 (from the catalogue installed beside it) and in English
# with LANG=C; its uninstall leaves no file, no product and no PATH entry.
#
#   msi_test.sh BUILD_DIR SOURCE_DIR VERSION
set -u
build=$1
source=$2
version=$3
msi=$build/tormex-$version-win64.msi
[ -f "$msi" ] || { echo "FAIL: no $msi"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tormex-msi-XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset WINEPATH
wine=/usr/lib/wine/wine64
if [ -x "$wine" ]; then
  export WINELOADER=$wine
  wineserver=/usr/lib/wine/wineserver
else
  wine=wine
  wineserver=wineserver
fi
trap '"$wineserver" -k 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A command of Wine's, its CR LF made LF.
in_wine() { "$wine" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# msiexec, until everything it started has ended.
msiexec() { in_wine msiexec "$@"; local status=$?; "$wineserver" -w; return "$status"; }
system_path() {
  in_wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH |
    sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# DisplayVersion of every installed product named tormex, one a line.
installed_versions() {
  in_wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    awk '/^HKEY/ { name = ""; version = "" }
         $1 == "DisplayName" { name = $3 }
         $1 == "DisplayVersion" { version = $3 }
         name == "tormex" && version != "" { print version; name = "" }'
}
folder='C:\Program Files\tormex\'
root="$WINEPREFIX/drive_c/Program Files/tormex"
# How often the folder is on the system PATH.
on_path() { system_path | tr ';' '\n' | grep -cxF "$folder"; }
# A new command interpreter, in a directory without the program, finds it.
check_found() {
  local what=$1 out
  mkdir -p "$scratch/elsewhere"
  out=$(cd "$scratch/elsewhere" && in_wine cmd /c tormex --version)
  [ "$(head -1 <<<"$out")" = "tormex $version" ] || fail "$what: cmd /c tormex --version gave: $out"
}
check_installed() {
  local what=$1 want=$2
  for f in tormex.exe LICENSE README.md docs/formats.md docs/faults.md locale/ja/LC_MESSAGES/tormex.mo; do
    [ -f "$root/$f" ] || fail "$what: no $f in Program Files\\tormex"
  done
  [ "$(on_path)" = 1 ] || fail "$what: the folder is $(on_path) times on PATH: $(system_path)"
  [ "$(installed_versions)" = "$want" ] || fail "$what: installed: $(installed_versions | tr '\n' ' '), not $want"
  check_found "$what"
}

echo "== Wine prefix in $WINEPREFIX"
in_wine cmd /c exit >/dev/null 2>&1
"$wineserver" -w
before=$(system_path)
echo "PATH: $before"

# The lower version: this installer's sources with version 0.0.1.
lower=$scratch/tormex-0.0.1-win64.msi
cmake -DSETTINGS="$build/make-msi-settings.cmake" -DVERSION=0.0.1 -DOUTPUT="$lower" \
  -P "$source/cmake/make-msi.cmake" || { echo "FAIL: the 0.0.1 package"; exit 1; }

echo "== msiexec /i tormex-0.0.1-win64.msi /qn"
msiexec /i "$(in_wine winepath -w "$lower")" /qn || fail "msiexec /i 0.0.1: status $?"
check_installed "0.0.1 installed" 0.0.1

echo "== msiexec /i $(basename "$msi") /qn (upgrade)"
msiexec /i "$(in_wine winepath -w "$msi")" /qn || fail "msiexec /i $version: status $?"
check_installed "upgraded to $version" "$version"
echo "PATH: $(system_path)"

# The first line that `tormex extra`, found through PATH, writes on standard
# error, in UTF-8: run from a batch file that sets LANG as given (and no
# LC_ALL or LC_MESSAGES), with Wine in English (LC_ALL=C.UTF-8, code page
# 1252) or in Japanese (ja_JP.UTF-8, code page 932, the interface language
# Japanese).
mkdir -p "$scratch/locales"
localedef --no-warnings=ascii -i ja_JP -f UTF-8 "$scratch/locales/ja_JP.UTF-8" >/dev/null 2>&1 ||
  fail "localedef cannot make ja_JP.UTF-8: run scripts/install-deps.sh"
explanation() {
  local wine_locale=$1 lang=$2 codepage=CP1252
  [ "$wine_locale" = ja_JP.UTF-8 ] && codepage=CP932
  printf '@set LC_ALL=\r\n@set LC_MESSAGES=\r\n@set LANG=%s\r\n@tormex extra 2>errors.txt >NUL\r\n' \
    "$lang" >"$scratch/elsewhere/run.bat"
  rm -f "$scratch/elsewhere/errors.txt"
  (cd "$scratch/elsewhere" && LOCPATH=$scratch/locales LC_ALL=$wine_locale "$wine" cmd /c run.bat >/dev/null 2>&1)
  head -n 1 "$scratch/elsewhere/errors.txt" 2>/dev/null | tr -d '\r' | iconv -f "$codepage" -t UTF-8
}
english='tormex: note: arguments ignored: tormex takes none and reads its settings from TORMEX.MEM (see tormex --help)'
japanese='tormex: 注: 引数は無視しました: tormex は引数を取らず、設定は TORMEX.MEM から読みます (tormex --help を参照)'
echo "== the installed tormex's language"
for run in "ja_JP.UTF-8 ja_JP.UTF-8 $japanese" "ja_JP.UTF-8 C $english" "ja_JP.UTF-8 - $japanese" \
  "C.UTF-8 - $english"; do
  read -r wine_locale lang want <<<"$run"
  [ "$lang" = - ] && lang=
  got=$(explanation "$wine_locale" "$lang")
  if [ "$got" = "$want" ]; then
    echo "ok: Wine in $wine_locale, LANG=$lang: $got"
  else
    fail "Wine in $wine_locale, LANG=$lang: the installed tormex explains: $got"
  fi
done

echo "== msiexec /x $(basename "$msi") /qn"
msiexec /x "$(in_wine winepath -w "$msi")" /qn || fail "msiexec /x: status $?"
[ ! -e "$root" ] || fail "uninstall left $(cd "$root" && find . | tr '\n' ' ')"
[ "$(on_path)" = 0 ] || fail "uninstall left the folder on PATH: $(system_path)"
[ -z "$(installed_versions)" ] || fail "uninstall left the product $(installed_versions)"
gone=$(cd "$scratch/elsewhere" && in_wine cmd /c tormex --version 2>&1)
[[ $gone != tormex* ]] || fail "after uninstall cmd /c tormex still runs it"
after=$(system_path)
echo "PATH: $after"
[ "$after" = "$before" ] || fail "PATH after uninstall: $after, not $before"

if [ "$failures" -ne 0 ]; then
  echo "$failures installer check(s) failed"
  exit 1
fi
echo "the installer installs, upgrades and uninstalls"
