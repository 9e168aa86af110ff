// The picture language: a picture parsed into literal runs and fields, and
// planned for the one item at a time that each column of a record line
// writes through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/digits.h"

namespace tormex {

inline constexpr char kYen = '\x5C';  // the yen sign in single-byte Japanese text
inline constexpr int kMaxNumericPositions = 24;

// One field of a picture.
struct PictureField {
  enum class Kind : std::uint8_t { Numeric, Text };
  Kind kind = Kind::Numeric;
  // Numeric fields.
  int integerPositions = 0;  // P, a leading "+" included
  bool hasPoint = false;
  int decimals = 0;  // D
  bool leadingPlus = false;
  char trailingSign = 0;  // 0, '-' or '+'
  bool thousands = false;
  bool asteriskFill = false;
  bool yen = false;
  int exponentDigits = 0;  // 0, 2 or 3
  // Text fields: 1 for "!", the width for "&  &", 0 for "@" (the whole text).
  int textWidth = 0;
};

// A picture parsed once: literal runs and fields in order. A picture is
// parsed without failing; its faults are raised when it is written, in the
// order the write meets them.
struct Picture {
  struct Segment {
    std::string literal;  // written before the field
    PictureField field;
  };
  std::vector<Segment> segments;  // every field with the literal before it
  std::string tail;               // literal text after the last field
  // What a write meets: an empty picture; no field; a trailing lone lead
  // byte (left out of tail); a numeric field over 24 positions (the first
  // such segment).
  bool empty = false;
  bool endsInLeadByte = false;
  int tooLongSegment = -1;
};

Picture parsePicture(std::string_view picture);

// The sign a numeric field shows: "-" for a negative number, else "+" when
// the field asks for one, else a space (which a sign in front leaves out).
constexpr char signOf(const PictureField& f, bool negative) {
  return negative ? '-' : (f.leadingPlus || f.trailingSign == '+') ? '+' : ' ';
}

// The exponent form's mantissa: I integer digits (a position stays free for
// a sign in front and for the yen sign) and M = I + D significant digits,
// at least one. `fits`: I >= 1, so that every mantissa fits the field.
struct Mantissa {
  int integerDigits;
  int significant;
  bool fits;
};

constexpr Mantissa mantissaOf(const PictureField& f) {
  const int positionsLeft = f.integerPositions - (f.yen ? 1 : 0) - (f.trailingSign != 0 ? 0 : 1);
  const int integerDigits = positionsLeft > 0 ? positionsLeft : 0;
  const int significant = integerDigits + f.decimals;
  if (significant <= 0) return {1, 1, false};
  return {integerDigits, significant, positionsLeft >= 1};
}

// A picture planned for one item at a time, as each column of a record line
// is written. What the item meets is worked out once: the literal before
// the first field, the field, the literal after it, and for the common
// shapes of field how an item is written. A text in a text field, a number
// in a fixed-form field with at most nine decimals that fits, and a number
// in an exponent-form field with a digit before the point and at most 15
// significant digits are written in straight-line code; everything else takes the general route.
// Either way the bytes are those that formatWithPicture writes for the item alone.
struct PlannedPicture {
  enum class Shape : std::uint8_t { General, Text, Fixed, Exponent };
  Picture picture;  // the general route
  Shape shape = Shape::General;
  std::string before;  // the literal before the field
  std::string after;   // the literal after it (before the next field, or the tail)
  PictureField field;
  int width = 0;  // of the field when its item fits (0 for the whole-text field)
  // The literals with the field's width of fill (or spaces) between them,
  // and in a trailing sign's place the sign of a number that is not
  // negative: a piece is its frame with the item written over the fill.
  std::string frame;
  // A frame of at most kShortFrame bytes, once more in a block of that size
  // (padded with zeros), which is copied whole.
  static constexpr std::size_t kShortFrame = 16;
  std::array<char, kShortFrame> shortFrame{};
  // A text shorter than this takes the leaf route: kShortFrame + 1 for a
  // text field with a short frame, else 0. For the whole-text field the
  // literal after it in a block of its own.
  std::uint32_t shortTextBound = 0;
  std::array<char, kShortFrame> shortAfter{};
  // The frame's length, and where in it the field ends.
  std::uint32_t frameLength = 0;
  std::uint32_t fieldEnd = 0;
  // Numbers: the sign of a number that is not negative, and which of the
  // writers specialised on the field's shape writes it (see
  // kNumberWriters).
  char plus = ' ';
  std::uint8_t writer = 0;
  // Where a number's digits (or its exponent) end in the frame: before a
  // trailing sign. Per sign (not negative, negative) the sign written in
  // front of the digits (0 for none), and whether a negative number's "-"
  // goes after them.
  std::uint32_t digitsEnd = 0;
  char frontSign[2] = {0, 0};
  bool minusAfter = false;
  // Fixed form: 10^D, and per sign (not negative, negative) the first
  // number of units of 10^-D whose whole part no longer fits (0: not even
  // zero fits), or 10^15 units when that is less, and whether a whole part
  // of zero shows its "0".
  std::uint32_t powerOf10 = 1;
  std::uint64_t unitsLimit[2] = {0, 0};
  bool zeroShown[2] = {false, false};
  // Exponent form: the mantissa's integer digits, and the rounding of the
  // 16 cut digits to its significant digits.
  int integerDigits = 0;
  SignificantRounding rounding;
};

// Fixed form up to nine decimals (5^D and 10^D fit 32 bits), in 64-bit
// arithmetic up to four.
inline constexpr int kPlannedDecimals = 9;
inline constexpr int kPlannedDecimalsIn64Bits = 4;
// From 10^15 units of the last decimal on, the 16 cut digits of a number
// end before its last decimal: the general route decides.
inline constexpr std::uint64_t kUnitsBeyondCutDigits = 1'000'000'000'000'000ULL;

// The writers a plan picks from: 0 for none (the general route), then the
// fixed form's and the exponent form's, by the field's decimals D after a
// point (D + 1 for 0 to 9, 0 without a point): fixed form 2 (D + 1), one
// more with thousands commas; exponent form 2 (D + 1) and one more with
// three exponent digits, D + 1 = 11 for more decimals. A plan whose frame
// is longer than kShortFrame takes the writer kNumberWriters places on.
inline constexpr int kFixedWriterCount = 2 * (kPlannedDecimals + 2);
inline constexpr int kExponentWriterCount = 2 * (kPlannedDecimals + 3);
inline constexpr int kFirstFixedWriter = 1;
inline constexpr int kFirstExponentWriter = kFirstFixedWriter + kFixedWriterCount;
inline constexpr int kNumberWriters = kFirstExponentWriter + kExponentWriterCount;

PlannedPicture planPicture(std::string_view picture);

namespace detail {
// The number of bytes a field takes when its item fits: for a numeric field
// the positions, the point and decimals, the carets and a trailing sign; for
// a text field its width (0 for the whole-text field, whose width varies).
// For the tests and the fuzz target, which hold every write to it.
int pictureFieldWidth(const PictureField& field);
}  // namespace detail

}  // namespace tormex
