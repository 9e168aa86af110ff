#include "textio/text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace tormex {
namespace {

using test::failureOf;

TEST(FindText, FindsBytePositionsFromOne) {
  EXPECT_EQ(findText("A.B", "."), 2);
  EXPECT_EQ(findText("AB", "."), 0);
  EXPECT_EQ(findText("", ""), 0);
  EXPECT_EQ(findText("AB", ""), 1);
  EXPECT_EQ(findText("A", "AB"), 0);
  // The pattern may start at the second byte of a double-byte character:
  // "ソ" is 0x83 0x5C.
  EXPECT_EQ(findText("\x83\x5c", "\\"), 2);
}

TEST(TextParts, CutAtByteEdges) {
  EXPECT_EQ(detail::leftPart("ABC", 0), "");
  EXPECT_EQ(detail::leftPart("ABC", 5), "ABC");
  EXPECT_EQ(rightPart("ABCD", 4), "ABCD");
  EXPECT_EQ(rightPart("ABCD", 0), "");
  EXPECT_EQ(rightPart("ABCD", 2), "CD");
  EXPECT_EQ(detail::middlePart("ABCDEF", 5, 4), "EF");
  EXPECT_EQ(detail::middlePart("ABC", 4, 1), "");
  EXPECT_EQ(detail::middlePart("ABC", 2, 0), "");
  EXPECT_EQ(detail::middlePart("ABC", 2, 1), "B");
}

TEST(TextParts, RefuseNegativeCountsAndStartsBelowOne) {
  EXPECT_EQ(failureOf([] { detail::leftPart("ABC", -1); }), FailureCode::IllegalFunctionCall);
  EXPECT_EQ(failureOf([] { detail::leftPart("", -1); }), FailureCode::IllegalFunctionCall);
  EXPECT_EQ(failureOf([] { rightPart("ABC", -1); }), FailureCode::IllegalFunctionCall);
  EXPECT_EQ(failureOf([] { detail::middlePart("ABC", 0, 1); }), FailureCode::IllegalFunctionCall);
  EXPECT_EQ(failureOf([] { detail::middlePart("", 0, 1); }), FailureCode::IllegalFunctionCall);
  EXPECT_EQ(failureOf([] { detail::middlePart("ABC", 1, -1); }), FailureCode::IllegalFunctionCall);
}

TEST(Trims, RemoveSpacesAndFullWidthSpacesOnly) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {" \x81\x40 ", "", ""},       // spaces and a full-width space only
      {"\tA\t", "\tA\t", "\tA\t"},  // a tab is no blank
      {"  ab  ", "ab  ", "  ab"},
      {"\x83\x40", "\x83\x40", "\x83\x40"},  // second byte 0x40 is no blank
      {"A\x83", "A\x83", "A"},               // a lone lead byte at the end is dropped
      {"\x83", "", ""},
      {"\x81\x40"
       "A\x81\x40",
       "A\x81\x40",
       "\x81\x40"
       "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimLeft(c.text), c.left) << c.text;
    EXPECT_EQ(trimRight(c.text), c.right) << c.text;
  }
}

TEST(UpperCase, FoldsLatinAndFullWidthLettersOnly) {
  // abc, full-width small a (0x82 0x81) -> ABC, full-width capital A (0x82 0x60).
  EXPECT_EQ(upperCase("abc\x82\x81"), "ABC\x82\x60");
  // full-width small z (0x82 0x9A) -> full-width capital Z (0x82 0x79).
  EXPECT_EQ(upperCase("\x82\x9a"), "\x82\x79");
  // Kana, kanji, half-width katakana and a trailing lead byte stay.
  EXPECT_EQ(upperCase("\x82\xa0\x8a\xbf\xb1z\x82"), "\x82\xa0\x8a\xbf\xb1Z\x82");
  // The second byte of a double-byte character is never folded: 0x83 0x61.
  EXPECT_EQ(upperCase("\x83\x61"), "\x83\x61");
}

TEST(TextEquals, ComparesBytesExactly) {
  EXPECT_FALSE(textEquals("ABC", "abc"));
  EXPECT_FALSE(textEquals("AB", "AB "));
  EXPECT_TRUE(textEquals("AB", "AB"));
  EXPECT_TRUE(detail::textLess("AB", "ABC"));
  EXPECT_TRUE(detail::textLess("A", "\x81"));  // bytes compare unsigned
}

TEST(Concatenate, JoinsUpToTheTextLimit) {
  EXPECT_EQ(concatenate("AB", "CD"), "ABCD");
  EXPECT_EQ(concatenate("", "CD"), "CD");
  const Text half(kMaxTextLength - 1, 'x');
  EXPECT_EQ(concatenate(half, "y").size(), kMaxTextLength);
  EXPECT_EQ(failureOf([&] { concatenate(half, "yz"); }), FailureCode::IllegalFunctionCall);
}

TEST(CharacterText, IsOneByte) {
  EXPECT_EQ(detail::characterText(34), "\"");
  EXPECT_EQ(detail::characterText(0), Text(1, '\0'));
}

#ifndef _WIN32
// The process environment replaced by a fixed one for the test's scope
// (through the POSIX environ array).
class FixedEnvironment {
 public:
  explicit FixedEnvironment(const std::vector<std::string>& entries) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      saved_.emplace_back(*entry);
    }
    set(entries);
  }
  ~FixedEnvironment() { set(saved_); }
  FixedEnvironment(const FixedEnvironment&) = delete;
  FixedEnvironment& operator=(const FixedEnvironment&) = delete;

 private:
  static void set(const std::vector<std::string>& entries) {
    // Every entry removed by name (some C libraries have no clearenv).
    while (environ != nullptr && *environ != nullptr) {
      const std::string entry = *environ;
      ::unsetenv(entry.substr(0, entry.find('=')).c_str());
    }
    for (const auto& entry : entries) {
      const auto equals = entry.find('=');
      ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  std::vector<std::string> saved_;
};

TEST(EnvironmentEntry, GivesTheWholeEntryFromOneTo255) {
  const FixedEnvironment fixed({"COMSPEC=A:\\COMMAND.COM", "TMP=C:\\TMP", "VELKA=C:\\TOOLS"});
  EXPECT_EQ(detail::environmentEntry(1), "COMSPEC=A:\\COMMAND.COM");
  EXPECT_EQ(detail::environmentEntry(3), "VELKA=C:\\TOOLS");
  EXPECT_EQ(detail::environmentEntry(4), "");
  EXPECT_EQ(detail::environmentEntry(255), "");
  EXPECT_EQ(failureOf([] { detail::environmentEntry(0); }), FailureCode::IllegalFunctionCall);
  EXPECT_EQ(failureOf([] { detail::environmentEntry(256); }), FailureCode::IllegalFunctionCall);
}
#endif

}  // namespace
}  // namespace tormex
