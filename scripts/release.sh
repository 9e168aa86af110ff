#!/usr/bin/env bash
# Makes every release artifact of the checked-out commit into DIST (default
# dist/), each named with the version that CMakeLists.txt declares:
#   tormex_VERSION_amd64.deb    Debian package, x86-64
#   tormex_VERSION_arm64.deb    Debian package, ARM64 (cross-built)
#   tormex-VERSION-win64.zip    Windows program, licence, README, guides, example
#   tormex-VERSION-win64.msi    Windows installer
#   tormex-VERSION-web.zip      the page (WebAssembly), licence, README
#   tormex-VERSION.tar.gz       the sources (git archive of HEAD)
# and SHA256SUMS over them; then checks them (tests/package/release_test.sh:
# the versions agree, lintian and hardening-check on both packages, the
# programs run). Release builds, without tests, hardened, in build-release-*
# made anew each time.
#
# usage: scripts/release.sh [DIST]
#   TORMEX_JOBS            parallel jobs (default: the number of CPUs)
#   TORMEX_RELEASE_BUILD   where the build directories go (default: the
#                          source tree)
#   TORMEX_RELEASE_CHECK   0 leaves the checks out (scripts/check-reproducible.sh
#                          compares two builds and checks one)
#   SOURCE_DATE_EPOCH      the time of every file in the artifacts (default:
#                          the last commit's)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dist=$(realpath -m "${1:-$root/dist}")
jobs=${TORMEX_JOBS:-$(nproc)}
builds=$(realpath -m "${TORMEX_RELEASE_BUILD:-$root}")
check=${TORMEX_RELEASE_CHECK:-1}
version=$(sed -n 's/^project(tormex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }

# What makes the artifacts the same from one build to the next: the last
# commit's time in every archive and file, the source and build paths mapped
# out of the programs, and the umask of dpkg-buildpackage (CPack gives the
# members of a .deb the umask's modes).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
umask 022
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "warning: the working tree differs from HEAD; the source tarball is HEAD's" >&2
fi

for group in test windows arm64 web; do
  "$root/scripts/install-deps.sh" "$group"
done

# One release build's tree, configured: NAME and CMake's arguments. The
# paths are mapped out through CXXFLAGS, which CMake puts before the
# toolchain file's own flags (emscripten's -fwasm-exceptions).
release_configure() {
  local name=$1
  shift
  local dir=$builds/build-release-$name
  echo "== $name release build in $dir"
  rm -rf "$dir"
  CXXFLAGS="-ffile-prefix-map=$root=. -ffile-prefix-map=$dir=build" \
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTORMEX_TESTS=OFF "$@" >/dev/null
}
# The same, built whole.
release_build() {
  release_configure "$@"
  cmake --build "$builds/build-release-$1" -j"$jobs" >/dev/null
}
rm -rf "$dist"
mkdir -p "$dist"

release_build amd64
(cd "$builds/build-release-amd64" && cpack -G DEB -B pkg >/dev/null)
cp "$builds/build-release-amd64/pkg/tormex_${version}_amd64.deb" "$dist/"

release_build arm64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64-linux-gnu.cmake"
(cd "$builds/build-release-arm64" && cpack -G DEB -B pkg >/dev/null)
cp "$builds/build-release-arm64/pkg/tormex_${version}_arm64.deb" "$dist/"

release_build windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake"
# A zip keeps its members' times as local DOS times: it is made in UTC.
(cd "$builds/build-release-windows" && TZ=UTC cpack -G ZIP -B pkg >/dev/null)
cp "$builds/build-release-windows/pkg/tormex-$version-win64.zip" \
  "$builds/build-release-windows/tormex-$version-win64.msi" "$dist/"

# The page alone of the WebAssembly build (its target and what it needs):
# scripts/package-web.sh builds it and makes the zip.
release_configure web -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-emscripten.cmake"
TORMEX_JOBS=$jobs "$root/scripts/package-web.sh" "$builds/build-release-web" >/dev/null
cp "$builds/build-release-web/tormex-$version-web.zip" "$dist/"

# Other packaging steps of the project add their artifacts here, each named
# tormex-$version-*, and to the list that tests/package/release_test.sh
# checks.

echo "== source tarball"
git archive --format=tar --prefix="tormex-$version/" HEAD | gzip -9n >"$dist/tormex-$version.tar.gz"

(cd "$dist" && LC_ALL=C ls | grep -vx SHA256SUMS | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
if [ "$check" != 0 ]; then
  "$root/tests/package/release_test.sh" "$dist" "$root"
fi
echo "== $dist"
cat "$dist/SHA256SUMS"
