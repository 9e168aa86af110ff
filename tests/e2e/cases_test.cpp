// Whole conversions through runs of the built program. Each directory under
// tests/e2e/cases holds a starting tree (before/), the environment of the run
// (env, one VAR=value a line), the whole expected tree afterwards (after/),
// the expected console bytes (stdout) and the exit status (status). The
// cases are written by tests/e2e/make_cases.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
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
  std::vector<std::string> environment;
  std::istringstream in(readFile(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) environment.push_back(line);
  }
  return environment;
}

// The address in a failure report names a source line, so it changes with
// every edit of the code: the nine characters after "at address " are
// compared as a placeholder, in the output and in the expectation alike.
std::string maskAddresses(std::string text) {
  static constexpr std::string_view kMarker = "at address ";
  static constexpr std::size_t kAddressLength = 9;  // SSSS:LLLL
  for (auto at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at)) {
    at += kMarker.size();
    text.replace(at, std::min(kAddressLength, text.size() - at), "????:????");
  }
  return text;
}

class ConversionCase : public testing::TestWithParam<std::string> {};

TEST_P(ConversionCase, LeavesTheExpectedTreeConsoleAndStatus) {
  const fs::path directory = casesDirectory() / GetParam();
  TempDir work;
  fs::copy(directory / "before", work.path(), fs::copy_options::recursive);

  RunOptions options;
  options.workingDirectory = work.path();
  options.environment = caseEnvironment(directory / "env");
  const RunResult result = runProgram(options);

  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, std::stoi(readFile(directory / "status")));
  EXPECT_EQ(maskAddresses(result.output), maskAddresses(readFile(directory / "stdout")));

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
