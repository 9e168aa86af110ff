#!/usr/bin/env bash
# Cross builds of tormex, tested on this machine: test-cross.sh HOST.
#   windows  64-bit Windows with mingw-w64, static; every test under Wine in
#            a Wine prefix of the build tree's own; the zip package made and
#            the program's imports checked.
#   arm64    64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, in
#            build-arm64; every unit test and end-to-end case under
#            qemu-user (qemu-aarch64-static).
#   web      WebAssembly with Debian's emscripten, in build-web: every unit
#            test and end-to-end case under Node.js, the npm package
#            installed and run, the page tested in headless Chromium, and the
#            page's zip made (scripts/package-web.sh).
# Installs what the host needs (scripts/install-deps.sh HOST) first. Exits
# non-zero on any failure. TORMEX_JOBS sets the parallel jobs (default: the
# number of CPUs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${TORMEX_JOBS:-$(nproc)}
host=${1:-}

# Runs the Windows build's tests. Now and then Wine does not start a test's
# program at all: the test fails at once with no output, not even the first
# line that googletest prints. When every failed test is of that kind they
# run once more, alone; a failure with any output fails the run.
ctest_under_wine() {
  local dir=$1
  (cd "$dir" && ctest --output-on-failure -j"$jobs") && return 0
  local failures
  failures=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { empty = 1; output = 0; next }
    /^Output:$/ { getline; output = 1; next }
    /^<end of output>$/ { output = 0; next }
    output { empty = 0; next }
    /^Test Failed\./ { print (empty ? "silent" : "loud") }
  ' "$dir/Testing/Temporary/LastTest.log")
  if [ -z "$failures" ] || grep -q loud <<<"$failures"; then
    return 1
  fi
  echo "== $(wc -l <<<"$failures") test(s) that Wine did not start, once more"
  (cd "$dir" && ctest --output-on-failure --rerun-failed)
}
case "$host" in
  windows)
    "$root/scripts/install-deps.sh" windows
    dir="$root/build-windows"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
    # The Wine prefix is made once, before anything runs in it.
    echo "== Wine prefix in $dir/wineprefix"
    "$root/cmake/wine-run.sh" "$dir/wineprefix" cmd /c exit
    echo "== windows build in $dir"
    cmake --build "$dir" -j"$jobs"
    ctest_under_wine "$dir"
    echo "== imports of tormex.exe"
    imports=$(x86_64-w64-mingw32-objdump -p "$dir/tormex.exe" | sed -n 's/^\s*DLL Name: //p')
    echo "$imports"
    # Only DLLs that every Windows has.
    if grep -viE '^(kernel32|msvcrt|user32|advapi32|ntdll|ws2_32|shell32|ole32)\.dll$' \
        <<<"$imports"; then
      echo "tormex.exe needs a DLL that is not part of Windows" >&2
      exit 1
    fi
    echo "== zip package"
    (cd "$dir" && cpack -G ZIP >/dev/null)
    zip="$dir/tormex-$(sed -n 's/^project(tormex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win64.zip"
    listing=$(cmake -E tar tf "$zip")
    for entry in tormex.exe locale/ja/LC_MESSAGES/tormex.mo LICENSE README.md README.ja.md \
      docs/formats.md docs/faults.md examples/TORMEX.MEM; do
      if ! grep -qE "^[^/]+/$entry\$" <<<"$listing"; then
        echo "$zip lacks $entry" >&2
        exit 1
      fi
    done
    echo "$zip"
    ;;
  arm64)
    "$root/scripts/install-deps.sh" arm64
    dir="$root/build-arm64"
    echo "== arm64 cross build in $dir"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64-linux-gnu.cmake" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$jobs")
    ;;
  web)
    "$root/scripts/install-deps.sh" web
    dir="$root/build-web"
    echo "== WebAssembly build in $dir"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-emscripten.cmake" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$jobs")
    echo "== page zip"
    "$root/scripts/package-web.sh" "$dir"
    ;;
  *)
    echo "usage: $0 windows|arm64|web" >&2
    exit 2
    ;;
esac
