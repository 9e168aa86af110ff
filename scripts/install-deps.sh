#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks
# need and that a fresh machine may lack. Idempotent: installs only what is
# missing. With the argument "fuzz" also what the fuzz targets need (clang
# and its libFuzzer runtime).
set -euo pipefail
# package:command-or-file-(a glob)-that-shows-it-is-there
needed=(
  cmake:cmake
  g++:g++
  libgtest-dev:/usr/include/gtest/gtest.h
  groff-base:groff
  man-db:man
  dpkg-dev:dpkg-shlibdeps
)
if [ "${1:-}" = fuzz ]; then
  needed+=(
    clang:clang++
    libclang-rt-dev:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a
  )
fi
missing=()
for entry in "${needed[@]}"; do
  package=${entry%%:*}
  probe=${entry#*:}
  if [[ $probe == /* ]]; then
    compgen -G "$probe" >/dev/null || missing+=("$package")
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
