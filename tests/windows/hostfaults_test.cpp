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
  // The explanation speaks of Windows' attribute, not of permission bits.
  EXPECT_EQ(result.errors,
            "tormex: KEKKA.sr: error: Path/File access error while opening it for writing: the "
            "first output file, named after the output base name on settings line 4\ntormex: "
            "note: the file is read-only (its read-only attribute is set)\n");
  ::SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readFile(output), "kept");
}

// The explanations on Windows: a fix a Windows user can run, and the bytes
// of a field escaped and cut as on every host.
TEST(WindowsExplanations, NameWindowsToolsAndEscapeOddBytes) {
  const std::string settings = crLfLines({"data", "DATA.TXT", "base", "OUT", "template", "MODEL",
                                          "width", "30012", "fields", "0,1,2,0", "P,,,-"});
  {
    TempDir dir;
    dir.write("TORMEX.MEM", settings);
    dir.write("MODEL.sr", crLfLines(fourColumnTemplateLines()));
    dir.write("DATA.TXT", "   1.5% \x1b[2J" + std::string(30000, 'x') + "\r\n");
    const RunResult result = runInDirectory(dir);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.errors,
              "tormex: DATA.TXT:1:1: error: Type mismatch: output column 2, field 1, bytes 1 to "
              "30012 of the line's 30012, \"   1.5% \\x1B[2J" +
                  std::string(48, 'x') +
                  "\"... (30,012 bytes in all)\ntormex: note: the \"%\" suffix asks for a whole "
                  "number from -32768 to 32767\n");
  }
  {
    TempDir dir;
    dir.write("TORMEX.MEM", crLfLines({"data", "DATA.TXT", "base", "OUT", "template", "MODEL",
                                       "width", "8", "fields", "0,1,2,0", "P,,,-"}));
    dir.write("MODEL.sr", crLfLines(fourColumnTemplateLines()));
    dir.write("DATA.TXT", "   12.5 ABCDEFGH\n");
    const RunResult result = runInDirectory(dir);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors,
              "tormex: DATA.TXT: warning: the file has LF line ends without CR, so it reads as "
              "one long line: end every line with CR LF, for example in PowerShell with $e = "
              "[Text.Encoding]::GetEncoding(932); [IO.File]::WriteAllText('DATA.TXT', "
              "([IO.File]::ReadAllText('DATA.TXT', $e) -replace '\\r*\\n', \"`r`n\"), $e) (see "
              "formats.md, section 8)\n");
  }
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
