#include "platform/hostenv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "support/testsupport.h"

extern char** environ;

namespace tormex::platform {
namespace {

// The PATH entry the program sees for a host PATH value.
std::string programPath(const char* hostValue) {
  ::setenv("PATH", hostValue, 1);
  for (const auto& entry : programEnvironment()) {
    if (entry.starts_with("PATH=")) return entry.substr(5);
  }
  ADD_FAILURE() << "no PATH entry";
  return {};
}

class HostEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = ::getenv("PATH")) saved_ = path;
  }
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST_F(HostEnv, PathInDosListForm) {
  // "C:", the directory, "\" and an 8.3 name must fit in 129 bytes: 114
  // bytes of directory do, 115 do not.
  std::string fits;
  for (int i = 0; i < 12; ++i) fits += "/abcdefgh";
  const std::string tooLong = fits + "/abcdef";
  fits += "/abcde";
  std::string fitsDos = fits;
  std::replace(fitsDos.begin(), fitsDos.end(), '/', '\\');

  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin:/bin", "\\usr\\bin;\\bin"},
      {"/usr/local/bin/:/home/u/.local/bin::/opt/a+b/bin:/snap/bin",
       "\\usr\\local\\bin;\\snap\\bin"},
      {"/", "\\"},
      {"", ""},
      {":", ""},
      {"bin:.:..", "bin;.;.."},
      {"/opt/tools//bin//", "\\opt\\tools\\\\bin"},
      {"/opt/dir*:/opt/dir?:/a/b.c.d:/a/b;c:/a/b=c:/a/[x]:/a/.x", ""},
      {"/opt/python3.11/bin:/opt/verylongdirectory",
       "\\opt\\python3.11\\bin;\\opt\\verylongdirectory"},
      {"/tmp/\xe5\xa3\xb2\xe4\xb8\x8a", "\\tmp\\\x94\x84\x8f\xe3"},  // 売上
      {"/tmp/caf\xc3\xa9:/bin", "\\bin"},                            // café has no CP932 form
      {fits + ":" + tooLong, fitsDos},
      // A host name holding "\\" has no DOS form: the entry is left out,
      // never read as two directories.
      {"/tmp/x\\y:/bin", "\\bin"},
      {"/tmp/a\\b/c:/tmp/d:x", "\\tmp\\d;x"},
      {"/opt/../bin", "\\opt\\..\\bin"},
  };
  for (const auto& [host, dos] : cases) EXPECT_EQ(programPath(host.c_str()), dos) << host;
}

TEST_F(HostEnv, EveryEntryInTheHostsOrderInCp932) {
  ::setenv("TORMEX_TEST_JAPANESE", "\xe5\xa3\xb2\xe4\xb8\x8a", 1);  // 売上
  ::setenv("TORMEX_TEST_OTHER", "caf\xc3\xa9", 1);                  // café: kept as it is
  ::setenv("TORMEX_TEST_PLAIN", "A:\\BIN;x=y", 1);
  std::vector<std::string> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text == "TORMEX_TEST_JAPANESE=\xe5\xa3\xb2\xe4\xb8\x8a")
      text = "TORMEX_TEST_JAPANESE=\x94\x84\x8f\xe3";
    expected.push_back(text);
  }
  auto actual = programEnvironment();
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i].starts_with("PATH=")) continue;
    EXPECT_EQ(actual[i], expected[i]);
  }
  EXPECT_NE(std::find(actual.begin(), actual.end(), "TORMEX_TEST_OTHER=caf\xc3\xa9"), actual.end());
  EXPECT_NE(std::find(actual.begin(), actual.end(), "TORMEX_TEST_PLAIN=A:\\BIN;x=y"), actual.end());
}

}  // namespace
}  // namespace tormex::platform
