// Runs of the built program started with standard handles closed: the files
// it opens must never take their place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

// The example's settings and template with a data file whose echo on the
// console is far beyond what the console holds back before writing.
void writeLargeConversion(const TempDir& dir) {
  for (const char* name : {"TORMEX.MEM", "MODEL.sr"}) {
    fs::copy_file(sourceDir() / "examples" / name, dir.path() / name);
  }
  std::string data;
  for (int i = 0; i < 4000; ++i) data += "12.5    103.25  ABCD    A\r\n";
  dir.write("SOKUTEI.TXT", data);
}

TEST(ClosedStandardHandles, ConsoleTextNeverLandsInAFile) {
  TempDir reference;
  writeLargeConversion(reference);
  RunOptions options;
  options.workingDirectory = reference.path();
  options.environment = baseEnvironment();
  const RunResult normal = runProgram(options);
  ASSERT_EQ(normal.exitStatus, 0);
  ASSERT_GT(normal.output.size(), 100000u);
  const auto expected = readTree(reference.path());
  ASSERT_EQ(expected.count("KEKKA.sr"), 1u);

  for (const bool closedInput : {false, true}) {
    SCOPED_TRACE(closedInput ? "standard input and output closed" : "standard output closed");
    TempDir dir;
    writeLargeConversion(dir);
    options.workingDirectory = dir.path();
    options.closedOutput = true;
    options.closedInput = closedInput;
    const RunResult run = runProgram(options);
    EXPECT_EQ(run.exitStatus, 0);
    const auto actual = readTree(dir.path());
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      const auto found = actual.find(name);
      ASSERT_NE(found, actual.end()) << name;
      // Compared whole, reported by size: the files are large.
      EXPECT_TRUE(found->second == bytes)
          << name << ": " << found->second.size() << " bytes, " << bytes.size() << " expected";
    }
  }
}

}  // namespace
}  // namespace tormex::test
