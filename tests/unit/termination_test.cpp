#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "textio/failure.h"
#include "textio/report.h"

namespace tormex {
namespace {

TEST(FailureMessage, KnowsEveryCodeTheProgramMeets) {
  const std::pair<int, const char*> cases[] = {
      {2, "Syntax error"},
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {1, "Unprintable error"},
      {63, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(failureMessage(code), text) << code;
}

TEST(FailureReport, NamesTheModuleAndTheCallSite) {
  // This file is no source file of the program: its number is 0.
  const auto site = CallSite::current();
  const unsigned line = __LINE__ - 1;
  char lineDigits[5];
  std::snprintf(lineDigits, sizeof lineDigits, "%04X", line);
  EXPECT_EQ(failureReport(FailureCode::InputPastEndOfFile, site),
            std::string("\r\nInput past end of file in module tormex   at address 0000:") +
                lineDigits + "\r\n");
}

TEST(SourceAddress, IsTheFileNumberAndTheLine) {
  struct Case {
    const char* path;
    std::uint_least32_t line;
    const char* address;
  };
  const Case cases[] = {
      {"/home/u/tormex/src/conv/converter.cpp", 0xE8, "0012:00E8"},
      {"C:\\shared\\tormex\\src\\textio\\channels.cpp", 1, "0035:0001"},
      {"src/shared/locator.cpp", 0x1ABCD, "0020:ABCD"},  // the line's low 16 bits
      {"main.cpp", 0, "0001:0000"},
      {"/home/u/tormex/src/textio/pictures.cpp", 0xFFFF, "0036:FFFF"},
      {"/home/u/tormex/tests/support/testsupport.cpp", 10, "0000:000A"},
      {"/home/u/tormex/src/conv/converter.h", 10, "0000:000A"},
  };
  for (const auto& c : cases) EXPECT_EQ(addressOfSource(c.path, c.line), c.address) << c.path;
}

// Every source file of the modules above the host layer can make a failing
// call, and has a number of its own (cmake/source-numbers.cmake): a file
// added or renamed without one would report 0000.
TEST(SourceAddress, EverySourceAboveTheHostLayerHasANumberOfItsOwn) {
  std::vector<std::filesystem::path> sources = {test::sourceDir() / "src" / "main.cpp"};
  for (const char* module : {"conv", "shared", "textio"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(test::sourceDir() / "src" / module)) {
      if (entry.path().extension() == ".cpp") sources.push_back(entry.path());
    }
  }
  std::set<std::string> numbers;
  for (const auto& source : sources) {
    const std::string number = addressOfSource(source.string(), 0).substr(0, 4);
    EXPECT_NE(number, "0000") << source << " has no number";
    EXPECT_TRUE(numbers.insert(number).second) << source << " shares the number " << number;
  }
  EXPECT_GT(numbers.size(), 15u);
}

TEST(ModuleName, IsOmbrixForTheSharedRoutinesWhereverTheTreeStands) {
  // Every source file of the program, also in a checkout whose own path holds
  // a directory called "shared".
  int files = 0;
  for (const char* module : {"conv", "shared", "textio"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(test::sourceDir() / "src" / module)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string name = entry.path().filename().string();
      const std::string_view expected =
          std::string_view(module) == "shared" ? "ombrix  " : "tormex  ";
      for (const std::string& root :
           {std::string("/home/u/tormex"), std::string("/home/shared/tormex"),
            std::string("C:\\shared\\tormex")}) {
        const std::string separator = root.front() == '/' ? "/" : "\\";
        const std::string path = root + separator + "src" + separator + module + separator + name;
        EXPECT_EQ(moduleNameOfSource(path), expected) << path;
      }
      ++files;
    }
  }
  EXPECT_GT(files, 10);
  EXPECT_EQ(moduleNameOfSource("/home/shared/tormex/src/main.cpp"), "tormex  ");
}

// Every way out of the program ends with its report and status: the normal
// end, the end after one of the program's messages, a failure, a host with
// no more memory, and an exception that no failure stands for (the checks
// inside the arithmetic, which no input reaches), reported as a fault of
// tormex itself from runProgram (processframe.cpp, 0030).
TEST(RunProgram, EveryWayOutEndsWithItsReportAndStatus) {
  struct Case {
    const char* way;
    int status;
    std::string report;
    std::string explanation;
  };
  const auto report = [](const std::string& line) { return "\r\n" + line + "\r\n"; };
  const std::string unprintable =
      report("Unprintable error in module tormex   at address 0030:????");
  const auto fault = [](const std::string& what) {
    return "tormex: error: Unprintable error\ntormex: note: a fault inside tormex: " + what +
           "\ntormex: note: please report it, with the settings, template and data of the run\n";
  };
  const Case cases[] = {
      {"none", 0, "", ""},
      {"end", 0, "", ""},
      {"message", 1, "", ""},
      {"failure", 255, report("Overflow in module tormex   at address 0000:????"),
       "tormex: error: Overflow\n"},
      {"memory", 255, report("Out of memory in module tormex   at address 0030:????"),
       "tormex: error: Out of memory\ntormex: note: the host gave the program no more memory\n"},
      // std::out_of_range from extended.cpp, std::length_error from wideint.cpp.
      {"scaling", 255, unprintable, fault("scaledByPowerOfTen")},
      {"capacity", 255, unprintable, fault("BigUnsigned: beyond its capacity")},
      {"unknown", 255, unprintable, fault("an exception of no known kind")},
  };
  for (const auto& c : cases) {
    test::RunOptions options;
    options.program = TORMEX_ENDINGS_BINARY;
    options.arguments = {c.way};
    const test::RunResult result = test::runProgram(options);
    EXPECT_EQ(result.exitStatus, c.status) << c.way;
    EXPECT_EQ(test::maskReportLine(result.output), c.report) << c.way;
    EXPECT_EQ(result.errors, c.explanation) << c.way;
  }
}

}  // namespace
}  // namespace tormex
