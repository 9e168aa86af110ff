// Pictures: the formatting language through which every number and column
// of a record line is written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textio/channels.h"
#include "textio/numbers.h"
#include "textio/termination.h"

namespace tormex {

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

using PictureItem = std::variant<Integer, Single, Double, std::string_view>;

// The bytes that writing items through picture produces, appended to out.
// Returns the failure that stops the write, if any; out then holds exactly
// the bytes written before it. Allocates only when out must grow.
std::optional<FailureCode> formatWithPicture(std::string& out, const Picture& picture,
                                             std::span<const PictureItem> items);

namespace detail {
// The same by the general route alone, without the shortcut for numbers
// that fit their fields: for the tests, which compare the two.
std::optional<FailureCode> formatWithPictureGenerally(std::string& out, const Picture& picture,
                                                      std::span<const PictureItem> items);

// The number of bytes a field takes when its item fits: for a numeric field
// the positions, the point and decimals, the carets and a trailing sign; for
// a text field its width (0 for the whole-text field, whose width varies).
// For the tests and the fuzz target, which hold every write to it.
int pictureFieldWidth(const PictureField& field);
}  // namespace detail

// Writes items through picture to a channel or the console, then raises the
// failure that stopped the write, if any, once the bytes before it are out.
void writeWithPicture(Destination to, const Picture& picture, std::span<const PictureItem> items,
                      CallSite site = CallSite::current());
void writeWithPicture(Destination to, const Picture& picture, const PictureItem& item,
                      CallSite site = CallSite::current());

}  // namespace tormex
