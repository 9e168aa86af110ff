#!/usr/bin/env bash
# Makes tormex-<version>-web.zip from the page of a WebAssembly build tree:
# the page's static files (index.html, its script, style sheet and the
# program) in one folder tormex-<version>-web/, with the licence (LICENSE
# and the copyright file) and the READMEs in English and Japanese. Prints the zip's path.
#
#   scripts/package-web.sh [BUILD_DIR]   (default build-web)
#   TORMEX_JOBS   parallel jobs of the build (default: the number of CPUs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-web}" && pwd)
version=$(sed -n 's/^project(tormex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
cmake --build "$build" --target tormex-page -j"${TORMEX_JOBS:-$(nproc)}" >/dev/null
name=tormex-$version-web
stage=$(mktemp -d "${TMPDIR:-/tmp}/tormex-web-XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for f in index.html page.js style.css zip.js tormex-worker.js; do
  [ -f "$build/web/$f" ] || { echo "$build/web/$f is missing" >&2; exit 1; }
  cp "$build/web/$f" "$stage/$name/"
done
cp "$root/LICENSE" "$root/README.md" "$root/README.ja.md" "$root/packaging/copyright" "$stage/$name/"
# Every file with the same mode, whatever the umask of the checkout, and the
# same time stamp (SOURCE_DATE_EPOCH, or the last commit's time), written in
# UTC as a zip keeps local DOS times, so that the zip's bytes depend only on
# the files' contents.
find "$stage/$name" -type f -exec chmod 644 {} +
find "$stage/$name" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)}" {} +
zip=$build/$name.zip
rm -f "$zip"
(cd "$stage" && LC_ALL=C find "$name" -type f | LC_ALL=C sort >files &&
  TZ=UTC cmake -E tar cf "$zip" --format=zip --files-from=files)
echo "$zip"
