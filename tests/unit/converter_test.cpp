#include "conv/converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace tormex {
namespace {

constexpr auto kOverflow = FailureCode::Overflow;
constexpr auto kIllegal = FailureCode::IllegalFunctionCall;

TEST(FieldPosition, Table) {
  struct Case {
    Integer k;
    Single w;
    Integer lineLength;
    std::optional<FailureCode> failure;
    bool takesDefault;
    Integer start, length, end;
  };
  const Case cases[] = {
      // Field 0 is the default text, whatever the line holds.
      {0, 8, 16, {}, true, 0, 0, 0},
      // Whole fields: the end reaches the line's end or stops before it.
      {1, 8, 16, {}, false, 1, 8, 8},
      {2, 8, 16, {}, false, 9, 8, 16},
      {1, 8, 8, {}, false, 1, 8, 8},
      // A line that ends inside the field gives the part it holds; one that
      // ends at the field's first byte or before, the default text.
      {2, 8, 15, {}, false, 9, 7, 16},
      {2, 8, 9, {}, false, 9, 1, 16},
      {2, 8, 8, {}, true, 0, 0, 16},
      {2, 8, 0, {}, true, 0, 0, 16},
      {1, 8, 1, {}, false, 1, 1, 8},
      {1, 8, 0, {}, true, 0, 0, 8},
      // Fractional widths: every position rounded once, ties to even.
      {1, 7.5, 16, {}, false, 1, 8, 8},
      {2, 7.5, 16, {}, false, 8, 8, 15},  // start round(8.5), so fields share a byte
      {2, 7.5, 12, {}, false, 9, 4, 15},  // the last round(4.5) bytes
      {2, 7.5, 9, {}, false, 8, 2, 15},   // the last round(1.5) bytes
      {3, 1.5, 4, {}, false, 4, 2, 4},    // round(4.5) ends before start and length do
      {1, 0.5, 1, {}, false, 1, 0, 0},    // round(0.5) bytes: none
      {2, 0.5, 1, {}, false, 2, 0, 1},    // starts after the line
      {3, 0.5, 1, {}, true, 0, 0, 2},     // round((3 - 1) x 0.5) is the line's end
      {1, 1, 1, {}, false, 1, 1, 1},
      {2, 1, 1, {}, true, 0, 0, 2},
      // Widths below 0: round(-0.5) is 0 bytes, from byte 1 on; anything
      // that starts before byte 1 or has fewer than 0 bytes fails.
      {1, -0.5, 0, {}, false, 1, 0, 0},
      {2, -0.5, 16, kIllegal, false, 0, 0, -1},
      {1, -8, 16, kIllegal, false, 1, -8, -8},
      {-1, -8, 5, {}, true, 0, 0, 8},  // the field lies beyond a short line
      {-1, -8, 16, kIllegal, false, 17, -8, 8},
      // Field numbers below 0.
      {-1, 8, 16, kIllegal, false, -15, 8, -8},
      {-32768, 1, 16, kIllegal, false, -32768, 1, -32768},
      {-32768, 0.5, 16, kIllegal, false, -16384, 0, -16384},
      {-32768, 0, 16, {}, false, 1, 0, 0},
      {-32768, -0.5, 16, {}, true, 0, 0, 16384},
      {-32768, -0.5, 32767, {}, false, 16386, 0, 16384},
      // The Integer range: each position rounded within -32768 to 32767.
      {1, 32767, 32767, {}, false, 1, 32767, 32767},
      {1, 32767, 100, {}, false, 1, 100, 32767},
      {4, 8191.75, 32767, {}, false, 24576, 8192, 32767},
      {5000, 8, 16, kOverflow, false, 0, 0, 0},
      {1, 32767.5, 32767, kOverflow, false, 0, 0, 0},  // round(32767.5) is 32768
      {1, -32768.5, 0, kIllegal, false, 1, -32768, -32768},
      {1, -32769, 0, kOverflow, false, 0, 0, 0},
      {-1, 30000, 0, kOverflow, false, 0, 0, -30000},  // the start, -59999
      {-32768, -1, 16, kOverflow, false, 0, 0, 0},
      {2, 20000, 16, kOverflow, false, 0, 0, 0},  // a short line does not help
  };
  for (const Case& c : cases) {
    const FieldPosition at = fieldPosition(c.k, c.w, c.lineLength);
    const std::string which = "k " + std::to_string(c.k) + ", w " + std::to_string(c.w) +
                              ", line of " + std::to_string(c.lineLength);
    EXPECT_EQ(at.failure, c.failure) << which;
    EXPECT_EQ(at.end, c.end) << which;
    if (c.failure == kOverflow) continue;  // the positions after the failing one are not known
    EXPECT_EQ(at.takesDefault, c.takesDefault) << which;
    EXPECT_EQ(at.start, c.start) << which;
    EXPECT_EQ(at.length, c.length) << which;
  }
}

TEST(FieldPosition, ValueInTheLine) {
  const std::string line = "ABCDEFGHIJ";
  const std::string defaultText = "def";
  EXPECT_EQ(fieldPosition(1, 8, 10).valueIn(line, defaultText), "ABCDEFGH");
  EXPECT_EQ(fieldPosition(2, 8, 10).valueIn(line, defaultText), "IJ");
  EXPECT_EQ(fieldPosition(2, 7.5, 10).valueIn(line, defaultText), "IJ");  // round(2.5) bytes
  EXPECT_EQ(fieldPosition(3, 1.5, 10).valueIn(line, defaultText), "DE");
  EXPECT_EQ(fieldPosition(3, 8, 10).valueIn(line, defaultText), "def");
  EXPECT_EQ(fieldPosition(0, 8, 10).valueIn(line, defaultText), "def");
  EXPECT_EQ(fieldPosition(2, 0.5, 1).valueIn("A", defaultText), "");
}

// A field whose positions hold in a line of the most bytes is cut the same
// way from every line that reaches its end: what the record lines take from
// the positions worked out once.
TEST(FieldPosition, APlannedFieldIsCutAlikeFromEveryLineThatReachesItsEnd) {
  const Single widths[] = {0, 0.25f, 0.5f, 1, 1.5f, 2.5f, 7.5f, 8, 10.25f, -0.25f, -0.5f};
  for (const Single w : widths) {
    for (int k = -40; k <= 40; ++k) {
      const auto field = static_cast<Integer>(k);
      const FieldPosition longest = fieldPosition(field, w, 32767);
      if (longest.failure || longest.takesDefault) continue;
      for (int length = std::max<int>(longest.end, 0); length <= longest.end + 20; ++length) {
        const FieldPosition at = fieldPosition(field, w, static_cast<Integer>(length));
        ASSERT_FALSE(at.failure) << k << " " << w << " " << length;
        EXPECT_FALSE(at.takesDefault) << k << " " << w << " " << length;
        EXPECT_EQ(at.start, longest.start) << k << " " << w << " " << length;
        EXPECT_EQ(at.length, longest.length) << k << " " << w << " " << length;
      }
    }
  }
}

}  // namespace
}  // namespace tormex
