#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need and that a fresh machine may lack. Idempotent: installs only what is
# missing.
set -euo pipefail
# Usage: install-deps.sh [test|bench|fuzz|windows]. "test" (the default) is what the
# build and the tests need (lintian for the package test); "bench" adds the benchmark tools, "fuzz" clang,
# "windows" the mingw-w64 cross compiler and Wine.
group=${1:-test}
# package:command-or-file-that-shows-it-is-there
needed=(
  cmake:cmake
  g++:g++
  libgtest-dev:/usr/include/gtest/gtest.h
  groff-base:groff
  man-db:man
  dpkg-dev:dpkg-shlibdeps
)
case "$group" in
  test) needed+=(lintian:lintian) ;;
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
    )
    ;;
  fuzz) needed+=(clang:clang++ libclang-rt-14-dev:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a) ;;
  *)
    echo "usage: $0 [test|bench|fuzz|windows]" >&2
    exit 2
    ;;
esac
missing=()
for entry in "${needed[@]}"; do
  package=${entry%%:*}
  probe=${entry#*:}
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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
