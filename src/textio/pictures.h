// Pictures: the formatting language through which every number and column
// of a record line is written.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// A picture planned for one item at a time, as each column of a record line
// is written. What the item meets is worked out once: the literal before
// the first field, the field, the literal after it, and for the common
// shapes of field how an item is written. A text in a text field, a number
// in a fixed-form field with at most four decimals that fits, and a number
// in an exponent-form field with a digit before the point are written in
// straight-line code; everything else takes the general route. Either way
// the bytes are those that formatWithPicture writes for the item alone.
struct PlannedPicture {
  enum class Shape : std::uint8_t { General, Text, Fixed, Exponent };
  Picture picture;  // the general route
  Shape shape = Shape::General;
  std::string before;  // the literal before the field
  std::string after;   // the literal after it (before the next field, or the tail)
  PictureField field;
  int width = 0;  // of the field when its item fits (0 for the whole-text field)
  // The literals with the field's width of fill (or spaces) between them:
  // a piece is its frame with the item written over the fill.
  std::string frame;
  // A frame of at most kShortFrame bytes, once more in a block of that size
  // (padded with zeros), which is copied whole.
  static constexpr std::size_t kShortFrame = 16;
  std::array<char, kShortFrame> shortFrame{};
  // Numbers: the sign of a number that is not negative.
  char plus = ' ';
  // Fixed form: 5^D and 10^D, and per sign (not negative, negative) the
  // first whole part that no longer fits (0: not even zero fits).
  std::uint32_t powerOf5 = 1;
  std::uint32_t powerOf10 = 1;
  std::uint64_t wholeLimit[2] = {0, 0};
  // Exponent form: the mantissa's integer digits and significant digits.
  int integerDigits = 0;
  int significant = 0;
};

PlannedPicture planPicture(std::string_view picture);

// Bytes written piece after piece, as the columns of a record line are:
// its storage grows only when a line is longer than every line before, and
// making room for a piece is a comparison.
class PieceBuffer {
 public:
  std::string_view view() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  // Room for n more bytes at the end; the caller writes every one of them.
  char* extend(std::size_t n) {
    if (bytes_.size() - size_ < n) grow(n);
    char* const at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  // The same where the caller may write over `writable` (at least n) bytes
  // from there; only the first n are kept.
  char* extend(std::size_t n, std::size_t writable) {
    if (bytes_.size() - size_ < writable) grow(writable);
    char* const at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
  }
  // An empty text for a piece that takes the general route, kept from piece
  // to piece so that it is allocated once.
  std::string& spare() {
    spare_.clear();
    return spare_;
  }

 private:
  void grow(std::size_t n);  // out of line: the usual piece has room

  std::string bytes_;
  std::size_t size_ = 0;
  std::string spare_;
};

// The bytes that writing one item through a planned picture produces,
// appended to out; the failure that stops the write, as formatWithPicture.
std::optional<FailureCode> formatWithPicture(PieceBuffer& out, const PlannedPicture& picture,
                                             Double value);
std::optional<FailureCode> formatWithPicture(PieceBuffer& out, const PlannedPicture& picture,
                                             std::string_view text);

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
