#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need and that a fresh machine may lack. Idempotent: installs only what is
# missing.
set -euo pipefail
# Usage: install-deps.sh [build|test|bench|fuzz|windows|arm64|web]. "build" is
# what building the program alone needs (scripts/run-example.sh); "test" (the
# default) is what the build and the tests need (lintian and hardening-check
# for the package tests); "bench" adds the benchmark tools, "fuzz" clang,
# "windows" the mingw-w64 cross compiler, Wine and the installer's tools
# (msitools, wixl, faketime, unzip), "arm64" the ARM64 cross build's packages,
# "web" emscripten, Node.js, npm and headless Chromium with Selenium for the
# page's test.
group=${1:-test}
# package:command-or-file-that-shows-it-is-there
needed=(
  cmake:cmake
  g++:g++
)
if [ "$group" != build ]; then
  needed+=(
    libgtest-dev:/usr/include/gtest/gtest.h
    groff-base:groff
    man-db:man
    dpkg-dev:dpkg-shlibdeps
    locales:/usr/share/i18n/charmaps/SHIFT_JIS.gz
    clang-format:clang-format
  )
fi
case "$group" in
  build) ;;
  test) needed+=(lintian:lintian devscripts:hardening-check) ;;
  bench)
    needed+=(
      gawk:gawk
      hyperfine:hyperfine
      time:/usr/bin/time
      libbenchmark-dev:/usr/include/benchmark/benchmark.h
      valgrind:valgrind
    )
    ;;
  windows)
    needed+=(
      g++-mingw-w64-x86-64-posix:x86_64-w64-mingw32-g++-posix
      wine:wine
      wine64:/usr/lib/wine/wine64
      bsdutils:script
      msitools:msibuild
      wixl:wixl
      faketime:faketime
      unzip:unzip
    )
    ;;
  fuzz) needed+=(clang:clang++ libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a) ;;
  # The ARM64 cross build (scripts/test-cross.sh arm64): the cross compiler,
  # qemu-user, GoogleTest's sources, and the ARM64 C library through
  # multiarch for its code-page converters (CP932 under qemu).
  arm64)
    needed+=(
      g++-aarch64-linux-gnu:aarch64-linux-gnu-g++
      qemu-user-static:qemu-aarch64-static
      googletest:/usr/src/googletest/CMakeLists.txt
      libc6:arm64:/usr/lib/aarch64-linux-gnu/gconv/CP932.so
    )
    ;;
  # The WebAssembly build (scripts/test-cross.sh web): emscripten with
  # GoogleTest's sources, Node.js and npm for the command and its package,
  # Chromium, its WebDriver and Selenium for the page, and a Japanese font
  # for the page's screenshots.
  web)
    needed+=(
      emscripten:emcc
      googletest:/usr/src/googletest/CMakeLists.txt
      nodejs:node
      npm:npm
      chromium:chromium
      chromium-driver:chromedriver
      python3-selenium:/usr/lib/python3/dist-packages/selenium/__init__.py
      util-linux:prlimit
      fonts-ipafont-gothic:/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
    )
    ;;
  *)
    echo "usage: $0 [build|test|bench|fuzz|windows|arm64|web]" >&2
    exit 2
    ;;
esac
missing=()
for entry in "${needed[@]}"; do
  package=${entry%:*}  # the probe follows the last ":"
  probe=${entry##*:}
  if [[ $probe == /* ]]; then
    [ -e "$probe" ] || missing+=("$package")
  else
    command -v "$probe" >/dev/null 2>&1 || missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for package in "${missing[@]}"; do
    if [[ $package == *:arm64 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
      $sudo dpkg --add-architecture arm64
    fi
  done
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
