// The examples of docs/formats.md: every case under docs/examples/ is run
// through the built program and every byte it leaves behind is compared, and
// every file shown in the document is compared with the case's own file.
//
// A case directory holds in/ (the starting tree; absent for an empty one),
// out/ (the files the run creates or changes), console (the expected bytes
// of standard output), status (the exit status) and optionally env (extra
// environment entries, one a line) and errors (the expected bytes of
// standard error, UTF-8, with the run's directory shown as /work; without
// it, standard error must stay empty).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/docmarkup.h"
#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

fs::path examplesDir() { return sourceDir() / "docs" / "examples"; }

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(examplesDir())) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Where two byte strings first differ, with a little of both around it.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  auto hex = [i](const std::string& s) {
    std::string out;
    const std::size_t from = i < 8 ? 0 : i - 8;
    for (std::size_t k = from; k < s.size() && k < i + 16; ++k) {
      char b[4];
      std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(s[k]));
      out += b;
    }
    return out;
  };
  std::ostringstream out;
  out << "first difference at byte " << i << " (sizes " << expected.size() << " and "
      << actual.size() << ")\n  expected: " << hex(expected) << "\n  actual:   " << hex(actual);
  return out.str();
}

class DocsExample : public ::testing::TestWithParam<std::string> {};

TEST_P(DocsExample, RunGivesTheDocumentedFilesConsoleAndStatus) {
  const fs::path dir = examplesDir() / GetParam();
  TempDir run;
  std::map<std::string, std::string> expected;
  if (fs::exists(dir / "in")) {
    fs::copy(dir / "in", run.path(), fs::copy_options::recursive);
    expected = readTree(dir / "in");
  }
  if (fs::exists(dir / "out")) {
    for (auto& [name, bytes] : readTree(dir / "out")) expected[name] = bytes;
  }
  RunOptions options;
  options.workingDirectory = run.path();
  options.environment = baseEnvironment();
  if (fs::exists(dir / "env")) {
    for (const auto& entry : readLines(dir / "env")) options.environment.push_back(entry);
  }

  const RunResult result = runProgram(options);

  const std::vector<std::string> status = readLines(dir / "status");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(result.exitStatus, std::stoi(status[0]));
  const std::string console = maskReportLine(readFile(dir / "console"));
  EXPECT_EQ(maskReportLine(result.output), console)
      << firstDifference(console, maskReportLine(result.output));
#ifndef _WIN32
  // Standard error names host paths, which the examples give in POSIX form.
  std::string errors = result.errors;
  const std::string where = run.path().string();
  for (auto at = errors.find(where); at != std::string::npos; at = errors.find(where, at)) {
    errors.replace(at, where.size(), "/work");
  }
  const std::string expectedErrors = fs::exists(dir / "errors") ? readFile(dir / "errors") : "";
  EXPECT_EQ(errors, expectedErrors);
#endif

  const auto actual = readTree(run.path());
  std::set<std::string> names;
  for (const auto& [name, bytes] : expected) names.insert(name);
  for (const auto& [name, bytes] : actual) names.insert(name);
  for (const auto& name : names) {
    const auto e = expected.find(name);
    const auto a = actual.find(name);
    if (e == expected.end()) {
      ADD_FAILURE() << "unexpected file " << name;
    } else if (a == actual.end()) {
      ADD_FAILURE() << "missing file " << name;
    } else {
      EXPECT_TRUE(e->second == a->second) << name << ": " << firstDifference(e->second, a->second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DocsExample, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The lines of a file, each with its CR LF; a last piece without one counts.
std::vector<std::string> fileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 2;
    lines.push_back(bytes.substr(start, next - start));
    start = next;
  }
  return lines;
}

// The bytes of a marked file, or of its lines first to last (1-based,
// inclusive; last 0 for the end of the file).
std::string selectLines(const std::string& bytes, int first, int last) {
  const auto lines = fileLines(bytes);
  if (last == 0) last = static_cast<int>(lines.size());
  std::string out;
  for (int i = first; i <= last && i <= static_cast<int>(lines.size()); ++i) out += lines[i - 1];
  return out;
}

struct Target {
  std::string caseName;
  fs::path file;
  int first = 1;
  int last = 0;
};

// "CASE/PATH", "CASE/PATH lines A-B", "CASE/PATH lines A-", "CASE/PATH line N".
Target parseTarget(const std::string& arguments) {
  std::istringstream in(arguments);
  std::string path;
  std::string word;
  std::string range;
  in >> path >> word >> range;
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos || (!word.empty() && word != "line" && word != "lines")) {
    throw std::runtime_error("bad marker: " + arguments);
  }
  Target t;
  t.caseName = path.substr(0, slash);
  t.file = examplesDir() / path;
  if (!range.empty()) {
    const std::size_t dash = range.find('-');
    t.first = std::stoi(range.substr(0, dash));
    if (dash == std::string::npos) {
      t.last = t.first;
    } else if (dash + 1 < range.size()) {
      t.last = std::stoi(range.substr(dash + 1));
    }
  }
  return t;
}

std::string hexToBytes(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string pair; in >> pair;) out += static_cast<char>(std::stoi(pair, nullptr, 16));
  return out;
}

TEST(DocsFormats, EveryShownFileMatchesItsExampleAndEveryExampleIsShown) {
  const std::string document = readFile(sourceDir() / "docs" / "formats.md");
  const auto blocks = markedBlocks(document, {"file", "bytes", "errors"});
  ASSERT_FALSE(blocks.empty());
  std::set<std::string> shown;
  for (const auto& block : blocks) {
    SCOPED_TRACE("formats.md line " + std::to_string(block.line) + ": " + block.arguments);
    const Target target = parseTarget(block.arguments);
    shown.insert(target.caseName);
    ASSERT_TRUE(fs::is_regular_file(target.file)) << target.file;
    std::string actual = selectLines(readFile(target.file), target.first, target.last);
    // Standard error is UTF-8 with LF line ends, shown as it is.
    std::string expected = block.kind == "bytes"    ? hexToBytes(block.content)
                           : block.kind == "errors" ? block.content
                                                    : toCrLf(toShiftJis(block.content));
    // A file that ends without a line end is shown with its last line as usual.
    if (block.kind == "file" && !actual.ends_with("\r\n") && expected.ends_with("\r\n")) {
      expected.resize(expected.size() - 2);
    }
    actual = maskReportLine(actual);
    expected = maskReportLine(expected);
    EXPECT_TRUE(expected == actual) << firstDifference(expected, actual);
  }
  for (const auto& name : caseNames()) {
    EXPECT_TRUE(shown.count(name) == 1)
        << "docs/examples/" << name << " is not shown in formats.md";
  }
}

}  // namespace
}  // namespace tormex::test
