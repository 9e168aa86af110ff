// Wide integers: unsigned 128- and 192-bit values in 64-bit words, a big
// unsigned integer for exact comparisons, and the rounding of a wide value
// to a 64-bit significand. Standard C++ only, apart from one 64 x 64-bit
// product that uses the compiler's 128-bit integer where it has one.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>

#include "textio/rounding.h"

namespace tormex {

struct Uint128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend constexpr auto operator<=>(const Uint128&, const Uint128&) = default;
};

struct Uint192 {
  std::uint64_t high = 0;
  std::uint64_t middle = 0;
  std::uint64_t low = 0;
  friend constexpr auto operator<=>(const Uint192&, const Uint192&) = default;
};

// a x b from four 32 x 32-bit products.
constexpr Uint128 multiplyPortably(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kMask = 0xFFFFFFFFu;
  const std::uint64_t aLow = a & kMask, aHigh = a >> 32;
  const std::uint64_t bLow = b & kMask, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kMask) + (highLow & kMask);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & kMask)};
}

// a x b, with the compiler's 128-bit integer where there is one (one
// instruction on 64-bit machines), else as above.
constexpr Uint128 multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Native;
  const Native product = static_cast<Native>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  return multiplyPortably(a, b);
#endif
}

// a x b, exact.
constexpr Uint192 multiply(Uint128 a, std::uint64_t b) {
  const Uint128 low = multiply(a.low, b);
  const Uint128 high = multiply(a.high, b);
  const std::uint64_t middle = low.high + high.low;
  return {high.high + (middle < low.high ? 1 : 0), middle, low.low};
}

constexpr Uint128 add(Uint128 a, Uint128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

// a - b for a >= b.
constexpr Uint128 subtract(Uint128 a, Uint128 b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

// x x 2^n and floor(x / 2^n) for 0 <= n < 128; bits shifted out are lost.
constexpr Uint128 shiftLeft(Uint128 x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {x.low << (n - 64), 0};
  return {(x.high << n) | (x.low >> (64 - n)), x.low << n};
}

constexpr Uint128 shiftRight(Uint128 x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {0, x.high >> (n - 64)};
  return {x.high >> n, (x.low >> n) | (x.high << (64 - n))};
}

// floor(a x b / 2^n) for 0 <= n < 128, with the compiler's 128-bit integer
// where there is one (a product and a double-word shift), else as above.
constexpr Uint128 multiplyShiftRight(std::uint64_t a, std::uint64_t b, int n) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Native;
  const Native shifted = (static_cast<Native>(a) * b) >> n;
  return {static_cast<std::uint64_t>(shifted >> 64), static_cast<std::uint64_t>(shifted)};
#else
  return shiftRight(multiplyPortably(a, b), n);
#endif
}

constexpr int bitWidth(Uint128 x) {
  return x.high != 0 ? 64 + std::bit_width(x.high) : std::bit_width(x.low);
}

struct Division {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// n / d for n.high < d (so that the quotient fits 64 bits): long division in
// 32-bit digits of the divisor shifted to its top bit.
constexpr Division divide(Uint128 n, std::uint64_t d) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  constexpr std::uint64_t kMask = kBase - 1;
  const int shift = std::countl_zero(d);
  d <<= shift;
  const Uint128 shifted = shiftLeft(n, shift);
  const std::uint64_t dHigh = d >> 32, dLow = d & kMask;
  const std::uint64_t nHigh = shifted.high;
  const std::uint64_t n1 = shifted.low >> 32, n0 = shifted.low & kMask;
  // One 32-bit digit of the quotient of (rest x 2^32 + next) / d, rest < d.
  const auto digit = [&](std::uint64_t rest, std::uint64_t next, std::uint64_t& newRest) {
    std::uint64_t q = rest / dHigh;
    std::uint64_t r = rest - q * dHigh;
    while (q >= kBase || q * dLow > ((r << 32) | next)) {
      --q;
      r += dHigh;
      if (r >= kBase) break;
    }
    newRest = (rest << 32) + next - q * d;  // modulo 2^64: the true rest is below d
    return q;
  };
  std::uint64_t rest1 = 0, rest0 = 0;
  const std::uint64_t q1 = digit(nHigh, n1, rest1);
  const std::uint64_t q0 = digit(rest1, n0, rest0);
  return {(q1 << 32) | q0, rest0 >> shift};
}

// A wide value x rounded to 64 significant bits, ties to even:
// x ~= significand x 2^exponent, the significand below 2^64 and with its top
// bit set unless x < 2^63 (then exact, exponent 0). `sticky` says that x
// stands for a value a little above it (bits beyond x that are not all 0).
struct Rounded64 {
  std::uint64_t significand = 0;
  int exponent = 0;
  bool inexact = false;
};

constexpr Rounded64 roundTo64(Uint192 x, bool sticky = false) {
  int exponent = 128;
  if (x.high == 0) {
    if (x.middle == 0) {
      if (!sticky || x.low == 0) return {x.low, 0, sticky};
      x = {x.low, 0, 0};
      exponent = 0;
    } else {
      x = {x.middle, x.low, 0};
      exponent = 64;
    }
  }
  // Normalize so that the top bit of the high word is set.
  const int lead = std::countl_zero(x.high);
  if (lead != 0) {
    x = {(x.high << lead) | (x.middle >> (64 - lead)), (x.middle << lead) | (x.low >> (64 - lead)),
         x.low << lead};
    exponent -= lead;
  }
  const bool half = (x.middle >> 63) != 0;
  const bool beyondHalf = (x.middle << 1) != 0 || x.low != 0 || sticky;
  const bool inexact = half || beyondHalf;
  std::uint64_t significand = x.high;
  const auto dropped = !half        ? std::strong_ordering::less
                       : beyondHalf ? std::strong_ordering::greater
                                    : std::strong_ordering::equal;
  if (roundsUpToEven(dropped, (significand & 1) != 0)) {
    if (++significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {significand, exponent, inexact};
}

constexpr Rounded64 roundTo64(Uint128 x, bool sticky = false) {
  return roundTo64(Uint192{0, x.high, x.low}, sticky);
}

// An unsigned integer of up to 1536 bits in 64-bit words, lowest first:
// enough for 2^64 x 10^343 and for 2^1205. Exact; only what the correctly
// rounded scaling by powers of ten needs.
class BigUnsigned {
 public:
  static constexpr int kWords = 24;

  constexpr BigUnsigned() = default;
  constexpr explicit BigUnsigned(std::uint64_t x) {
    words_[0] = x;
    size_ = x != 0 ? 1 : 0;
  }
  constexpr explicit BigUnsigned(Uint128 x) {
    words_[0] = x.low;
    words_[1] = x.high;
    size_ = x.high != 0 ? 2 : x.low != 0 ? 1 : 0;
  }

  // *this x factor.
  void multiplyBy(std::uint64_t factor);
  // *this x 10^n.
  void multiplyByPowerOfTen(int n);
  // *this x 2^n, n >= 0.
  void shiftLeft(int n);
  int bitWidth() const;
  // *this rounded to 64 significant bits, ties to even.
  Rounded64 roundTo64() const;

  friend std::strong_ordering compare(const BigUnsigned& a, const BigUnsigned& b);

 private:
  std::array<std::uint64_t, kWords> words_{};
  int size_ = 0;  // words in use; the top one is not 0
};

}  // namespace tormex
