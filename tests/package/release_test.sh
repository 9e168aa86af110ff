#!/bin/bash
# Checks the artifacts that scripts/release.sh made: every one is named with
# the version that CMakeLists.txt declares, and that version is the one the
# packages' metadata, the installer's ProductVersion, the changelog's last
# entry, the manual page and every program's --version give (the page's
# program as its worker script holds it); SHA256SUMS holds them all; each
# carries the licence; each archive holds its files in their places; lintian
# reports no tag on either Debian package and hardening-check passes on
# their programs; each package's program converts the example it carries or
# the source tree has (the ARM64 one under qemu-user, the Windows one under
# Wine).
#
#   release_test.sh DIST SOURCE_DIR
set -u
dist=$(realpath "$1")
source=$(realpath "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tormex-release-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(tormex VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
echo "version $version (CMakeLists.txt)"
artifacts=("tormex_${version}_amd64.deb" "tormex_${version}_arm64.deb" "tormex-$version-win64.zip"
  "tormex-$version-win64.msi" "tormex-$version-web.zip" "tormex-$version.tar.gz")
for a in "${artifacts[@]}"; do
  [ -f "$dist/$a" ] || fail "no $a in $dist"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)
present=$(cd "$dist" && ls | grep -vx SHA256SUMS | sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists $(echo $listed), DIST holds $(echo $present)"

# The sources' own statements of the version.
changelog=$(sed -n '1s/^tormex (\([^)]*\)).*/\1/p' "$source/packaging/changelog")
[ "$changelog" = "$version" ] || fail "packaging/changelog's last entry is $changelog"
grep -q "^\.TH TORMEX 1 [0-9-]* \"tormex $version\"" "$source/docs/tormex.1" ||
  fail "the manual page's title line names another version"

# A program's --version: its first line and the licence line.
check_version() {
  local what=$1 text=$2
  [ "$(head -1 <<<"$text" | tr -d '\r')" = "tormex $version" ] || fail "$what --version: $(head -1 <<<"$text")"
  grep -q '^License MIT' <<<"$text" || fail "$what --version gives no licence line"
}
# The example of the source tree, converted in DIR by the command given:
# the console and every output file as in examples/expected/.
check_example() {
  local what=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  cp "$source"/examples/*.* "$dir/"
  (cd "$dir" && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@" </dev/null >"$dir/console.out" 2>/dev/null) ||
    fail "$what: the example: exit status $?"
  cmp -s "$dir/console.out" "$source/examples/expected/console" || fail "$what: the example's console differs"
  for f in "$source"/examples/expected/*.sr; do
    cmp -s "$f" "$dir/$(basename "$f")" || fail "$what: the example's $(basename "$f") differs"
  done
}

for arch in amd64 arm64; do
  deb=$dist/tormex_${version}_$arch.deb
  [ -f "$deb" ] || continue
  echo "== $(basename "$deb")"
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$arch: Version $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$arch: Architecture $(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= [0-9.]*)' || fail "$arch: Depends $(dpkg-deb -f "$deb" Depends)"
  tags=$(lintian -i -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges')
  [ -z "$tags" ] || fail "$arch: lintian: $tags"
  root=$scratch/$arch
  dpkg -x "$deb" "$root"
  grep -q '^License: Expat$' "$root/usr/share/doc/tormex/copyright" || fail "$arch: no Expat licence"
  # Debian 12's C start files have no IBT/SHSTK (BTI/PAC) marks, so the
  # linker sets them on no program: that one check is left out.
  hardening-check --nocfprotection "$root/usr/bin/tormex" 2>/dev/null || fail "$arch: hardening-check"
  emulator=()
  [ "$arch" = arm64 ] && emulator=(qemu-aarch64-static)
  check_version "$arch" "$("${emulator[@]}" "$root/usr/bin/tormex" --version)"
  check_example "$arch" "$scratch/example-$arch" "${emulator[@]}" "$root/usr/bin/tormex"
done

zip=$dist/tormex-$version-win64.zip
top=$scratch/zip/tormex-$version-win64
if [ -f "$zip" ]; then
  echo "== $(basename "$zip")"
  unzip -l "$zip"
  unzip -q "$zip" -d "$scratch/zip"
  for f in tormex.exe locale/ja/LC_MESSAGES/tormex.mo LICENSE README.md docs/formats.md docs/faults.md \
    examples/TORMEX.MEM; do
    [ -f "$top/$f" ] || fail "the zip has no tormex-$version-win64/$f"
  done
  if [ -f "$top/tormex.exe" ]; then
    wine=("$source/cmake/wine-run.sh" "$scratch/wineprefix")
    check_version windows "$("${wine[@]}" "$top/tormex.exe" --version 2>/dev/null)"
    # Under Wine the program starts in a Windows directory; the example's
    # files are read from the current directory.
    check_example windows "$scratch/example-windows" "${wine[@]}" "$top/tormex.exe"
    wineserver=/usr/lib/wine/wineserver
    [ -x "$wineserver" ] || wineserver=wineserver
    WINEPREFIX=$scratch/wineprefix "$wineserver" -k 2>/dev/null || true
  fi
fi

msi=$dist/tormex-$version-win64.msi
if [ -f "$msi" ]; then
  echo "== $(basename "$msi")"
  product_version=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
  [ "$product_version" = "$version" ] || fail "the installer's ProductVersion is $product_version"
  # Every file with its place under Program Files.
  files=$(msiextract -l "$msi" | LC_ALL=C sort | paste -sd" ")
  want="tormex/LICENSE tormex/README.md tormex/docs/faults.md tormex/docs/formats.md"
  want+=" tormex/locale/ja/LC_MESSAGES/tormex.mo tormex/tormex.exe"
  [ "$files" = "$want" ] || fail "the installer holds $files"
  echo "ProductVersion $product_version; files $files"
  # The catalogue is the zip's.
  msiextract -C "$scratch/msi" "$msi" >/dev/null || fail "msiextract $(basename "$msi")"
  if [ -f "$top/locale/ja/LC_MESSAGES/tormex.mo" ]; then
    cmp -s "$scratch/msi/tormex/locale/ja/LC_MESSAGES/tormex.mo" "$top/locale/ja/LC_MESSAGES/tormex.mo" ||
      fail "the installer's tormex.mo is not the zip's"
  fi
fi

web=$dist/tormex-$version-web.zip
if [ -f "$web" ]; then
  echo "== $(basename "$web")"
  unzip -l "$web"
  outside=$(unzip -Z1 "$web" | grep -v "^tormex-$version-web/")
  [ -z "$outside" ] || fail "the page's zip holds $outside outside tormex-$version-web/"
  unzip -q "$web" -d "$scratch/web"
  page=$scratch/web/tormex-$version-web
  for f in index.html page.js style.css zip.js tormex-worker.js LICENSE README.md README.ja.md copyright; do
    [ -f "$page/$f" ] || fail "the page's zip has no tormex-$version-web/$f"
  done
  grep -q '^License: Expat$' "$page/copyright" 2>/dev/null || fail "the page's zip: no Expat licence"
  # The program inside the worker script (a data: URL of the WebAssembly
  # module) has this version's --version line.
  python3 - "$page/tormex-worker.js" "tormex $version" <<'EOF' || fail "the page's program is not tormex $version"
import base64, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
module = re.search(r"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)", text)
sys.exit(0 if module and (sys.argv[2] + "\n").encode() in base64.b64decode(module.group(1)) else 1)
EOF
fi

tarball=$dist/tormex-$version.tar.gz
if [ -f "$tarball" ]; then
  echo "== $(basename "$tarball")"
  listing=$(tar -tzf "$tarball")
  for f in LICENSE README.md CMakeLists.txt packaging/copyright packaging/tormex.wxs; do
    grep -qx "tormex-$version/$f" <<<"$listing" || fail "the source tarball has no tormex-$version/$f"
  done
  echo "$(wc -l <<<"$listing") entries"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures release check(s) failed"
  exit 1
fi
echo "release checks passed: ${artifacts[*]}"
