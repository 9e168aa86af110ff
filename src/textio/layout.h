// Layout of a numeric field: a rounded value's digits put in place with the
// sign, the yen sign, the fill or "%", the point, the exponent and a
// trailing sign; and how much of a text a text field shows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/digits.h"
#include "textio/picturelanguage.h"
#include "textio/text.h"

namespace tormex {

// The text of one number in its field; never longer than about 60 bytes,
// since a field has at most 24 positions.
struct NumberText {
  char bytes[128];
  int length = 0;
  void put(char c) { bytes[length++] = c; }
  void put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(bytes + length, s.data(), s.size());
    length += static_cast<int>(s.size());
  }
  // count is at most 24 (the positions of a field), and a fill comes first
  // or after one or two "%": a fixed-size store is cheaper than a call.
  void fill(int count, char c) {
    static_assert(sizeof bytes >= 2 + 32);
    std::memset(bytes + length, c, 32);
    length += count;
  }
  std::string_view view() const { return {bytes, static_cast<std::size_t>(length)}; }
};

// Writes the last `count` digits of x ending at end, two at a time;
// returns what is left of x, x / 10^count.
template <class Unsigned>
[[gnu::always_inline]] inline Unsigned lastDigitsBefore(char* end, Unsigned x, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (x % 100)], 2);
    x /= 100;
  }
  if (count == 1) {
    end[-1] = static_cast<char>('0' + x % 10);
    x /= 10;
  }
  return x;
}

// The `count` digits of x, below 10^count, leading zeros included, ending
// at end (a count known when compiling), three at a time: for a count of 3
// or more the byte before them is written too, and the caller writes over
// it.
template <int count, class Unsigned>
[[gnu::always_inline]] inline void allDigitsBefore(char* end, Unsigned x) {
  if constexpr (count >= 3) {
    std::memcpy(end - 4, &kDigitGroups[4 * (x % 1000)], 4);
    allDigitsBefore<count - 3>(end - 3, static_cast<Unsigned>(x / 1000));
  } else if constexpr (count == 2) {
    std::memcpy(end - 2, &kDigitPairs[2 * x], 2);
  } else if constexpr (count == 1) {
    end[-1] = static_cast<char>('0' + x);
  }
}

// Writes the last `count` digits of x ending at end, in 32 bits when x
// fits, which is cheaper.
[[gnu::always_inline]] inline void writeDigitsBefore(char* end, std::uint64_t x, int count) {
  if (x <= UINT32_MAX) {
    lastDigitsBefore(end, static_cast<std::uint32_t>(x), count);
  } else {
    lastDigitsBefore(end, x, count);
  }
}

// Writes the digits of x ending at end, two at a time (zero as one digit);
// returns where they start.
template <class Unsigned>
[[gnu::always_inline]] inline char* digitsBefore(char* end, Unsigned x) {
  while (x >= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (x % 100)], 2);
    x /= 100;
  }
  if (x >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * x], 2);
  } else {
    *--end = static_cast<char>('0' + x);
  }
  return end;
}

// The same with a "," between groups of three.
template <class Unsigned>
[[gnu::always_inline]] inline char* groupedDigitsBefore(char* end, Unsigned x) {
  while (x >= 1000) {
    end -= 4;
    std::memcpy(end, &kDigitGroups[4 * (x % 1000)], 4);
    x /= 1000;
  }
  return digitsBefore(end, x);
}

// Either of them, in 32 bits when x fits, which is cheaper.
[[gnu::always_inline]] inline char* digitsBefore(char* end, std::uint64_t x, bool thousands) {
  if (x <= UINT32_MAX) {
    const auto narrow = static_cast<std::uint32_t>(x);
    return thousands ? groupedDigitsBefore(end, narrow) : digitsBefore(end, narrow);
  }
  return thousands ? groupedDigitsBefore(end, x) : digitsBefore(end, x);
}

// A rounded value given as its digit string: 0.d1...dn * 10^pointExp.
struct DigitString {
  const Digits& r;
  int pointExp;
};

// The k integer digits of a rounded value, with a "," between groups of
// three when asked, and its first `count` decimals.
void writeIntegerDigits(NumberText& out, const DigitString& value, int k, bool thousands);
void writeDecimals(NumberText& out, const DigitString& value, int count);

inline void writeIntegerDigits(NumberText& out, const WholeAndFraction& value, int k,
                               bool thousands) {
  char* const p = out.bytes + out.length;
  if (!thousands || k <= 3) {
    writeDigitsBefore(p + k, value.whole, k);
    out.length += k;
    return;
  }
  const int commas = (k - 1) / 3;
  groupedDigitsBefore(p + k + commas, value.whole);
  out.length += k + commas;
}
inline void writeDecimals(NumberText& out, const WholeAndFraction& value, int count) {
  writeDigitsBefore(out.bytes + out.length + count, value.fraction, count);
  out.length += count;
}

// Lays out a rounded value with k integer digits: sign and yen, fill or "%"
// when the number is up to 4 positions wider than the field, the decimals,
// then `exponent` and a trailing sign. Returns false, writing nothing, when
// the number is more than 4 positions wider than the field.
template <class Value>
bool layOut(NumberText& out, const PictureField& f, const Value& value, int k, bool thousands,
            char sign, std::string_view exponent) {
  const bool signInFront = f.trailingSign == 0 && sign != ' ';
  const int commas = thousands && k > 0 ? (k - 1) / 3 : 0;
  const int needed = k + commas + (signInFront ? 1 : 0) + (f.yen ? 1 : 0);
  const int positions = f.integerPositions;
  if (needed > positions + 4) return false;
  int fill = 0;
  bool reservedZero = false;
  if (needed > positions) {
    out.put('%');
  } else {
    fill = positions - needed;
    if (k == 0 && fill >= 1) {
      reservedZero = true;
      --fill;
    }
  }
  out.fill(fill, f.asteriskFill ? '*' : ' ');
  if (signInFront) out.put(sign);
  if (f.yen) out.put(kYen);
  writeIntegerDigits(out, value, k, thousands);
  if (reservedZero) out.put('0');
  if (f.hasPoint) {
    out.put('.');
    writeDecimals(out, value, f.decimals);
  }
  out.put(exponent);
  if (f.trailingSign != 0) out.put(sign);
  return true;
}

// The letter, the exponent's sign and two or three digits, ending at end;
// with two (and in the exponent form of a fixed-form field that overflows),
// a magnitude of 100 or more shows "%" for its tens. Returns where they
// start: 4 bytes before end, 5 with three digits.
template <int digits>
[[gnu::always_inline]] inline char* exponentBefore(char* end, char letter, int power) {
  const unsigned magnitude = static_cast<unsigned>(power < 0 ? -power : power);
  if constexpr (digits == 3) {
    // A Double's exponent is below 400: a group, whose comma the sign
    // writes over.
    end -= 3;
    std::memcpy(end - 1, &kDigitGroups[4 * magnitude], 4);
  } else {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (magnitude % 100)], 2);
    if (magnitude >= 100) *end = '%';
  }
  *--end = power < 0 ? '-' : '+';
  *--end = letter;
  return end;
}
[[gnu::always_inline]] inline char* exponentBefore(char* end, const PictureField& f, char letter,
                                                   int power) {
  return f.exponentDigits == 3 ? exponentBefore<3>(end, letter, power)
                               : exponentBefore<2>(end, letter, power);
}

struct ExponentText {
  char bytes[5];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

inline ExponentText exponentText(const PictureField& f, char letter, int power) {
  ExponentText e;
  e.length = f.exponentDigits == 3 ? 5 : 4;
  exponentBefore(e.bytes + e.length, f, letter, power);
  return e;
}

// How many bytes of text a text field of `width` bytes shows: all of them
// when they fit; else `width`, or one less when byte `width` is the second
// byte of a double-byte character (a space then takes its place).
inline std::size_t shownBytes(std::string_view text, std::size_t width) {
  if (text.size() <= width) return text.size();
  // Find where the character holding byte `width` starts.
  std::size_t i = 0;
  const auto isLead = [](char c) { return isLeadByte(static_cast<unsigned char>(c)); };
  while (i < width - 1) i += isLead(text[i]) ? 2 : 1;
  return i == width - 1 && isLead(text[i]) ? width - 1 : width;
}

}  // namespace tormex
