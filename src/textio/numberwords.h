// Reading a number from a text of 8 to 16 bytes, a numeric field's width,
// eight bytes at a time; numbers.h includes it, for readNumber inline.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/numbers.h"

namespace tormex {
namespace numberwords {

// The rule on the texts that readField does not read.
NumberRead readBytewise(std::string_view looked, CallSite site);
// readNumber on a text of other than 8 to 16 bytes.
NumberRead readOtherNumber(std::string_view text, CallSite site);
// m x 10^power as a Double, with its sign; "Overflow" beyond the Doubles.
Double usualDecimalValue(bool negative, std::uint64_t m, int power, CallSite site);

// Up to this many decimals m / 10^k is one division of Doubles.
inline constexpr int kQuickDecimals = 4;

// Byte i of a word is the i-th byte of the text (the word is read as
// little-endian on every machine), and a mask marks a byte by its bit 7.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kBit7 = 0x80 * kEachByte;
inline constexpr std::uint64_t kSpaces = ' ' * kEachByte;

inline std::uint64_t loadWord(const unsigned char* at) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
  } else {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | at[i];
    return word;
  }
}

// The first k bytes of a word, for k from 0 to 8.
inline constexpr std::array<std::uint64_t, 9> kFirstBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t k = 1; k < masks.size(); ++k) masks[k] = masks[k - 1] << 8 | 0xFF;
  return masks;
}();

// Bit 7 of every byte that is not a space.
constexpr std::uint64_t notSpaces(std::uint64_t word) {
  const std::uint64_t x = word ^ kSpaces;
  return (((x & ~kBit7) + ~kBit7) | x) & kBit7;
}

// What the digits of a word tell about the number in it. The bytes that
// are no digits, as a mask of eight bits, pick one of 256 shapes: blanks,
// then digits, a point and digits, an exponent (a letter, a sign and one or
// two digits), then blanks. The byte before the first digit may be a sign.
// Eight blanks are a shape too. A word of any other shape, or whose bytes
// are not those of its shape, is read bytewise.
struct WordShape {
  std::uint64_t expected;       // the bytes that are no digits, as they must be (no sign)
  std::uint64_t checked;        // the bytes that `expected` holds
  std::uint64_t minus;          // (word ^ expected) & checked for a minus sign, else 0
  std::uint64_t plus;           // the same for a plus sign
  std::uint64_t digits;         // the digits before the exponent
  std::uint64_t beforePoint;    // the bytes up to the point, which move up one
  std::uint64_t exponent;       // the exponent's digits
  std::uint8_t alignment;       // bits to shift the digits by to end at byte 7
  std::uint8_t decimals;        // kOtherDecimals when there is an exponent
  std::uint8_t letterAt;        // bits to shift the word by to bring down the exponent letter
  std::uint8_t exponentSignAt;  // the same for the exponent's sign, or 0 for none
  std::uint8_t exponentAt;      // bits to shift the exponent's digits by to end at byte 1
  std::uint8_t fractionDigits;  // the digits after the point
  std::uint8_t digitCount;      // the digits before the exponent
};
// More decimals than a quotient of Doubles rounds as the whole rule does
// without a further test, or an exponent.
inline constexpr std::uint8_t kOtherDecimals = 0xFF;

inline constexpr std::array<WordShape, 256> kWordShapes = [] {
  std::array<WordShape, 256> shapes{};
  for (unsigned others = 0; others < 256; ++others) {
    WordShape& shape = shapes[others];
    shape.expected = ~std::uint64_t{0};  // no text is such
    shape.checked = ~std::uint64_t{0};
    const auto isDigit = [&](int i) { return i < 8 && ((others >> i) & 1) == 0; };
    const auto runEnd = [&](int i) {
      while (isDigit(i)) ++i;
      return i;
    };
    int first = 0;
    while (first < 8 && !isDigit(first)) ++first;
    if (first == 8) {
      shape.expected = kSpaces;
      shape.checked = ~std::uint64_t{0};
      shape.minus = ~std::uint64_t{0};  // blanks after a sign are no number
      continue;
    }
    const int end = runEnd(first);
    int point = -1;
    int digitsEnd = end;
    if (isDigit(end + 1)) {
      point = end;
      digitsEnd = runEnd(end + 1);
    }
    int letter = -1;
    int exponentSign = -1;
    int exponentEnd = -1;
    if (digitsEnd < 7) {
      const int exponentStart = isDigit(digitsEnd + 1) ? digitsEnd + 1 : digitsEnd + 2;
      if (isDigit(exponentStart)) {
        letter = digitsEnd;
        if (exponentStart == digitsEnd + 2) exponentSign = digitsEnd + 1;
        exponentEnd = runEnd(exponentStart);
        if (exponentEnd - exponentStart > 2) continue;
      }
    }
    bool digitsAfter = false;
    for (int i = std::max(digitsEnd, exponentEnd); i < 8; ++i) {
      digitsAfter = digitsAfter || isDigit(i);
    }
    if (digitsAfter) continue;
    std::uint64_t expected = 0;
    std::uint64_t checked = 0;
    std::uint64_t digits = 0;
    std::uint64_t exponent = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t byte = std::uint64_t{0xFF} << (8 * i);
      if (isDigit(i)) {
        (letter >= 0 && i > letter ? exponent : digits) |= byte;
      } else if (i != letter && i != exponentSign) {
        checked |= byte;
        expected |= std::uint64_t{static_cast<unsigned char>(i == point ? '.' : ' ')} << (8 * i);
      }
    }
    const int fractionDigits = point < 0 ? 0 : digitsEnd - point - 1;
    shape.expected = expected;
    shape.checked = checked;
    shape.digits = digits;
    shape.beforePoint = point < 0 ? 0 : kFirstBytes[static_cast<std::size_t>(point + 1)];
    shape.exponent = exponent;
    shape.alignment = static_cast<std::uint8_t>(8 * (8 - digitsEnd));
    shape.fractionDigits = static_cast<std::uint8_t>(fractionDigits);
    shape.digitCount = static_cast<std::uint8_t>(std::popcount(digits) / 8);
    shape.decimals = letter < 0 && fractionDigits <= kQuickDecimals
                         ? static_cast<std::uint8_t>(fractionDigits)
                         : kOtherDecimals;
    if (first > 0) {
      shape.minus = std::uint64_t{'-' ^ ' '} << (8 * (first - 1));
      shape.plus = std::uint64_t{'+' ^ ' '} << (8 * (first - 1));
    }
    if (letter >= 0) {
      shape.letterAt = static_cast<std::uint8_t>(8 * letter);
      shape.exponentSignAt = static_cast<std::uint8_t>(exponentSign < 0 ? 0 : 8 * exponentSign);
      shape.exponentAt = static_cast<std::uint8_t>(8 * (exponentEnd - 2));
    }
  }
  return shapes;
}();

// 10^k for k from 0 to 4, then their negatives.
inline constexpr std::size_t kNegative = kQuickDecimals + 1;
inline constexpr std::array<double, 2 * kNegative> kSignedPowersOf10 = {
    1, 10, 100, 1000, 10000, -1, -10, -100, -1000, -10000};

// The number of up to eight digits (byte values 0 to 9) that end at byte 7,
// bytes before them 0: pairs, then fours, then all eight.
constexpr std::uint64_t eightDigits(std::uint64_t digits) {
  digits = (digits * (10 * 256 + 1)) >> 8;
  digits = ((digits & 0x00FF00FF00FF00FFu) * (100 * 65536 + 1)) >> 16;
  return ((digits & 0x0000FFFF0000FFFFu) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// The shape of an ASCII word, from its bytes less '0' each (values): a
// byte is a digit when it is below 10.
[[gnu::always_inline]] inline std::size_t shapeOf(std::uint64_t values) {
  const std::uint64_t others = (values + (0x76 * kEachByte)) & kBit7;
  return static_cast<std::size_t>((others * 0x0002040810204081u) >> 56);
}

// Adds the exponent of a word whose shape has one to power; false when its
// letter or sign is none.
[[gnu::always_inline]] inline bool addExponent(std::uint64_t word, std::uint64_t values,
                                               const WordShape& shape, int& power) {
  if (shape.exponent == 0) return true;
  const auto letter = static_cast<unsigned char>((word >> shape.letterAt) | 0x20);
  if (letter != 'e' && letter != 'd') return false;
  bool negative = false;
  if (shape.exponentSignAt != 0) {
    const auto sign = static_cast<unsigned char>(word >> shape.exponentSignAt);
    if (sign != '-' && sign != '+') return false;
    negative = sign == '-';
  }
  const std::uint64_t digits = (values & shape.exponent) >> shape.exponentAt;
  const auto exponent = static_cast<int>((digits & 0xFF) * 10 + (digits >> 8));
  power += negative ? -exponent : exponent;
  return true;
}

// The number of nine bytes from `first` on, a digit and a word, blanks
// after them; the rest bytewise.
NumberRead readNineBytes(std::string_view looked, std::size_t first, CallSite site);

// The number in a word whose bytes are not those of its shape: digits, an
// exponent letter, maybe a sign, and no digits (an exponent of 0); the rest
// bytewise. `signBefore` as for readWord, or a blank.
NumberRead readEmptyExponent(std::string_view looked, std::uint64_t word, unsigned char signBefore,
                             CallSite site);

// The number in a word of a text of 8 to 16 bytes. The bytes before the
// word are blanks, or blanks and a sign (`signBefore`), and those after it
// blanks.
template <bool kSignBefore>
[[gnu::always_inline]] inline NumberRead readWord(std::string_view looked, std::uint64_t word,
                                                  unsigned char signBefore, CallSite site) {
  if ((word & kBit7) != 0) return readBytewise(looked, site);
  const std::uint64_t values = word ^ ('0' * kEachByte);
  const WordShape& shape = kWordShapes[shapeOf(values)];
  const std::uint64_t mismatch = (word ^ shape.expected) & shape.checked;
  std::size_t sign = 0;
  if constexpr (kSignBefore) {
    // A sign before the word goes only with a digit or point at its start.
    if (mismatch != 0 || shape.minus != 0) return readEmptyExponent(looked, word, signBefore, site);
    if (signBefore == '-') sign = kNegative;
  } else if (mismatch != 0) {
    if (mismatch == shape.minus) {
      sign = kNegative;
    } else if (mismatch != shape.plus) {
      return readEmptyExponent(looked, word, signBefore, site);
    }
  }
  const std::uint64_t digits = values & shape.digits;
  const std::uint64_t moved = (digits & ~shape.beforePoint) | ((digits << 8) & shape.beforePoint);
  const std::uint64_t m = eightDigits(moved << shape.alignment);
  if (shape.decimals != kOtherDecimals) [[likely]] {
    // The quotient is m / 10^k with its sign; adding 0 makes -0 a 0.
    return {static_cast<double>(m) / kSignedPowersOf10[sign + shape.decimals] + 0.0, true};
  }
  int power = -shape.fractionDigits;
  if (!addExponent(word, values, shape, power)) return readBytewise(looked, site);
  if (power <= 0 && power >= -kQuickDecimals) {
    return {
        static_cast<double>(m) / kSignedPowersOf10[sign + static_cast<std::size_t>(-power)] + 0.0,
        true};
  }
  return {usualDecimalValue(sign != 0, m, power, site), true};
}

// The text of 8 to 16 bytes: blanks, a sign, at most eight digits with one
// point among or after them, an exponent, blanks, all but the blanks within
// eight bytes (or a sign or a digit and eight bytes); the rest bytewise.
// The number is within the last eight bytes, blanks before them, most of
// the time.
[[gnu::always_inline]] inline NumberRead readField(std::string_view looked, CallSite site) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  const std::size_t size = looked.size();
  const std::uint64_t head = loadWord(bytes);
  const std::uint64_t tail = loadWord(bytes + size - 8);
  if (((head ^ kSpaces) & kFirstBytes[size - 8]) == 0)
    return readWord<false>(looked, tail, ' ', site);
  // Or within the first eight, blanks after them.
  if (((tail ^ kSpaces) & ~kFirstBytes[16 - size]) == 0) {
    return readWord<false>(looked, head, ' ', site);
  }
  // Or elsewhere: the word starts at its first byte, or after its sign, and
  // what follows the word must be blanks.
  auto first = static_cast<std::size_t>(std::countr_zero(notSpaces(head)) / 8);
  const unsigned char sign = bytes[first];
  const bool signBefore = sign == '-' || sign == '+';
  first += signBefore ? 1 : 0;
  const std::size_t after = size - 8 - first;
  if (((tail ^ kSpaces) & ~kFirstBytes[8 - after]) != 0) {
    if (signBefore) return readBytewise(looked, site);
    return readNineBytes(looked, first, site);
  }
  const std::uint64_t word = loadWord(bytes + first);
  if (signBefore) return readWord<true>(looked, word, sign, site);
  return readWord<false>(looked, word, ' ', site);
}

}  // namespace numberwords

[[gnu::always_inline]] inline NumberRead readNumber(std::string_view text, CallSite site) {
  if (text.size() - 8 <= 8) return numberwords::readField(text, site);
  return numberwords::readOtherNumber(text, site);
}

}  // namespace tormex
