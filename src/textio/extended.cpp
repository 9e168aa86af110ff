#include "textio/extended.h"

#include <array>
#include <bit>
#include <limits>
#include <stdexcept>

#include "textio/powers.h"
#include "textio/rounding.h"
#include "textio/wideint.h"

namespace tormex {

namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// ---------------------------------------------------------------------------
// Powers of ten beyond 10^27.
//
// 10^q ~= (high x 2^64 + low) x 2^exp2, high with its top bit set, never
// above the true value. Each table is built in 192 bits, truncating at every
// step, and then cut to 128 bits; over the at most 343 steps the error of the
// 192-bit value stays below 2^-182 of it, so a table entry P lies below the
// true significand T by less than 1 + 2^-54 of its last unit.

struct PowerOfTen {
  std::uint64_t high;
  std::uint64_t low;
  int exp2;
};

// A 256-bit working value, most significant word first.
using Words = std::array<std::uint64_t, 4>;

template <bool kNegative, int kCount>
constexpr std::array<PowerOfTen, kCount> makePowers() {
  std::array<PowerOfTen, kCount> table{};
  std::uint64_t w0 = kTopBit, w1 = 0, w2 = 0;  // (w0, w1, w2) x 2^exp2 = 10^q
  int exp2 = -191;
  for (auto& entry : table) {
    entry = {w0, w1, exp2 + 64};
    Words x{};
    if constexpr (kNegative) {  // (w0, w1, w2) x 2^64 / 10, truncated
      const Division d0 = divide({0, w0}, 10);
      const Division d1 = divide({d0.remainder, w1}, 10);
      const Division d2 = divide({d1.remainder, w2}, 10);
      const Division d3 = divide({d2.remainder, 0}, 10);
      x = {d0.quotient, d1.quotient, d2.quotient, d3.quotient};
      exp2 -= 64;
    } else {  // (w0, w1, w2) x 10
      const Uint128 p0 = multiply(w0, 10), p1 = multiply(w1, 10), p2 = multiply(w2, 10);
      // Column sums with their carries.
      x[3] = p2.low;
      x[2] = p1.low + p2.high;
      std::uint64_t carry = x[2] < p2.high ? 1 : 0;
      const std::uint64_t t = p0.low + p1.high;
      x[1] = t + carry;
      carry = (t < p1.high ? 1 : 0) + (x[1] < carry ? 1 : 0);
      x[0] = p0.high + carry;
    }
    // Keep the top 192 bits: 0 <= s < 64 for both tables.
    const int width = x[0] != 0 ? 192 + std::bit_width(x[0]) : 128 + std::bit_width(x[1]);
    const int s = width - 192;
    if (s == 0) {
      w0 = x[1], w1 = x[2], w2 = x[3];
    } else {
      w0 = (x[0] << (64 - s)) | (x[1] >> s);
      w1 = (x[1] << (64 - s)) | (x[2] >> s);
      w2 = (x[2] << (64 - s)) | (x[3] >> s);
    }
    exp2 += s;
  }
  return table;
}

constexpr int kExactPowers = kPowersOf5InOneWord;
constexpr auto kPositivePowers = makePowers<false, Extended::kLargestScale + 1>();
constexpr auto kNegativePowers = makePowers<true, -Extended::kSmallestScale + 1>();

static_assert(kPositivePowers[3].high == 0xFA00000000000000u && kPositivePowers[3].exp2 == -118);
static_assert(kNegativePowers[1].high == 0xCCCCCCCCCCCCCCCCu && kNegativePowers[1].exp2 == -131);
static_assert(kNegativePowers[1].low == 0xCCCCCCCCCCCCCCCCu);

}  // namespace

// ---------------------------------------------------------------------------
// Scaling by powers of ten
//
// Up to 10^27 the power is exact (5^e in 64 bits): the exact product
// m x 5^e is rounded once. Beyond, and for every negative e, the 192-bit
// product of the normalized m and the 128-bit table entry lies below the
// exact value by less than 2^65 units of its last bit (2^66 after
// normalizing), so the bits after the 64th decide the rounding unless they
// lie within that distance below one half. Only then, about once in 2^61
// cases, is the rounding decided exactly in big integers. The result is the
// correctly rounded value for every m and e. (An exact value, m x 10^-k with
// m a multiple of 5^k, comes out one unit low with nearly all ones after
// it, which rounds up to it; no value is exactly halfway.)

Extended Extended::scaledByPowerOfTen(std::uint64_t m, int e) {
  if (e < kSmallestScale || e > kLargestScale) throw std::out_of_range("scaledByPowerOfTen");
  if (m == 0) return {};
  if (e >= 0 && e <= kExactPowers) {
    const Rounded64 r = roundTo64(multiply(m, kPowersOf5[static_cast<std::size_t>(e)].low));
    return fromParts(false, r.significand, r.exponent + e);
  }
  const PowerOfTen& p = e > 0 ? kPositivePowers[static_cast<std::size_t>(e)]
                              : kNegativePowers[static_cast<std::size_t>(-e)];
  const int shift = std::countl_zero(m);
  Uint192 x = multiply(Uint128{p.high, p.low}, m << shift);
  int exp2 = p.exp2 - shift + 128;  // the value is about x / 2^128 x 2^exp2
  if ((x.high >> 63) == 0) {
    x = {(x.high << 1) | (x.middle >> 63), (x.middle << 1) | (x.low >> 63), x.low << 1};
    --exp2;
  }
  std::uint64_t significand = x.high;
  const Uint128 rest{x.middle, x.low};
  constexpr Uint128 kHalf{kTopBit, 0};
  bool up = rest >= kHalf;
  if (!up && rest.high >= kTopBit - 4) {  // within 2^66 below one half
    if (e > 0) {
      BigUnsigned exact(m);
      exact.multiplyByPowerOfTen(e);
      const Rounded64 r = exact.roundTo64();
      return fromParts(false, r.significand, r.exponent);
    }
    // Up when m x 10^e reaches the point halfway above the significand,
    // (2 significand + 1) x 2^(exp2 - 1); never exactly (5^-e > 2^64).
    BigUnsigned left(m);
    left.shiftLeft(1 - exp2);
    BigUnsigned right(Uint128{significand >> 63, (significand << 1) | 1});
    right.multiplyByPowerOfTen(-e);
    up = compare(left, right) >= 0;
  }
  if (up && ++significand == 0) {
    significand = kTopBit;
    ++exp2;
  }
  return {Kind::Finite, false, significand, exp2};  // the top bit is set
}

// ---------------------------------------------------------------------------
// Arithmetic

Extended operator*(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  const bool negative = a.negative_ != b.negative_;
  if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber)
    return {Kind::NotANumber, false, 0, 0};
  if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
    if (a.isZero() || b.isZero()) return {Kind::NotANumber, true, 0, 0};
    return {Kind::Infinite, negative, 0, 0};
  }
  if (a.isZero() || b.isZero()) return {Kind::Finite, negative, 0, 0};
  const Rounded64 r = roundTo64(multiply(a.significand_, b.significand_));
  return {Kind::Finite, negative, r.significand, a.exponent_ + b.exponent_ + r.exponent};
}

Extended operator-(const Extended& a, const Extended& b) { return a + -b; }

Extended operator+(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  if (a.kind_ == Kind::NotANumber || b.kind_ == Kind::NotANumber)
    return {Kind::NotANumber, false, 0, 0};
  if (a.kind_ == Kind::Infinite || b.kind_ == Kind::Infinite) {
    if (a.kind_ == b.kind_ && a.negative_ != b.negative_) return {Kind::NotANumber, true, 0, 0};
    return a.kind_ == Kind::Infinite ? a : b;
  }
  if (b.isZero()) return a.isZero() ? Extended{Kind::Finite, a.negative_ && b.negative_, 0, 0} : a;
  if (a.isZero()) return b;
  // big has the larger magnitude; small is aligned to it in 128 bits.
  const bool aLarger =
      compareMagnitudes(a.significand_, a.exponent_, b.significand_, b.exponent_) >= 0;
  const Extended& big = aLarger ? a : b;
  const Extended& small = aLarger ? b : a;
  const int distance = big.exponent_ - small.exponent_;
  const Uint128 x{big.significand_, 0};
  Uint128 y{small.significand_, 0};
  bool sticky = false;
  if (distance >= 128) {
    y = {};
    sticky = true;
  } else if (distance > 0) {
    const Uint128 shifted = shiftRight(y, distance);
    sticky = shiftLeft(shifted, distance) != y;
    y = shifted;
  }
  int exponent = big.exponent_ - 64;  // of the 128-bit sum's last bit
  Uint128 sum;
  if (big.negative_ == small.negative_) {
    sum = add(x, y);
    if (sum < x) {  // carried into a 129th bit
      sticky = sticky || (sum.low & 1) != 0;
      sum = shiftRight(sum, 1);
      sum.high |= kTopBit;
      ++exponent;
    }
  } else {
    sum = subtract(x, y);
    // What was shifted out makes the difference a little less: one unit
    // less and a sticky remainder.
    if (sticky) sum = subtract(sum, Uint128{0, 1});
    if (sum == Uint128{} && !sticky) return {};  // x - x = +0
  }
  const Rounded64 r = roundTo64(sum, sticky);
  return Extended::fromParts(big.negative_, r.significand, exponent + r.exponent);
}

Extended floor(const Extended& x) {
  if (x.kind() != Extended::Kind::Finite || x.isZero() || x.exponent() >= 0) return x;
  const int fractionBits = -x.exponent();
  std::uint64_t whole = 0;
  bool hasFraction = true;
  if (fractionBits < 64) {
    whole = x.significand() >> fractionBits;
    hasFraction = (x.significand() << (64 - fractionBits)) != 0;
  }
  if (x.negative() && hasFraction) ++whole;
  return Extended::fromParts(x.negative(), whole, 0);
}

Extended fraction(const Extended& x) { return x - floor(x); }

Extended ldexp(const Extended& x, int n) {
  if (x.kind() != Extended::Kind::Finite || x.isZero()) return x;
  return Extended::fromParts(x.negative(), x.significand(), x.exponent() + n);
}

// ---------------------------------------------------------------------------
// Conversion

double Extended::toDoubleOutsideTheNormalRange() const {
  const std::uint64_t sign = negative_ ? kTopBit : 0;
  if (kind_ == Kind::NotANumber) return std::numeric_limits<double>::quiet_NaN();
  if (kind_ == Kind::Infinite || (significand_ != 0 && exponent_ + 63 > 1023)) {
    return std::bit_cast<double>(sign | 0x7FF0000000000000u);
  }
  if (significand_ == 0) return std::bit_cast<double>(sign);
  const int top = exponent_ + 63;                   // the value lies in [2^top, 2^(top + 1))
  const int keep = top >= -1022 ? 53 : top + 1075;  // significant bits a Double holds there
  if (keep < 0) return std::bit_cast<double>(sign);
  std::uint64_t kept = 0;
  bool up = false;
  if (keep == 0) {
    up = significand_ > kTopBit;  // above half the smallest subnormal
  } else {
    const int drop = 64 - keep;
    kept = significand_ >> drop;
    const std::uint64_t rest = significand_ & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    up = roundsUpToEven(rest <=> half, (kept & 1) != 0);
  }
  kept += up ? 1 : 0;
  // A carry out of the kept bits moves into the exponent field, up to the
  // infinity's pattern.
  const std::uint64_t bits =
      top >= -1022 ? (static_cast<std::uint64_t>(top + 1022) << 52) + kept : kept;
  return std::bit_cast<double>(sign | bits);
}

}  // namespace tormex
