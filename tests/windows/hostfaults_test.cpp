// Whole runs of the example on the Windows host where the host refuses the
// output file: a device name, the read-only attribute, another program
// holding the file, each ending with the failure report the fault table
// names; a standard output that is only slow; variable names in any case.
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

TEST(WindowsRuns, ANonBlockingPipeAsStandardOutputIsWaitedFor) {
  // Standard output is a pipe in PIPE_NOWAIT mode whose reader waits half a
  // second: every console byte of 2,000 record lines arrives all the same.
  TempDir dir;
  copyExample(dir);
  const std::string data = readFile(sourceDir() / "examples" / "SOKUTEI.TXT");
  const std::string line = data.substr(0, data.find("\r\n") + 2);
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += line;
  writeFile(dir.path() / "SOKUTEI.TXT", lines);
  const RunResult normal = runInDirectory(dir);
  ASSERT_EQ(normal.exitStatus, 0);
  ASSERT_GT(normal.output.size(), 2000u * 40);
  RunOptions options;
  options.slowNonBlockingOutput = true;
  const RunResult slow = runInDirectory(dir, options);
  EXPECT_EQ(slow.exitStatus, 0);
  EXPECT_EQ(slow.output.size(), normal.output.size());
  EXPECT_TRUE(slow.output == normal.output);
}

TEST(WindowsRuns, VariableNamesIgnoreLetterCase) {
  // Stock Windows spells PATH "Path"; any spelling of VELKA counts too.
  for (const char* name : {"Path", "path", "velka", "VeLkA"}) {
    TempDir dir;
    copyExample(dir);
    const fs::path settings = dir.path() / "settings";
    fs::create_directory(settings);
    fs::rename(dir.path() / "TORMEX.MEM", settings / "TORMEX.MEM");
    RunOptions options;
    options.workingDirectory = dir.path();
    options.environment = {std::string(name) + "=" + settings.string()};
    const RunResult result = runProgram(options);
    EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.output;
    EXPECT_EQ(result.output, readFile(sourceDir() / "examples" / "expected" / "console")) << name;
  }
}

}  // namespace
}  // namespace tormex::test
