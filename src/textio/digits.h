// Digit generation and rounding for the pictures: the decimal digits of a
// number's exact value, cut (not rounded) after the sixteenth, and their
// rounding half up at a position. Two forms of the same digits: a digit
// string for every value, and for the usual magnitudes one whole number t
// of sixteen digits, which rounds by a division.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/powers.h"
#include "textio/wideint.h"

namespace tormex {

// A magnitude as 0.d1...dn times 10 to the power exp; n = 0 for zero. The
// digits are characters, d1 is not '0' and there are no trailing zeros.
struct Digits {
  std::array<char, 24> d{};
  int n = 0;
  int exp = 0;
};

// The digits of an integer's magnitude.
Digits digitsOfInteger(int value);

// The first 16 significant digits of a positive finite double's exact value,
// cut without rounding.
Digits cutDigits(double a);

// Keeps the first `keep` digits, adding one unit to the last kept digit when
// the first dropped one is 5 or more. keep = 0 leaves one unit of the next
// higher position or zero; keep < 0 leaves zero.
void roundDigits(Digits& x, int keep);

// A positive finite double as m * 2^q, m a whole number below 2^53.
[[gnu::always_inline]] inline void decompose(double a, std::uint64_t& m, int& q) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52);
  m = bits & ((std::uint64_t{1} << 52) - 1);
  q = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
}

inline constexpr std::uint64_t k1e16 = 10'000'000'000'000'000ULL;

// The first 16 significant digits of a positive finite double's exact value
// as one integer: t = floor(a * 10^(16 - exp)), 10^15 <= t < 10^16, so that
// a = 0.d1...d16... * 10^exp. Exact with 128-bit arithmetic for magnitudes
// from about 10^-17 to 10^38; false outside.
bool cutToIntegerGenerally(double a, std::uint64_t& t, int& exp);

// The same inline for magnitudes from about 10^-11 to 10^15, where
// a * 10^(16 - exp) is m * 5^s / 2^n with 5^s in one word and 0 < n < 128:
// one product and one shift. False outside, for cutToIntegerGenerally.
[[gnu::always_inline]] inline bool cutToIntegerQuickly(double a, std::uint64_t& t, int& exp) {
  std::uint64_t m = 0;
  int q = 0;
  decompose(a, m, q);
  // As in cutToIntegerGenerally: the decimal exponent is the estimate or
  // one more.
  const int estimate = (((q + std::bit_width(m) - 1) * 78913) >> 18) + 1;
  const int scale = 16 - estimate;
  const int shift = -(q + scale);
  if (scale < 0 || scale > kPowersOf5InOneWord || shift <= 0 || shift >= 128) return false;
  t = multiplyShiftRight(m, kPowersOf5[static_cast<std::size_t>(scale)].low, shift).low;
  exp = estimate;
  if (t >= k1e16) {
    t /= 10;
    ++exp;
  }
  return true;
}

inline bool cutToInteger(double a, std::uint64_t& t, int& exp) {
  return cutToIntegerQuickly(a, t, exp) || cutToIntegerGenerally(a, t, exp);
}

// Division by 10^k of a number below 2^55 as a multiplication: with
// s = 55 + ceil(log2 10^k) and M = ceil(2^s / 10^k), floor(n * M / 2^s) is
// floor(n / 10^k) for every such n (the error n * (M * 10^k - 2^s) / 2^s
// stays below 1). A hardware division costs many times more.
struct Reciprocal {
  std::uint64_t multiplier;  // below 2^56
  int shift;
};
inline constexpr int kDividendBits = 55;

inline constexpr std::array<Reciprocal, 20> kReciprocalsOf10 = [] {
  std::array<Reciprocal, 20> table{};
  for (std::size_t k = 0; k < table.size(); ++k) {
    const std::uint64_t divisor = kPowersOf10[k];
    const int bits = std::bit_width(divisor - 1);  // 2^bits >= divisor
    const int shift = kDividendBits + bits;
    // 2^shift / 2^64 < divisor: the quotient fits 64 bits.
    const Uint128 dividend = add(shiftLeft(Uint128{0, 1}, shift), Uint128{0, divisor - 1});
    table[k] = {divide(dividend, divisor).quotient, shift};
  }
  return table;
}();

[[gnu::always_inline]] inline std::uint64_t divideByPowerOf10(std::uint64_t n, int k) {
  const Reciprocal& r = kReciprocalsOf10[static_cast<std::size_t>(k)];
  return shiftRight(multiply(n, r.multiplier), r.shift).low;
}

// The cut digits t (below 10^16) rounded half up to units of 10^drop,
// 0 <= drop: t / 10^drop, one more when the remainder is at least half of
// 10^drop. The same rounding as roundDigits.
[[gnu::always_inline]] inline std::uint64_t roundToUnits(std::uint64_t t, int drop) {
  if (drop > 16) return 0;  // below half a unit (t < 10^16)
  const std::uint64_t unit = kPowersOf10[static_cast<std::size_t>(drop)];
  const std::uint64_t q = divideByPowerOf10(t, drop);
  return 2 * (t - q * unit) >= unit ? q + 1 : q;
}

// The cut digits t of a value 0.t * 10^exp rounded to `significant` digits
// (1 to 16): q of that many digits, and the value's exponent, one more when
// rounding carried into a new digit ("99.6" to "100").
struct RoundedDigits {
  std::uint64_t q;
  int exp;
};
[[gnu::always_inline]] inline RoundedDigits roundToSignificant(std::uint64_t t, int exp,
                                                               int significant) {
  std::uint64_t q = roundToUnits(t, 16 - significant);
  if (q == kPowersOf10[static_cast<std::size_t>(significant)]) {
    q /= 10;
    ++exp;
  }
  return {q, exp};
}

// The same for 1 to 15 significant digits with the constants worked out
// once, as a plan does: q = floor((t + u / 2) / u) for u = 10^(16 - M),
// and 10^M. The division is the high word of a product and a shift: as
// for Reciprocal, any shift s from 55 + ceil(log2 u) to 63 + ceil(log2 u)
// gives the quotient of every dividend below 2^55 (t + u / 2 < 2^54) with
// a multiplier below 2^64, and u >= 10 lets s be 64 or more.
struct SignificantRounding {
  std::uint64_t multiplier = 0;
  int shift = 0;  // of the product's high word
  std::uint64_t half = 0;
  std::uint64_t limit = 1;
};
constexpr SignificantRounding significantRounding(int significant) {
  const std::uint64_t unit = kPowersOf10[static_cast<std::size_t>(16 - significant)];
  const int shift = std::max(64, kDividendBits + static_cast<int>(std::bit_width(unit - 1)));
  const Uint128 dividend = add(shiftLeft(Uint128{0, 1}, shift), Uint128{0, unit - 1});
  return {divide(dividend, unit).quotient, shift - 64, unit / 2,
          kPowersOf10[static_cast<std::size_t>(significant)]};
}
[[gnu::always_inline]] inline RoundedDigits roundToSignificant(std::uint64_t t, int exp,
                                                               const SignificantRounding& r) {
  std::uint64_t q = multiply(t + r.half, r.multiplier).high >> r.shift;
  if (q == r.limit) {
    q /= 10;
    ++exp;
  }
  return {q, exp};
}

// q units of 10^-D as its integer part and D decimals.
struct WholeAndFraction {
  std::uint64_t whole;
  std::uint64_t fraction;  // below 10^D
};
inline WholeAndFraction splitDecimals(std::uint64_t q, int decimals) {
  const std::uint64_t whole = divideByPowerOf10(q, decimals);
  return {whole, q - whole * kPowersOf10[static_cast<std::size_t>(decimals)]};
}

// The number of decimal digits of x, 1 or more.
inline int decimalLength(std::uint64_t x) {
  const int estimate = (std::bit_width(x) * 1233) >> 12;  // floor(bits * log10 2)
  return estimate + (x >= kPowersOf10[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// "00" to "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// ",000" to ",999": a group of three digits after its comma, which one
// store of four bytes writes.
inline constexpr std::array<char, 4000> kDigitGroups = [] {
  std::array<char, 4000> groups{};
  for (std::size_t i = 0; i < 1000; ++i) {
    groups[4 * i] = ',';
    groups[4 * i + 1] = static_cast<char>('0' + i / 100);
    groups[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
    groups[4 * i + 3] = static_cast<char>('0' + i % 10);
  }
  return groups;
}();

}  // namespace tormex
