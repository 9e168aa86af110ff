#!/bin/bash
# The Windows installer under Wine, in a Wine prefix of its own: a package of
# a lower version installs tormex into Program Files\tormex and puts the
# folder on the system PATH, so that a new `cmd /c tormex --version` finds
# it; the package of this version replaces it (one product left, the folder
# once on PATH); its uninstall leaves no file, no product and no PATH entry.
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
  for f in tormex.exe LICENSE README.md docs/formats.md docs/faults.md; do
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
