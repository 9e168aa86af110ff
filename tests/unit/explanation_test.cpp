// The pieces of an explanation: how text read from a file is shown, how a
// failure's parts make its lines, and which warnings a file's first block
// calls for.
#include <gtest/gtest.h>

#include <string>

#include "textio/inputcheck.h"
#include "textio/termination.h"

namespace tormex {
namespace {

TEST(Explanation, ShowsFileTextInUtf8WithEveryOddByteEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "\"abc\""},
      {"\x93\x8c\x8b\x9e", "\"\xE6\x9D\xB1\xE4\xBA\xAC\""},  // 東京
      {"\xB1", "\"\xEF\xBD\xB1\""},                          // half-width katakana
      {"a\tb\r\n\x1A", "\"a\\tb\\r\\n\\x1A\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\DATA", "\"C:\\DATA\""},
      {"x\x82", "\"x\\x82\""},         // a lead byte without its second byte
      {"\x85\x40", "\"\\x85\\x40\""},  // a pair with no character
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(quotedForPeople(bytes), shown) << bytes;
  EXPECT_EQ(forPeople("\x93\x8c.TXT"), "\xE6\x9D\xB1.TXT");
}

TEST(Explanation, MessagePlaceSubjectTextThenReasonAndHint) {
  Failure failure(FailureCode::TypeMismatch, CallSite::current());
  EXPECT_EQ(failureExplanation(failure), "Type mismatch");
  failure.addPlace("in /d/DATA.TXT, line 3");
  failure.addPlace("in somewhere else");  // the layer below knew better
  failure.addSubject("output column 2");
  failure.addText("1.5%");
  failure.addReason("the \"%\" suffix asks for a whole number");
  EXPECT_EQ(failureExplanation(failure),
            "Type mismatch in /d/DATA.TXT, line 3: output column 2, \"1.5%\"\n"
            "the \"%\" suffix asks for a whole number");
  failure.addHint("fix the field");
  EXPECT_TRUE(failureExplanation(failure).ends_with("whole number; fix the field"));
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
