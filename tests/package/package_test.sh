#!/bin/bash
# Builds the Debian package from the build tree, checks what it holds,
# unpacks it into a scratch root and runs the program installed there: in an
# empty directory, on the documented example (docs/examples/basic), and on
# examples/. A cross build's program runs under the emulator given (its words
# separated by "|", as CMAKE_CROSSCOMPILING_EMULATOR lists them).
#
#   package_test.sh BUILD_DIR SOURCE_DIR [EMULATOR]
set -u
. "$(dirname "$0")/makedeb.sh"
build=$1
source=$2
IFS='|' read -r -a emulator <<<"${3:-}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tormex-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in cpack dpkg-deb cmp gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh"; exit 1; }
done

# cmake --install puts the program and the page under the prefix.
if cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
  for f in bin/tormex share/man/man1/tormex.1.gz share/man/ja/man1/tormex.1.gz \
    share/locale/ja/LC_MESSAGES/tormex.mo share/doc/tormex/formats.md share/doc/tormex/faults.md \
    share/doc/tormex/copyright share/doc/tormex/changelog.gz; do
    [ -f "$scratch/prefix/$f" ] || fail "cmake --install gave no $f"
  done
  # Every relative link of an installed guide names a file installed beside it.
  for doc in "$scratch/prefix/share/doc/tormex/"*.md; do
    while read -r target; do
      case "$target" in http:* | https:* | mailto:* | '#'*) continue ;; esac
      [ -e "$(dirname "$doc")/${target%%#*}" ] || fail "$(basename "$doc") links to $target, which is not installed"
    done < <(grep -oE '\]\([^)]+\)' "$doc" | sed -E 's/^\]\((.*)\)$/\1/')
  done
else
  cat "$scratch/install.log"; fail "cmake --install failed"
fi

makeDeb "$build" "$scratch"
echo "built $(basename "$deb")"

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tormex ./usr/share/man/man1/tormex.1.gz ./usr/share/man/ja/man1/tormex.1.gz \
  ./usr/share/locale/ja/LC_MESSAGES/tormex.mo ./usr/share/doc/tormex/formats.md \
  ./usr/share/doc/tormex/faults.md ./usr/share/doc/tormex/copyright ./usr/share/doc/tormex/changelog.gz; do
  grep -q " $f\$" <<<"$contents" || fail "the package holds no $f"
done
[ "$(dpkg-deb -f "$deb" Package)" = tormex ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
# Depends names the C library, and the C++ library where the program links it
# as a shared library (the ARM64 build has it inside).
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/tormex >"$scratch/tormex.elf"
needed=$(readelf -d "$scratch/tormex.elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
libs=(libc6)
grep -q '^libstdc++\.so' <<<"$needed" && libs+=(libstdc++6)
for lib in "${libs[@]}"; do
  grep -q "$lib" <<<"$depends" || fail "Depends ($depends) lacks $lib"
done

root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
program=$root/usr/bin/tormex
[ -x "$program" ] || { echo "FAIL: no installed program"; exit 1; }
# The program as a command: the emulator's words first on a cross build.
run_program() { "${emulator[@]}" "$program" "$@"; }
gzip -dc "$root/usr/share/man/man1/tormex.1.gz" | cmp -s - "$source/docs/tormex.1" || fail "the packaged page differs"
gzip -dc "$root/usr/share/man/ja/man1/tormex.1.gz" | cmp -s - "$source/docs/ja/tormex.1" ||
  fail "the packaged Japanese page differs"
gzip -dc "$root/usr/share/doc/tormex/changelog.gz" | cmp -s - "$source/packaging/changelog" || fail "the packaged changelog differs"

# --version names the package's version, which the changelog's last entry
# has too, and the licence; --help writes its usage and no file.
version=$(dpkg-deb -f "$deb" Version)
version_text=$(run_program --version)
[ "$(head -1 <<<"$version_text")" = "tormex $version" ] || fail "--version does not say tormex $version"
grep -q '^License MIT' <<<"$version_text" || fail "--version gives no licence line"
changelog_version=$(sed -n '1s/^tormex (\([^)]*\)).*/\1/p' "$source/packaging/changelog")
[ "$changelog_version" = "$version" ] || fail "the changelog's last entry is $changelog_version, not $version"
grep -q "^\.TH TORMEX 1 [0-9-]* \"tormex $version\"" "$source/docs/tormex.1" ||
  fail "the manual page's title line names another version than $version"
grep -q '^License: Expat$' "$root/usr/share/doc/tormex/copyright" || fail "the copyright file names no Expat licence"
mkdir "$scratch/help"
(cd "$scratch/help" && run_program --help >"$scratch/help.out") || fail "--help: exit status $?"
grep -q "^Usage: tormex" "$scratch/help.out" || fail "--help gives no usage"

# In a Japanese locale the installed program, from the package and from the
# prefix, finds its catalogue and speaks Japanese.
if localedef --no-warnings=ascii -i ja_JP -f UTF-8 "$scratch/ja_JP.UTF-8" >/dev/null 2>&1; then
  for installed in "$program" "$scratch/prefix/bin/tormex"; do
    usage=$(LOCPATH=$scratch LANG=ja_JP.UTF-8 "${emulator[@]}" "$installed" --help | head -1)
    [ "$usage" = "使い方: tormex" ] || fail "$installed --help in ja_JP.UTF-8 gives: $usage"
  done
else
  fail "localedef cannot make ja_JP.UTF-8: run scripts/install-deps.sh"
fi
[ -z "$(ls -A "$scratch/help")" ] || fail "--help made files"

# An empty directory: the settings file is not found (two blanks, the name,
# " ファイルが見つかりません" in Shift-JIS, CR LF), exit status 1.
mkdir "$scratch/empty"
(cd "$scratch/empty" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "${emulator[@]}" "$program" </dev/null >"$scratch/empty.out")
status=$?
printf '  TORMEX.MEM \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\r\n' \
  >"$scratch/empty.expected"
[ "$status" -eq 1 ] || fail "empty directory: exit status $status, not 1"
cmp -s "$scratch/empty.out" "$scratch/empty.expected" || fail "empty directory: console differs: $(od -An -c "$scratch/empty.out" | head -3)"

# A failure report's address with its line masked, as the C++ tests'
# maskReportLine does: the source file's number is compared, the line is not.
mask_report_line() { sed -E 's/( at address [0-9A-F]{4}):[0-9A-F]{4}/\1:????/'; }

# Runs the installed program on a case directory laid out like docs/examples/*:
# in/ the starting tree, out/ the files it makes, console, status.
run_case() {
  local dir=$1 name=$2 work=$scratch/case-$2
  mkdir -p "$work"
  [ -d "$dir/in" ] && cp -R "$dir/in/." "$work/"
  local env=(PATH=/usr/bin:/bin LANG=C.UTF-8)
  if [ -f "$dir/env" ]; then
    while IFS= read -r line; do [ -n "$line" ] && env+=("$line"); done <"$dir/env"
  fi
  (cd "$work" && env -i "${env[@]}" "${emulator[@]}" "$program" </dev/null >"$scratch/$name.console")
  local status=$?
  [ "$status" -eq "$(cat "$dir/status")" ] || fail "$name: exit status $status, not $(cat "$dir/status")"
  mask_report_line <"$scratch/$name.console" >"$scratch/$name.got"
  mask_report_line <"$dir/console" >"$scratch/$name.want"
  cmp -s "$scratch/$name.got" "$scratch/$name.want" || fail "$name: console differs"
  if [ -d "$dir/out" ]; then
    (cd "$dir/out" && find . -type f) | while IFS= read -r f; do
      cmp -s "$dir/out/$f" "$work/$f" || echo "FAIL: $name: $f differs or is missing"
    done | tee "$scratch/$name.diff"
    [ -s "$scratch/$name.diff" ] && failures=$((failures + 1))
  fi
  return 0
}

# The worked example of the manual page and the format guide.
run_case "$source/docs/examples/basic" docs-basic

# The project's own example: exit status 0, and the console and every
# output file byte for byte as in examples/expected/.
work=$scratch/example
mkdir -p "$work"
cp "$source"/examples/*.* "$work/"
(cd "$work" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "${emulator[@]}" "$program" </dev/null >"$scratch/example.console")
status=$?
[ "$status" -eq 0 ] || fail "examples/: exit status $status"
cmp -s "$scratch/example.console" "$source/examples/expected/console" || fail "examples/: console differs"
for f in "$source"/examples/expected/*.sr; do
  cmp -s "$f" "$work/$(basename "$f")" || fail "examples/: $(basename "$f") differs or is missing"
done
made=$(cd "$work" && ls)
want=$( (cd "$source/examples" && ls -p | grep -v /; cd expected && ls ./*.sr | sed 's|^\./||') | sort)
[ "$made" = "$want" ] || fail "examples/: the run left $(echo $made), not $(echo $want)"

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "package checks passed"
