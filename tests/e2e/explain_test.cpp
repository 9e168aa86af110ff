// What the program says to people beside the DOS program's console, through
// runs of the built program: --help and --version, the line about ignored
// arguments, the explanation of every stop on standard error and the
// warnings about input files. Standard output and every file are compared
// too: they must stay as the DOS program left them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

std::string crLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Four columns: 1 the default text, 2 numeric (field 1), 3 text (field 2),
// 4 text (default); fields of eight bytes.
std::string settingsFile(const std::string& data = "DATA.TXT", const std::string& base = "OUT",
                         const std::string& templateName = "MODEL",
                         const std::string& fields = "0,1,2,0") {
  return crLf({"data", data, "base", base, "template", templateName, "width", "8",
               "fields, then defaults", fields, "P,,,-"});
}

const std::vector<std::string> kModelLines = {
    "Sorem DATA  Ver 2.0",
    "      1.000      4.000      0.000",
    "      0.000     12.500      0.250",
    "    100.000     -3.750      0.000",
    "      0.000      0.000      0.000",
    "      0.000      0.000      0.000",
    "      0.000      0.000      0.000",
    "      0.000      0.000      0.000",
    "      0.000      0.000      0.000",
    "      0.000      0.000      0.000",
    "      0.000      0.000      2.500",
    "   10   20",
    "       1       1       0       0",
    "   1   8   9   8  17   8  25   8",
    "@",
    "#####.##",
    "@",
    "@",
    "NOTE ONE",
};

const std::string kModel = crLf(kModelLines);
const std::string kData = crLf({"   12.5 ABCDEFGH", "       2BBBBBBBB"});
const std::string kRecords = "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n";

Tree goodInputs() {
  return {{"TORMEX.MEM", settingsFile()}, {"MODEL.sr", kModel}, {"DATA.TXT", kData}};
}

RunResult runWith(const TempDir& dir, std::vector<std::string> arguments) {
  RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = baseEnvironment();
  options.arguments = std::move(arguments);
  return runProgram(options);
}

// ---- --help, --version and other arguments -----------------------------

TEST(Arguments, HelpAndVersionTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string starts;  // what standard output starts with
  };
  const std::string version = "tormex " TORMEX_VERSION "\n";
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: tormex\n"}, {{"-h"}, "Usage: tormex\n"},
      {{"/?"}, "Usage: tormex\n"},     {{"--version"}, version},
      {{"-V"}, version},               {{"extra", "--help"}, "Usage: tormex\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    TempDir dir;
    for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
    const RunResult result = runWith(dir, c.arguments);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.starts_with(c.starts)) << result.output;
    EXPECT_EQ(result.errors, "");
    // No output file made, no input changed.
    EXPECT_EQ(readTree(dir.path()), goodInputs());
  }
}

TEST(Arguments, HelpSaysWhatTheProgramNeeds) {
  TempDir dir;
  const std::string usage = runWith(dir, {"--help"}).output;
  for (const char* needed : {"takes no arguments", "TORMEX.MEM", "VELKA", "\";\"", "PATH", "255",
                             "man tormex"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  EXPECT_EQ(readTree(dir.path()), Tree{});
}

TEST(Arguments, OtherArgumentsAreIgnoredWithOneLine) {
  TempDir plain;
  for (const auto& [name, bytes] : goodInputs()) plain.write(name, bytes);
  const RunResult without = runWith(plain, {});
  ASSERT_EQ(without.exitStatus, 0);
  EXPECT_EQ(without.errors, "");

  TempDir dir;
  for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
  const RunResult with = runWith(dir, {"/B", "KEKKA.TXT"});
  EXPECT_EQ(with.exitStatus, 0);
  EXPECT_EQ(with.output, without.output);
  EXPECT_EQ(with.output, kRecords);
  EXPECT_EQ(readTree(dir.path()), readTree(plain.path()));
  EXPECT_EQ(with.errors,
            "tormex: arguments ignored: tormex takes none and reads its settings from TORMEX.MEM "
            "(see tormex --help)\n");
}

}  // namespace
}  // namespace tormex::test
