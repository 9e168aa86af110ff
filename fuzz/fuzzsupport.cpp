/*
 * Backs the checks and file handling of the fuzz targets: failed checks print to standard error
 * and abort, and files pass through binary streams so that CR LF survives.
 */
#include "fuzzsupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tormex::fuzz {

namespace fs = std::filesystem;

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "\n*** invariant broken at %s:%d: %s\n", file, line, what);
  std::abort();
}

namespace {

fs::path makeScratch() {
  std::string pattern = (fs::temp_directory_path() / "tormex-fuzz-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real directory name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

// The process's directory, removed when the process ends normally.
struct Scratch {
  fs::path path = makeScratch();
  ~Scratch() {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

const fs::path& scratchDirectory() {
  // Made on the first call; later calls return the same path.
  static const Scratch scratch;
  return scratch.path;
}

void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  FUZZ_CHECK(in.good());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int openDescriptorCount() {
  int count = 0;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc/self/fd", error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    // The iterator's own descriptor is counted too, which cancels out when two counts are
    // compared.
    ++count;
  }
  return count;
}

}  // namespace tormex::fuzz
