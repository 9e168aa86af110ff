// Whole runs of the example on the Windows host where the host refuses the
// output file: a device name, the read-only attribute, another program
// holding the file. Each ends with the failure report the fault table names.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

// The example's settings with another output base name (line 4).
std::string settingsWithBase(const std::string& base) {
  std::string settings = readFile(sourceDir() / "examples" / "TORMEX.MEM");
  const std::size_t line4 = settings.find("KEKKA\r\n");
  settings.replace(line4, 5, base);
  return settings;
}

void copyExample(const TempDir& dir) {
  fs::copy(sourceDir() / "examples", dir.path(), fs::copy_options::recursive);
}

bool reports(const RunResult& result, const std::string& error) {
  return result.exitStatus == 255 && result.output.find(error + " in module ") != std::string::npos;
}

TEST(WindowsRuns, ADeviceNameAsOutputIsRefused) {
  for (const char* base : {"PRN", "nul", "COM1", "Lpt2"}) {
    TempDir dir;
    copyExample(dir);
    writeFile(dir.path() / "TORMEX.MEM", settingsWithBase(base));
    const RunResult result = runInDirectory(dir);
    EXPECT_TRUE(reports(result, "Path/File access error")) << base << ": " << result.output;
  }
}

TEST(WindowsRuns, AReadOnlyOutputFileIsRefusedAndKept) {
  TempDir dir;
  copyExample(dir);
  const fs::path output = dir.write("KEKKA.sr", "kept");
  ASSERT_TRUE(::SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult result = runInDirectory(dir);
  EXPECT_TRUE(reports(result, "Path/File access error")) << result.output;
  ::SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readFile(output), "kept");
}

TEST(WindowsRuns, AnOutputFileHeldByAnotherProgramIsPermissionDenied) {
  TempDir dir;
  copyExample(dir);
  const fs::path output = dir.write("KEKKA.sr", "held");
  // A spreadsheet holds it open for writing and lets others read.
  const HANDLE held = ::CreateFileW(output.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult result = runInDirectory(dir);
  ::CloseHandle(held);
  EXPECT_TRUE(reports(result, "Permission denied")) << result.output;
  EXPECT_EQ(readFile(output), "held");
  // Once it is let go, the run goes through and writes what every host writes.
  const RunResult again = runInDirectory(dir);
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(readFile(output), readFile(sourceDir() / "examples" / "expected" / "KEKKA.sr"));
}

}  // namespace
}  // namespace tormex::test
