// Reading a number from a text of 8 to 16 bytes, a numeric field's width,
// eight bytes at a time; numbers.h includes it, for readNumber inline.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "textio/numbers.h"
#include "textio/powers.h"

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
// Up to this power of ten m x 10^k, m of at most nine digits, is below 2^63.
inline constexpr int kQuickPower = 9;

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

// The last k bytes of a word, for k from 0 to 8.
inline constexpr std::array<std::uint64_t, 9> kLastBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t k = 1; k < masks.size(); ++k) masks[k] = masks[k - 1] >> 8 | 0xFF00000000000000u;
  return masks;
}();

// Bit 7 of every byte that is not a space.
constexpr std::uint64_t notSpaces(std::uint64_t word) {
  const std::uint64_t x = word ^ kSpaces;
  return (((x & ~kBit7) + ~kBit7) | x) & kBit7;
}

// Times digits that end at byte 7, each pair of digits in the top byte of
// the pair.
inline constexpr std::uint64_t kPairing = 10 * 256 + 1;

// What the digits of a word tell about the number in it. The bytes that
// are no digits, as a mask of eight bits, pick one of 256 shapes: blanks,
// then digits, a point and digits, an exponent (a letter, a sign and one or
// two digits), then blanks. The byte before the first digit may be a sign.
// Eight blanks are a shape too. A word of any other shape, or whose bytes
// are not those of its shape, is read bytewise.
struct WordShape {
  std::uint64_t expected;        // the bytes that are no digits, as they must be (no sign)
  std::uint64_t checked;         // the bytes that `expected` holds
  std::uint64_t minus;           // (word ^ expected) & checked for a minus sign, else 0
  std::uint64_t plus;            // the same for a plus sign
  std::uint64_t lowDigits;       // those after the point, or all without one
  std::uint64_t highDigits;      // those before the point, which move up one byte
  std::uint64_t pairing;         // kPairing times 2^k, k bits bringing the digits to end at byte 7
  std::uint16_t exponentDigits;  // the exponent's digits brought down by exponentAt
  std::uint8_t decimals;         // kOtherDecimals when there is an exponent
  std::uint8_t letterAt;        // bits to shift the word by to bring down the exponent letter, or 0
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
      // Blanks after a sign are no number: no word of this shape has the
      // bytes of this mask.
      shape.minus = ('0' ^ ' ') * kEachByte;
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
    const std::uint64_t beforePoint = point < 0 ? 0 : kFirstBytes[static_cast<std::size_t>(point)];
    shape.lowDigits = digits & ~beforePoint;
    shape.highDigits = digits & beforePoint;
    shape.pairing = kPairing << (8 * (8 - digitsEnd));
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
      shape.exponentDigits = static_cast<std::uint16_t>(exponent >> shape.exponentAt);
    }
  }
  return shapes;
}();

// 10^k for k from 0 to 4.
inline constexpr std::array<double, kQuickDecimals + 1> kQuickPowersOf10 = {1, 10, 100, 1000,
                                                                            10000};

// The number of up to eight digits (byte values 0 to 9) that end at byte 7,
// bytes before them 0, from their product with kPairing (which forms the
// pairs): then fours, then all eight.
constexpr std::uint64_t fromPairs(std::uint64_t product) {
  const std::uint64_t pairs = product >> 8;
  const std::uint64_t fours = ((pairs & 0x00FF00FF00FF00FFu) * (100 * 65536 + 1)) >> 16;
  return ((fours & 0x0000FFFF0000FFFFu) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// Where the shape of a word is in kWordShapes, in bytes, from its bytes
// (word) and its bytes less '0' each (values): a byte is a digit when it is
// below 10. A byte from 0x80 on is none, and it may turn the byte after it
// from a 9 into none as well; so a word has its shape's digits where the
// shape has them, and every other byte of it is compared as the shape says.
[[gnu::always_inline]] inline std::size_t shapeOffset(std::uint64_t word, std::uint64_t values) {
  static_assert(sizeof(WordShape) == 64);
  const std::uint64_t others = ((values + (0x76 * kEachByte)) | word) & kBit7;
  // The eight bits gathered in the top byte, times 64.
  return static_cast<std::size_t>((others * 0x0002040810204081u) >> 50) & 0x3FC0;
}

// The shape at that offset.
[[gnu::always_inline]] inline const WordShape& shapeAt(std::size_t offset) {
  const auto* table = reinterpret_cast<const unsigned char*>(kWordShapes.data());
  return *std::launder(reinterpret_cast<const WordShape*>(table + offset));
}

// The number of the digits of a word before its exponent: the point taken
// out, the digits brought to byte 7 and their pairs formed in one product.
[[gnu::always_inline]] inline std::uint64_t wordDigits(std::uint64_t values,
                                                       const WordShape& shape) {
  return fromPairs(((values & shape.lowDigits) | ((values & shape.highDigits) << 8)) *
                   shape.pairing);
}

// Adds the exponent of a word whose shape has one to power; false when its
// letter or sign is none.
[[gnu::always_inline]] inline bool addExponent(std::uint64_t word, std::uint64_t values,
                                               const WordShape& shape, int& power) {
  if (shape.letterAt == 0) return true;
  const auto letter = static_cast<unsigned char>((word >> shape.letterAt) | 0x20);
  if (letter != 'e' && letter != 'd') return false;
  bool negative = false;
  if (shape.exponentSignAt != 0) {
    const auto sign = static_cast<unsigned char>(word >> shape.exponentSignAt);
    if (sign != '-' && sign != '+') return false;
    negative = sign == '-';
  }
  const std::uint64_t digits = (values >> shape.exponentAt) & shape.exponentDigits;
  const auto exponent = static_cast<int>((digits & 0xFF) * 10 + (digits >> 8));
  power += negative ? -exponent : exponent;
  return true;
}

// The number of nine bytes from `first` on, a digit and a word, blanks
// after them; the rest bytewise.
NumberRead readNineBytes(std::string_view looked, std::size_t first, CallSite site);

// The number in a word of a text of 8 to 16 bytes after `before`, a sign
// or a digit; the bytes before it are blanks, those after it blanks.
NumberRead readAfterByte(std::string_view looked, std::uint64_t word, unsigned char before,
                         CallSite site);

// The number in a word whose bytes are not those of its shape: digits, an
// exponent letter, maybe a sign, and no digits (an exponent of 0); the rest
// bytewise. `signBefore` is a sign before the word, or a blank.
NumberRead readEmptyExponent(std::string_view looked, std::uint64_t word, unsigned char signBefore,
                             CallSite site);

// The number in a word of a text of 8 to 16 bytes. The bytes before the
// word are blanks, and those after it blanks.
[[gnu::always_inline]] inline NumberRead readWord(std::string_view looked, std::uint64_t word,
                                                  CallSite site) {
  const std::uint64_t values = word ^ ('0' * kEachByte);
  const WordShape& shape = shapeAt(shapeOffset(word, values));
  const std::uint64_t mismatch = (word ^ shape.expected) & shape.checked;
  std::uint64_t negative = 0;  // all ones for a minus
  if (mismatch != 0) {
    if (mismatch == shape.minus) {
      negative = ~std::uint64_t{0};
    } else if (mismatch != shape.plus) {
      return readEmptyExponent(looked, word, ' ', site);
    }
  }
  const std::uint64_t m = wordDigits(values, shape);
  // m with its sign, as a whole number: 0 has none.
  const auto signedM = static_cast<std::int64_t>((m ^ negative) - negative);
  if (shape.decimals != kOtherDecimals) [[likely]] {
    return {static_cast<double>(signedM) / kQuickPowersOf10[shape.decimals], true};
  }
  int power = -shape.fractionDigits;
  if (!addExponent(word, values, shape, power)) return readBytewise(looked, site);
  if (power <= 0 && power >= -kQuickDecimals) {
    return {static_cast<double>(signedM) / kQuickPowersOf10[static_cast<std::size_t>(-power)],
            true};
  }
  if (power > 0 && power <= kQuickPower) {
    // m x 10^power is below 2^63: exact, and rounded once.
    return {static_cast<double>(
                signedM * static_cast<std::int64_t>(kPowersOf10[static_cast<std::size_t>(power)])),
            true};
  }
  return {usualDecimalValue(negative != 0, m, power, site), true};
}

// The text of 8 to 16 bytes: blanks, a sign or a digit, at most eight
// digits with one point among or after them, an exponent, blanks, all but
// the blanks within eight bytes (or a sign or a digit and eight bytes); the
// rest bytewise. The number is within the last eight bytes most of the
// time, blanks or blanks and one byte before them.
[[gnu::always_inline]] inline NumberRead readField(std::string_view looked, CallSite site) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  const std::size_t size = looked.size();
  const std::uint64_t head = loadWord(bytes);
  const std::uint64_t tail = loadWord(bytes + size - 8);
  const std::uint64_t headOthers = head ^ kSpaces;
  const std::uint64_t beforeTail = kFirstBytes[size - 8];
  std::uint64_t word = tail;
  if ((headOthers & beforeTail) == 0) {
    // Blanks before the last eight bytes.
  } else if (((tail ^ kSpaces) & kLastBytes[size - 8]) == 0) {
    word = head;  // blanks after the first eight
  } else {
    // Blanks and a sign or a digit before the last eight.
    const unsigned char last = bytes[size - 9];
    if ((headOthers & (beforeTail >> 8)) == 0 &&
        (last - unsigned{'0'} < 10 || last == '-' || last == '+')) {
      return readAfterByte(looked, tail, last, site);
    }
    // Or elsewhere: the word starts at its first byte, or after its sign,
    // and what follows the word must be blanks.
    auto first = static_cast<std::size_t>(std::countr_zero(notSpaces(head)) / 8);
    const unsigned char sign = bytes[first];
    const bool signBefore = sign == '-' || sign == '+';
    first += signBefore ? 1 : 0;
    const std::size_t after = size - 8 - first;
    if (((tail ^ kSpaces) & kLastBytes[after]) != 0) {
      if (signBefore) return readBytewise(looked, site);
      return readNineBytes(looked, first, site);
    }
    word = loadWord(bytes + first);
    if (signBefore) return readAfterByte(looked, word, sign, site);
  }
  return readWord(looked, word, site);
}

}  // namespace numberwords

[[gnu::always_inline]] inline NumberRead readNumber(std::string_view text, CallSite site) {
  if (text.size() - 8 <= 8) return numberwords::readField(text, site);
  return numberwords::readOtherNumber(text, site);
}

}  // namespace tormex
