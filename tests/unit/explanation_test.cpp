// The pieces of an explanation: how text read from a file is shown, how a
// failure's parts make its lines, and which warnings a file's first block
// calls for.
#include "textio/explanation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textio/inputcheck.h"
#include "textio/quoting.h"

namespace tormex {
namespace {

TEST(Explanation, QuotesEveryTextWithEveryOddByteEscaped) {
  struct Case {
    std::string bytes;
    TextKind kind;
    std::string shown;
  };
  const std::string sixty(60, 'x');
  const std::vector<Case> cases = {
      {"abc", TextKind::Program, "\"abc\""},
      {"\x93\x8c\x8b\x9e", TextKind::Program, "\"\xE6\x9D\xB1\xE4\xBA\xAC\""},  // 東京
      {"\xB1", TextKind::Program, "\"\xEF\xBD\xB1\""},  // half-width katakana
      {"a\tb\r\n\x1A\x1B[2J", TextKind::Program, "\"a\\tb\\r\\n\\x1A\\x1B[2J\""},
      {"say \"hi\"", TextKind::Program, "\"say \\\"hi\\\"\""},
      {"C:\\DATA", TextKind::Program, "\"C:\\\\DATA\""},
      // The four characters \x80 and the byte 0x80 look different.
      {"\\x80", TextKind::Program, "\"\\\\x80\""},
      {"\x80", TextKind::Program, "\"\\x80\""},
      {"x\x82", TextKind::Program, "\"x\\x82\""},         // a lead byte without its second byte
      {"\x85\x40", TextKind::Program, "\"\\x85\\x40\""},  // a pair with no character
      {"\x81/", TextKind::Program, "\"\\x81/\""},         // a lead byte before a separator
      // Host bytes are UTF-8: Latin-1, C1 controls and bidirectional
      // controls are escaped.
      {"caf\xe9", TextKind::Host, "\"caf\\xE9\""},
      {"caf\xc3\xa9", TextKind::Host, "\"caf\xc3\xa9\""},
      {"a\xc2\x9b"
       "b",
       TextKind::Host, "\"a\\xC2\\x9Bb\""},
      {"a\xe2\x80\xae"
       "b",
       TextKind::Host, "\"a\\xE2\\x80\\xAEb\""},
      // Sixty bytes are shown whole; a longer text is cut on a character's
      // boundary and shows its length.
      {sixty, TextKind::Program, "\"" + sixty + "\""},
      {sixty + "y", TextKind::Program, "\"" + sixty + "\"... (61 bytes in all)"},
      {std::string(59, 'x') + "\x93\x8c", TextKind::Program,
       "\"" + std::string(59, 'x') + "\"... (61 bytes in all)"},
      {std::string(30000, 'z'), TextKind::Program,
       "\"" + std::string(60, 'z') + "\"... (30,000 bytes in all)"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.bytes, c.kind), c.shown) << c.bytes;
  EXPECT_EQ(forPeople("\x93\x8c.TXT"), "\xE6\x9D\xB1.TXT");
  EXPECT_EQ(countForPeople(0), "0");
  EXPECT_EQ(countForPeople(999), "999");
  EXPECT_EQ(countForPeople(1204), "1,204");
  EXPECT_EQ(countForPeople(1234567), "1,234,567");
  EXPECT_EQ(numberForPeople(4), "4");
  EXPECT_EQ(numberForPeople(-0.5), "-0.5");
  EXPECT_EQ(numberForPeople(1E10), "1e+10");
  EXPECT_EQ(numberForPeople(1.0 / 3), "0.3333333");
  EXPECT_EQ(numberForPeople(static_cast<double>(7.1f)), "7.1");
}

TEST(Explanation, PlaceThenErrorThenNotes) {
  Failure failure(FailureCode::TypeMismatch, CallSite::current());
  EXPECT_EQ(failureExplanation(failure), "error: Type mismatch");
  failure.addPlace({"/d/DATA.TXT", 3, 9});
  failure.addPlace({"/elsewhere"});  // the layer below knew better
  failure.addSubject("output column 2");
  failure.addText("1.5%");
  failure.addReason("the \"%\" suffix asks for a whole number");
  EXPECT_EQ(failureExplanation(failure),
            "/d/DATA.TXT:3:9: error: Type mismatch: output column 2, \"1.5%\"\n"
            "note: the \"%\" suffix asks for a whole number");
  failure.addHint("fix the field");
  failure.addNote({"/d/TORMEX.MEM", 10, 0}, "met here");
  EXPECT_TRUE(failureExplanation(failure).ends_with(
      "whole number\nnote: fix the field\n/d/TORMEX.MEM:10: note: met here"));

  Failure atEnd(FailureCode::InputPastEndOfFile, CallSite::current());
  atEnd.addPlace({"/d/TORMEX.MEM", 7, 0, true});
  EXPECT_EQ(failureExplanation(atEnd),
            "/d/TORMEX.MEM: error: Input past end of file after line 7, at the end of the file");
}

TEST(InputCheck, WarnsFromTheFirstBlockOnly) {
  const std::pair<std::string, std::uint8_t> cases[] = {
      {"a\r\nb\r\n", 0},
      {"a\nb\n", kLfLineEnds},
      {"a\r\nb\nc\r\n", 0},  // a lone LF inside a CR LF file is data
      {"a\r\r\nb\r\r\n", kCrCrLfLineEnds},
      {"\xEF\xBB\xBF"
       "a\r\n",
       kByteOrderMark},
      {"\xE6\x9D\xB1\r\n", kUtf8Text},
      {"\xC3\xBD\xC3\xBD\r\n", 0},  // Shift-JIS half-width katakana that is UTF-8 too
      {"\x93\x8c\x8b\x9e\r\n", 0},  // Shift-JIS
      {"\xE6\x9D\r\n", 0},          // a UTF-8 character cut short is no UTF-8
      {"\xC0\xAF\r\n", 0},          // an overlong form is no UTF-8
  };
  for (const auto& [block, warnings] : cases) {
    EXPECT_EQ(inputWarnings(block, true), warnings) << block;
  }
  // A character cut by the end of a full block is taken as whole.
  EXPECT_EQ(inputWarnings("\xE6\x9D\xB1\xE6\x9D", false), kUtf8Text);
  EXPECT_EQ(inputWarnings("\xE6\x9D\xB1\xE6\x9D", true), 0);
}

}  // namespace
}  // namespace tormex
