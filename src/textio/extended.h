// Extended: the 64-bit-significand floating value in which the number
// reading scales by powers of ten and counts and positions are formed
// before they are rounded. Computed in integers, so that every machine gives
// the same digits: a sign, a 64-bit significand with its top bit set (0 for
// zero) and a binary exponent, every operation rounded to nearest with ties
// to even at 64 bits. These are the results of the x87 80-bit format for
// every value the program forms; only the exponent range is wider (an int),
// which no product or sum of Doubles comes near.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

#include "textio/rounding.h"

namespace tormex {

class Extended {
 public:
  enum class Kind : std::uint8_t { Finite, Infinite, NotANumber };

  constexpr Extended() = default;  // +0
  // Exact, as are the conversions from float and double (NaN and the
  // infinities kept, a NaN without its payload).
  constexpr Extended(int n)
      : Extended(static_cast<std::uint64_t>(n < 0 ? -static_cast<std::int64_t>(n) : n)) {
    negative_ = n < 0;
  }
  constexpr Extended(std::uint64_t n) {
    if (n == 0) return;
    const int lead = std::countl_zero(n);
    significand_ = n << lead;
    exponent_ = -lead;
  }
  constexpr Extended(double x);
  constexpr Extended(float x) : Extended(static_cast<double>(x)) {}

  // significand x 2^exponent with the given sign, exact.
  static constexpr Extended fromParts(bool negative, std::uint64_t significand, int exponent) {
    if (significand == 0) return {Kind::Finite, negative, 0, 0};
    const int lead = std::countl_zero(significand);
    return {Kind::Finite, negative, significand << lead, exponent - lead};
  }
  // m x 10^e for -343 <= e <= 308, correctly rounded: the exact value
  // rounded once to 64 bits.
  static Extended scaledByPowerOfTen(std::uint64_t m, int e);
  static constexpr int kSmallestScale = -343;
  static constexpr int kLargestScale = 308;

  constexpr Kind kind() const { return kind_; }
  constexpr bool negative() const { return negative_; }
  constexpr bool isZero() const { return kind_ == Kind::Finite && significand_ == 0; }
  constexpr std::uint64_t significand() const { return significand_; }
  constexpr int exponent() const { return exponent_; }  // value = significand x 2^exponent

  friend Extended operator*(const Extended& a, const Extended& b);
  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);
  friend constexpr Extended operator-(const Extended& a) {
    Extended negated = a;
    negated.negative_ = !a.negative_;
    return negated;
  }

  // Unordered when either is NaN; +0 and -0 are equal.
  friend constexpr std::partial_ordering operator<=>(const Extended& a, const Extended& b);
  friend constexpr bool operator==(const Extended& a, const Extended& b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }

  // The nearest Double, ties to even (subnormals rounded once, infinity
  // beyond the largest Double), and that Double rounded to a Single.
  constexpr double toDouble() const {
    const int top = exponent_ + 63;  // a finite value lies in [2^top, 2^(top + 1))
    if (kind_ == Kind::Finite && significand_ != 0 && top >= -1022 && top <= 1023) {
      // A normal Double, or infinity when rounding carries beyond the largest:
      // the carry runs into the exponent field.
      std::uint64_t kept = significand_ >> 11;
      const std::uint64_t rest = significand_ & 0x7FF;
      kept += roundsUpToEven(rest <=> 0x400, (kept & 1) != 0) ? 1 : 0;
      const std::uint64_t bits = (static_cast<std::uint64_t>(top + 1022) << 52) + kept;
      return std::bit_cast<double>(bits | (negative_ ? std::uint64_t{1} << 63 : 0));
    }
    return toDoubleOutsideTheNormalRange();
  }
  float toSingle() const { return static_cast<float>(toDouble()); }
  explicit operator double() const { return toDouble(); }

 private:
  constexpr Extended(Kind kind, bool negative, std::uint64_t significand, int exponent)
      : significand_(significand), exponent_(exponent), negative_(negative), kind_(kind) {}

  double toDoubleOutsideTheNormalRange() const;

  std::uint64_t significand_ = 0;
  int exponent_ = 0;
  bool negative_ = false;
  Kind kind_ = Kind::Finite;
};

constexpr Extended::Extended(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  negative_ = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    kind_ = fraction == 0 ? Kind::Infinite : Kind::NotANumber;
    return;
  }
  std::uint64_t m = fraction;
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  if (m == 0) return;  // a signed zero
  const int lead = std::countl_zero(m);
  significand_ = m << lead;
  exponent_ = e - lead;
}

// |x|'s order among finite values: by exponent, then significand (both
// normalized, so that a larger exponent means a larger magnitude).
constexpr std::strong_ordering compareMagnitudes(std::uint64_t aSig, int aExp, std::uint64_t bSig,
                                                 int bExp) {
  if (aSig == 0 || bSig == 0) return aSig <=> bSig;
  if (aExp != bExp) return aExp <=> bExp;
  return aSig <=> bSig;
}

constexpr std::partial_ordering operator<=>(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber) {
    return std::partial_ordering::unordered;
  }
  const auto signOf = [](const Extended& x) { return x.isZero() ? 0 : x.negative_ ? -1 : 1; };
  const int aSign = signOf(a), bSign = signOf(b);
  if (aSign != bSign || aSign == 0) return aSign <=> bSign;
  std::strong_ordering magnitude = std::strong_ordering::equal;
  if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
    magnitude = (a.kind_ == Kind::Infinite) <=> (b.kind_ == Kind::Infinite);
  } else {
    magnitude = compareMagnitudes(a.significand_, a.exponent_, b.significand_, b.exponent_);
  }
  return aSign > 0 ? magnitude : 0 <=> magnitude;
}

// The largest whole number not above x, and x minus it (exact).
Extended floor(const Extended& x);
Extended fraction(const Extended& x);
// x x 2^n, exact.
Extended ldexp(const Extended& x, int n);

}  // namespace tormex
