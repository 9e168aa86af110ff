// The program in a batch file: IF ERRORLEVEL tells a normal end (0), one of
// the program's own messages (1) and a failure report (255) apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

std::string batchFile() {
  const std::string program = fs::path(tormexBinary()).make_preferred().string();
  return "@echo off\r\n\"" + program +
         "\" > console.out\r\n"
         "if errorlevel 255 goto report\r\n"
         "if errorlevel 1 goto message\r\n"
         "echo normal end\r\n"
         "goto done\r\n"
         ":report\r\n"
         "echo failure report\r\n"
         "goto done\r\n"
         ":message\r\n"
         "echo message\r\n"
         ":done\r\n";
}

RunResult runBatch(const TempDir& dir) {
  dir.write("run.bat", batchFile());
  RunOptions options;
  options.workingDirectory = dir.path();
  options.program = "C:\\windows\\system32\\cmd.exe";
  options.arguments = {"/c", "run.bat"};
  options.environment = {"PATH=C:\\windows\\system32;C:\\windows", "SystemRoot=C:\\windows"};
  return runProgram(options);
}

TEST(BatchFile, ErrorlevelTellsTheEndsApart) {
  const fs::path cases = sourceDir() / "tests" / "e2e" / "cases";
  const struct {
    const char* tree;  // a starting tree, or nullptr for the example
    const char* said;
    int status;  // cmd /c ends with the program's ERRORLEVEL
  } runs[] = {
      {nullptr, "normal end\r\n", 0},
      {"version-1.9-refused", "message\r\n", 1},
      {"data-file-as-output-refused", "failure report\r\n", 255},
  };
  for (const auto& run : runs) {
    TempDir dir;
    const fs::path from = run.tree ? cases / run.tree / "before" : sourceDir() / "examples";
    fs::copy(from, dir.path(), fs::copy_options::recursive);
    const RunResult result = runBatch(dir);
    EXPECT_EQ(result.output, run.said) << (run.tree ? run.tree : "examples");
    EXPECT_EQ(result.exitStatus, run.status);
  }
  // Without a settings file anywhere: the program's own message.
  TempDir empty;
  EXPECT_EQ(runBatch(empty).output, "message\r\n");
}

}  // namespace
}  // namespace tormex::test
