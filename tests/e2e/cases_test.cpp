// Whole conversions through runs of the built program. Each directory under
// tests/e2e/cases holds a starting tree (before/), the environment of the run
// (env, one VAR=value a line), the whole expected tree afterwards (after/),
// the expected console bytes (stdout) and the exit status (status), and for a
// run whose files may grow only so far, that limit in bytes (fsize). The
// cases are written by tests/e2e/make_cases.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

fs::path casesDirectory() { return sourceDir() / "tests" / "e2e" / "cases"; }

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(casesDirectory(), ignored)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> caseEnvironment(const fs::path& file) {
  if (!fs::exists(file)) return {"PATH=/usr/bin:/bin"};
  return readLines(file);
}

class ConversionCase : public testing::TestWithParam<std::string> {};

TEST_P(ConversionCase, LeavesTheExpectedTreeConsoleAndStatus) {
  const fs::path directory = casesDirectory() / GetParam();
  TempDir work;
  fs::copy(directory / "before", work.path(), fs::copy_options::recursive);

  RunOptions options;
  options.workingDirectory = work.path();
  options.environment = caseEnvironment(directory / "env");
  if (fs::exists(directory / "fsize")) {
#ifdef _WIN32
    GTEST_SKIP() << "a file size limit is POSIX only";
#endif
    options.fileSizeLimit = std::stol(readFile(directory / "fsize"));
  }
  const RunResult result = runProgram(options);

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, std::stoi(readFile(directory / "status")));
  EXPECT_EQ(maskReportLine(result.output), maskReportLine(readFile(directory / "stdout")));
  // Standard error: nothing but warnings on a normal end; after any other,
  // one error line and the notes after it, each "tormex: ", in the form
  // "tormex: PLACE: KIND: WORDS".
  std::vector<std::string> kinds;
  for (std::size_t start = 0; start < result.errors.size();) {
    const std::size_t end = result.errors.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "standard error ends inside a line: " << result.errors;
    const std::string line = result.errors.substr(start, end - start);
    EXPECT_TRUE(line.starts_with("tormex: ")) << line;
    std::size_t at = std::string::npos;
    std::string kind;
    for (const char* k : {"error: ", "warning: ", "note: "}) {
      const std::size_t found = line.find(k);
      if (found < at) {
        at = found;
        kind = k;
      }
    }
    EXPECT_FALSE(kind.empty()) << line;
    if (kind != "warning: ") kinds.push_back(kind);
    start = end + 1;
  }
  if (result.exitStatus == 0) {
    EXPECT_TRUE(kinds.empty()) << result.errors;
  } else {
    ASSERT_GE(kinds.size(), 1u) << "no explanation";
    EXPECT_EQ(kinds.front(), "error: ") << result.errors;
    for (std::size_t i = 1; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], "note: ") << result.errors;
  }

  const auto actual = readTree(work.path());
  const auto expected = readTree(directory / "after");
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "missing file " << name;
    } else {
      EXPECT_EQ(found->second, bytes) << "in file " << name;
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) ADD_FAILURE() << "unexpected file " << name;
  }
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionCase, testing::ValuesIn(caseNames()), testName);

}  // namespace
}  // namespace tormex::test
