// What the fuzz targets share: the check that stops a run with a finding,
// a scratch directory for files, and (with the tests) the working-directory scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/workingdirectory.h"
#include "textio/failure.h"

namespace tormex::fuzz {

// Reports a broken invariant and aborts, which libFuzzer records as a crash
// with the input that caused it.
[[noreturn]] void fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition)                                               \
  do {                                                                      \
    if (!(condition)) ::tormex::fuzz::fail(#condition, __FILE__, __LINE__); \
  } while (0)

// A directory of its own for this process, removed at exit.
const std::filesystem::path& scratchDirectory();

void writeBytes(const std::filesystem::path& path, std::string_view bytes);
std::string readBytes(const std::filesystem::path& path);

using test::WorkingDirectory;

// The number of file descriptors the process has open.
int openDescriptorCount();

}  // namespace tormex::fuzz
