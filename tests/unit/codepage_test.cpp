#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace tormex::platform {
namespace {

struct Conversion {
  const char* utf8;
  const char* cp932;
};

// Both ways: every row converts exactly.
const Conversion kBothWays[] = {
    {"data.txt", "data.txt"},
    {"\\~", "\\~"},                                            // the CP932 table keeps them
    {"\xe5\xa3\xb2\xe4\xb8\x8a.txt", "\x94\x84\x8f\xe3.txt"},  // 売上.txt
    {"\xef\xbd\xb1", "\xb1"},                                  // ｱ half-width katakana
    {"\xe2\x91\xa0", "\x87\x40"},                              // ① NEC row 13
    {"\xe3\x82\xbd\xe8\xa1\xa8", "\x83\x5c\x95\x5c"},          // ソ表, second bytes 0x5C
    {"", ""},
};

TEST(Codepage, ConvertsBothWays) {
  for (const auto& c : kBothWays) {
    EXPECT_EQ(hostToProgram(c.utf8), std::optional<std::string>(c.cp932)) << c.utf8;
    EXPECT_EQ(hostToProgramKeeping(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(programToHost(c.cp932), c.utf8) << c.utf8;
  }
}

// Characters that files made on other systems carry, which Windows' code
// page 932 lacks: on both hosts they take the codes of their full-width
// look-alikes, and those codes come back to the host as the look-alikes.
TEST(Codepage, ExtraCharactersTakeTheCodesOfTheirLookAlikes) {
  const struct {
    const char* utf8;
    const char* cp932;
    const char* back;
  } cases[] = {
      {"a\xe3\x80\x9c"
       "b.txt",
       "a\x81\x60"
       "b.txt",
       "a\xef\xbd\x9e"
       "b.txt"},                                     // wave dash
      {"\xe2\x80\x96", "\x81\x61", "\xe2\x88\xa5"},  // double line
      {"\xe2\x88\x92"
       "1",
       "\x81\x7c"
       "1",
       "\xef\xbc\x8d"
       "1"},                                                                 // minus sign
      {"\xc2\xa2\xc2\xa3", "\x81\x91\x81\x92", "\xef\xbf\xa0\xef\xbf\xa1"},  // cent, pound
      {"\xc2\xac", "\x81\xca", "\xef\xbf\xa2"},                              // not sign
      {"\xe5\xa3\xb2\xe2\x80\x94\xe4\xb8\x8a", "\x94\x84\x81\x5c\x8f\xe3",
       "\xe5\xa3\xb2\xe2\x80\x95\xe4\xb8\x8a"},  // 売, em dash, 上
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostToProgram(c.utf8), std::optional<std::string>(c.cp932)) << c.utf8;
    EXPECT_EQ(hostToProgramKeeping(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(programToHost(c.cp932), c.back) << c.utf8;
  }
  // Beside a character with no CP932 form the text still has none.
  EXPECT_EQ(hostToProgram("\xe3\x80\x9c"
                          "caf\xc3\xa9"),
            std::nullopt);
}

#ifndef _WIN32
// POSIX: host text is UTF-8 bytes that may not convert; they are kept.
TEST(Codepage, HostTextWithoutCp932Form) {
  const char* cases[] = {
      "caf\xc3\xa9",       // é has no CP932 form
      "\xe5\xa3\xb2\xff",  // not UTF-8 at all
      "abc\xe5\xa3",       // cut inside a character
  };
  for (const char* text : cases) {
    EXPECT_EQ(hostToProgram(text), std::nullopt) << text;
    EXPECT_EQ(hostToProgramKeeping(text), text) << text;
  }
}

TEST(Codepage, ProgramBytesThatDoNotConvertPassUnchanged) {
  const Conversion cases[] = {
      {"A\x82", "A\x82"},                            // lone lead byte at the end
      {"\x82 B", "\x82 B"},                          // lead byte before a space
      {"\x82\x20\xe5\xa3\xb2", "\x82\x20\x94\x84"},  // then 売 still converts
  };
  for (const auto& c : cases) EXPECT_EQ(programToHost(c.cp932), c.utf8) << c.cp932;
}
#else
// Windows: host text is UTF-16; a character with no CP932 form makes a name
// without DOS form, and a value shows "?" in its place.
TEST(Codepage, HostTextWithoutCp932Form) {
  const Conversion cases[] = {
      {"caf\xc3\xa9", "caf?"},                        // é
      {"\xe5\xa3\xb2\xf0\x9f\x98\x80", "\x94\x84?"},  // 売 and an emoji
      {"\xe2\x88\x95", "?"},  // a division slash, not turned into "/" (no best fit)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostToProgram(c.utf8), std::nullopt) << c.utf8;
    EXPECT_EQ(hostToProgramKeeping(c.utf8), c.cp932) << c.utf8;
  }
}

TEST(Codepage, ProgramBytesThatDoNotConvertBecomeReplacementCharacters) {
  const Conversion cases[] = {
      {"A\xef\xbf\xbd", "A\x82"},                         // lone lead byte at the end
      {"\xef\xbf\xbd B", "\x82 B"},                       // lead byte before a space
      {"\xef\xbf\xbd \xe5\xa3\xb2", "\x82\x20\x94\x84"},  // then 売 still converts
  };
  for (const auto& c : cases) EXPECT_EQ(programToHost(c.cp932), c.utf8) << c.cp932;
}
#endif

}  // namespace
}  // namespace tormex::platform
