#include "textio/termination.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/testsupport.h"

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
  const auto site = CallSite::current();
  const std::string report = failureReport(FailureCode::InputPastEndOfFile, site);
  char address[10];
  formatAddress(site, address);
  EXPECT_EQ(report, std::string("\r\nInput past end of file in module tormex   at address ") +
                        address + "\r\n");
  // Four upper-case hexadecimal digits, a colon, four more.
  ASSERT_EQ(std::string(address).size(), 9u);
  EXPECT_EQ(address[4], ':');
  EXPECT_EQ(std::string(address).substr(5), [&] {
    char line[5];
    std::snprintf(line, sizeof line, "%04X", site.line());
    return std::string(line);
  }());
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

}  // namespace
}  // namespace tormex
