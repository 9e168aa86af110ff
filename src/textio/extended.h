// Extended: the 64-bit-significand floating value in which the number
// reading scales by powers of ten and counts and positions are formed
// before they are rounded. Computed in integers, so that every machine gives
// the same digits: a sign, a 64-bit significand with its top bit set (0 for
// zero) and a binary exponent, every operation rounded to nearest with ties
// to even at 64 bits. These are the results of an 80-bit x87 long double for
// every value the program forms; only the exponent range is wider (an int),
// which no product or sum of Doubles comes near.
#pragma once

#include <compare>
#include <cstdint>

namespace tormex {

class Extended {
 public:
  enum class Kind : std::uint8_t { Finite, Infinite, NotANumber };

  constexpr Extended() = default;  // +0
  // Exact, as are the conversions from float and double (NaN and the
  // infinities kept, a NaN without its payload).
  Extended(int n);
  Extended(std::uint64_t n);
  Extended(double x);
  Extended(float x) : Extended(static_cast<double>(x)) {}

  // significand x 2^exponent with the given sign, rounded to 64 bits.
  static Extended fromParts(bool negative, std::uint64_t significand, int exponent);
  // m x 10^e for -343 <= e <= 308, correctly rounded: the exact value
  // rounded once to 64 bits.
  static Extended scaledByPowerOfTen(std::uint64_t m, int e);
  static constexpr int kSmallestScale = -343;
  static constexpr int kLargestScale = 308;

  Kind kind() const { return kind_; }
  bool negative() const { return negative_; }
  bool isZero() const { return kind_ == Kind::Finite && significand_ == 0; }
  std::uint64_t significand() const { return significand_; }
  int exponent() const { return exponent_; }  // value = significand x 2^exponent

  friend Extended operator*(const Extended& a, const Extended& b);
  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a);

  // Unordered when either is NaN; +0 and -0 are equal.
  friend std::partial_ordering operator<=>(const Extended& a, const Extended& b);
  friend bool operator==(const Extended& a, const Extended& b) {
    return (a <=> b) == std::partial_ordering::equivalent;
  }

  // The nearest Double, ties to even (subnormals rounded once, infinity
  // beyond the largest Double), and that Double rounded to a Single.
  double toDouble() const;
  float toSingle() const { return static_cast<float>(toDouble()); }
  explicit operator double() const { return toDouble(); }

 private:
  constexpr Extended(Kind kind, bool negative, std::uint64_t significand, int exponent)
      : significand_(significand), exponent_(exponent), negative_(negative), kind_(kind) {}

  std::uint64_t significand_ = 0;
  int exponent_ = 0;
  bool negative_ = false;
  Kind kind_ = Kind::Finite;
};

// The largest whole number not above x, and x minus it (exact).
Extended floor(const Extended& x);
Extended fraction(const Extended& x);
// x x 2^n, exact.
Extended ldexp(const Extended& x, int n);

}  // namespace tormex
