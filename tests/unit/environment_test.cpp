#include "shared/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tormex {
namespace {

// Runs the lookup of name in an environment of exactly the given host
// entries, and gives the value and the name as the lookup left it.
struct Lookup {
  Text value;
  Text name;
};

// Runs f in an environment of exactly the given host entries.
template <typename F>
void inEnvironment(std::vector<std::string> entries, F f) {
  std::vector<char*> block;
  for (auto& entry : entries) block.push_back(entry.data());
  block.push_back(nullptr);
  char** saved = environ;
  environ = block.data();
  f();
  environ = saved;
}

Lookup lookUpIn(std::vector<std::string> entries, const std::string& name) {
  Lookup result;
  result.name = name;
  inEnvironment(std::move(entries), [&] { result.value = environmentValue(result.name); });
  return result;
}

TEST(EnvironmentEntries, EveryEntryInTheHostsOrder) {
  std::vector<Text> entries;
  inEnvironment({"COMSPEC=A:\\COMMAND.COM", "TMP=C:\\TMP", "NOEQUALS", "VELKA=C:\\TOOLS"},
                [&] { entries = environmentEntries(); });
  EXPECT_EQ(entries, (std::vector<Text>{"COMSPEC=A:\\COMMAND.COM", "TMP=C:\\TMP", "NOEQUALS",
                                        "VELKA=C:\\TOOLS"}));
}

TEST(EnvironmentValue, Table) {
  struct Case {
    std::vector<std::string> entries;
    const char* name;
    const char* value;
  };
  std::vector<std::string> many;
  for (int i = 1; i <= 300; ++i)
    many.push_back("VAR" + std::to_string(i) + "=" + std::to_string(i));
  const Case cases[] = {
      {{"COMSPEC=A:\\COMMAND.COM", "PATH=/dos:/bin"}, "path", "\\dos;\\bin"},
      {{"Path=C:\\DOS"}, "PATH", ""},  // names in the environment are not folded
      {{"  VELKA  =  A;B  "}, "VELKA", "A;B"},
      // Full-width spaces are blanks too (UTF-8 on the host); a TAB is none.
      {{"\xe3\x80\x80VELKA\xe3\x80\x80=\xe3\x80\x80x"}, "VELKA", "x"},
      {{"VELKA\t=x"}, "VELKA", ""},
      {{"A=B=C"}, "A", "B=C"},
      {{"VELKA="}, "VELKA", ""},
      {{"VELKA=   "}, "VELKA", ""},
      {{"OTHER=1"}, "VELKA", ""},
      {{}, "VELKA", ""},
      {{"X=1", "X=2"}, "X", "1"},  // the first match wins
      // An entry without "=" names nothing and the search goes on.
      {{"NOEQUALS", "VELKA=found"}, "VELKA", "found"},
      // However many entries the environment holds.
      {many, "VAR290", "290"},
  };
  for (const auto& c : cases) {
    const Lookup result = lookUpIn(c.entries, c.name);
    EXPECT_EQ(result.value, c.value) << c.name;
  }
}

TEST(EnvironmentValue, UpperCasesTheCallersName) {
  EXPECT_EQ(lookUpIn({"VELKA=x"}, "velka").name, "VELKA");
  EXPECT_EQ(lookUpIn({"VELKA=x"}, "velka").value, "x");
  // ｖ (full-width small v, 0x82 0x96) becomes Ｖ (0x82 0x75).
  EXPECT_EQ(lookUpIn({}, "\x82\x96").name, "\x82\x75");
}

}  // namespace
}  // namespace tormex
