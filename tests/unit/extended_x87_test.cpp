// Extended against the x87 80-bit long double, operation by operation, on
// machines whose long double has a 64-bit significand (the CMake file builds
// this test only there). Each operation is compared on at least ten million
// random and boundary operands: ties at the 64th bit, carries out of the
// significand, Integer and Single limits, subnormal and overflowing
// Doubles and Singles, powers of ten across the whole range; and textToNumber
// is compared with the correctly rounded long double for three million texts.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "textio/extended.h"
#include "textio/numbers.h"

static_assert(LDBL_MANT_DIG == 64, "built only where long double is the x87 format");

namespace tormex {
namespace {

constexpr int kOperands = 10'000'000;
constexpr int kTexts = 3'000'000;

// The exact long double of an Extended within the x87 range, and back.
long double toX87(const Extended& x) {
  switch (x.kind()) {
    case Extended::Kind::NotANumber:
      return std::numeric_limits<long double>::quiet_NaN();
    case Extended::Kind::Infinite:
      return x.negative() ? -HUGE_VALL : HUGE_VALL;
    case Extended::Kind::Finite:
      break;
  }
  const long double magnitude = std::ldexp(static_cast<long double>(x.significand()), x.exponent());
  return x.negative() ? -magnitude : magnitude;
}

Extended fromX87(long double x) {
  if (std::isnan(x)) return Extended(std::numeric_limits<double>::quiet_NaN());
  if (std::isinf(x)) return Extended(x < 0 ? -HUGE_VAL : HUGE_VAL);
  int exponent = 0;
  const long double m = std::frexp(std::fabs(x), &exponent);  // [0.5, 1) or 0
  const auto significand = static_cast<std::uint64_t>(std::ldexp(m, 64));
  return Extended::fromParts(std::signbit(x), significand, exponent - 64);
}

// Bit for bit, the sign of zero included; any NaN equals any NaN.
bool same(const Extended& a, long double b) {
  const Extended x = fromX87(b);
  if (a.kind() != x.kind()) return false;
  if (a.kind() == Extended::Kind::NotANumber) return true;
  return a.negative() == x.negative() && a.significand() == x.significand() &&
         (a.significand() == 0 || a.exponent() == x.exponent());
}

std::string describe(long double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", x);
  return text;
}

// Operands: significands of every width (so that products and sums fall on
// ties at the 64th bit), runs of ones and zeros around the 64th bit,
// the values of Integers, Singles and Doubles.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits() { return random_(); }
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

  std::uint64_t significand() {
    switch (below(8)) {
      case 0:
        return ~std::uint64_t{0} << below(64);  // ones, then zeros
      case 1:
        return (std::uint64_t{1} << 63) | (std::uint64_t{1} << below(63)) | (below(2) != 0 ? 1 : 0);
      case 2:
        return ~std::uint64_t{0} >> below(64) << below(8) | std::uint64_t{1} << 63;
      default: {
        const int width = 1 + below(64);  // a random value of `width` bits
        std::uint64_t m = bits() | std::uint64_t{1} << 63;
        return m >> (64 - width) << (64 - width);
      }
    }
  }

  // A finite value with an exponent well inside the x87 range.
  Extended value(int exponentSpread = 200) {
    switch (below(10)) {
      case 0:
        return Extended(static_cast<int>(static_cast<std::int16_t>(bits())));
      case 1:
        return Extended(single());
      case 2:
        return Extended(finiteDouble());
      case 3:
        return Extended(below(2) != 0 ? 0.0 : -0.0);
      default:
        return Extended::fromParts(below(2) != 0, significand(),
                                   below(2 * exponentSpread) - exponentSpread - 63);
    }
  }

  float single() {
    switch (below(4)) {
      case 0:
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits()));  // any, NaN included
      case 1:
        return static_cast<float>(below(65536) - 32768) + (below(2) != 0 ? 0.5f : 0.0f);
      default: {
        const float x = std::ldexp(static_cast<float>(bits() >> 40), below(60) - 50);
        return below(2) != 0 ? -x : x;
      }
    }
  }

  double finiteDouble() {
    double x = 0;
    do {
      x = std::bit_cast<double>(bits());
    } while (!std::isfinite(x));
    return x;
  }

 private:
  std::mt19937_64 random_;
};

TEST(ExtendedAgainstX87, Construction) {
  Operands r(1);
  for (int n = -32768; n <= 32767; ++n)
    ASSERT_TRUE(same(Extended(n), static_cast<long double>(n))) << n;
  for (int i = 0; i < kOperands; ++i) {
    const int n = static_cast<int>(static_cast<std::uint32_t>(r.bits()));
    ASSERT_TRUE(same(Extended(n), static_cast<long double>(n))) << n;
    const std::uint64_t u = r.bits() >> r.below(64);
    ASSERT_TRUE(same(Extended(u), static_cast<long double>(u))) << u;
    const float f = r.single();
    ASSERT_TRUE(same(Extended(f), static_cast<long double>(f))) << f;
    const double d = std::bit_cast<double>(r.bits());  // any, NaN and subnormals included
    ASSERT_TRUE(same(Extended(d), static_cast<long double>(d))) << d;
  }
}

TEST(ExtendedAgainstX87, Multiplication) {
  Operands r(2);
  for (int i = 0; i < kOperands; ++i) {
    const Extended a = r.value(), b = r.value();
    const long double expected = toX87(a) * toX87(b);
    ASSERT_TRUE(same(a * b, expected)) << describe(toX87(a)) << " x " << describe(toX87(b));
  }
}

TEST(ExtendedAgainstX87, Addition) {
  Operands r(3);
  for (int i = 0; i < kOperands; ++i) {
    // Exponents close together more often than not: carries and cancellation.
    const int spread = r.below(3) == 0 ? 2 : r.below(2) == 0 ? 40 : 100;
    const Extended a = r.value(spread), b = r.value(spread);
    const long double expected = toX87(a) + toX87(b);
    ASSERT_TRUE(same(a + b, expected)) << describe(toX87(a)) << " + " << describe(toX87(b));
    ASSERT_TRUE(same(a - b, toX87(a) - toX87(b)))
        << describe(toX87(a)) << " - " << describe(toX87(b));
  }
}

// The field positions: round(a x b + c) with an Integer, a Single and an
// Integer, formed in two roundings.
TEST(ExtendedAgainstX87, ProductPlusSum) {
  Operands r(4);
  for (int i = 0; i < kOperands; ++i) {
    const auto k = static_cast<std::int16_t>(r.bits());
    const float w = r.single();
    const auto c = static_cast<std::int16_t>(r.bits());
    const long double expected = static_cast<long double>(k) * w + static_cast<long double>(c);
    ASSERT_TRUE(same(Extended(k) * Extended(w) + Extended(c), expected))
        << k << " x " << w << " + " << c;
  }
}

TEST(ExtendedAgainstX87, Comparison) {
  Operands r(5);
  for (int i = 0; i < kOperands; ++i) {
    const Extended a = r.value(4);
    Extended b = r.value(4);
    switch (r.below(16)) {
      case 0:
        b = a;
        break;
      case 1:
        b = Extended(std::numeric_limits<double>::quiet_NaN());
        break;
      case 2:
        b = Extended(r.below(2) != 0 ? HUGE_VAL : -HUGE_VAL);
        break;
      case 3:
        b = -a;
        break;
      default:
        break;
    }
    const long double x = toX87(a), y = toX87(b);
    ASSERT_EQ(a < b, x < y) << describe(x) << " " << describe(y);
    ASSERT_EQ(a == b, x == y) << describe(x) << " " << describe(y);
    ASSERT_EQ(a > b, x > y) << describe(x) << " " << describe(y);
    ASSERT_EQ(a <= b, x <= y) << describe(x) << " " << describe(y);
  }
}

TEST(ExtendedAgainstX87, FloorAndFraction) {
  Operands r(6);
  for (int i = 0; i < kOperands; ++i) {
    const Extended a =
        r.below(2) != 0
            ? r.value(70)
            : Extended(static_cast<int>(static_cast<std::int16_t>(r.bits()))) + r.value(3);
    const long double x = toX87(a);
    const long double whole = std::floor(x);
    ASSERT_TRUE(same(floor(a), whole)) << describe(x);
    ASSERT_TRUE(same(fraction(a), x - whole)) << describe(x);
  }
}

TEST(ExtendedAgainstX87, ToDoubleAndSingle) {
  Operands r(7);
  for (int i = 0; i < kOperands; ++i) {
    // Exponents across the Double range and beyond its ends: subnormal and
    // overflowing results, and the Single range.
    int exponent = 0;
    switch (r.below(4)) {
      case 0:
        exponent = r.below(2300) - 1150;
        break;
      case 1:
        exponent = r.below(120) - 1140;
        break;  // subnormal Doubles and below
      case 2:
        exponent = r.below(20) + 1014;
        break;  // near the largest Double
      default:
        exponent = r.below(300) - 150;
        break;  // the Single range
    }
    const Extended a = Extended::fromParts(r.below(2) != 0, r.significand(), exponent - 63);
    const long double x = toX87(a);
    const double d = static_cast<double>(x);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a.toDouble()), std::bit_cast<std::uint64_t>(d))
        << describe(x);
    const float f = static_cast<float>(d);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.toSingle()), std::bit_cast<std::uint32_t>(f))
        << describe(x);
  }
}

TEST(ExtendedAgainstX87, Ldexp) {
  Operands r(8);
  for (int i = 0; i < kOperands; ++i) {
    const Extended a = r.value();
    const int n = r.below(4000) - 2000;
    ASSERT_TRUE(same(ldexp(a, n), std::ldexp(toX87(a), n))) << describe(toX87(a)) << " " << n;
  }
}

// Up to 10^27 the x87 power is exact and one multiplication or division
// rounds; beyond, the correctly rounded value comes from strtold.
TEST(ExtendedAgainstX87, ScalingByExactPowersOfTen) {
  Operands r(9);
  long double powers[28];
  powers[0] = 1;
  for (int i = 1; i < 28; ++i) powers[i] = powers[i - 1] * 10;
  for (int i = 0; i < kOperands; ++i) {
    const std::uint64_t m =
        r.below(4) == 0 ? r.significand() : r.bits() % 10'000'000'000'000'000'000u;
    const int e = r.below(55) - 27;
    const long double x = static_cast<long double>(m);
    const long double expected = e >= 0 ? x * powers[e] : x / powers[-e];
    ASSERT_TRUE(same(Extended::scaledByPowerOfTen(m, e), expected)) << m << "e" << e;
  }
}

TEST(ExtendedAgainstX87, ScalingAcrossTheWholeRange) {
  Operands r(10);
  for (int i = 0; i < kOperands; ++i) {
    const std::uint64_t m =
        r.below(4) == 0 ? r.significand() : r.bits() % 10'000'000'000'000'000'000u;
    const int e =
        r.below(Extended::kLargestScale - Extended::kSmallestScale + 1) + Extended::kSmallestScale;
    const std::string text = std::to_string(m) + "e" + std::to_string(e);
    const long double expected = std::strtold(text.c_str(), nullptr);
    ASSERT_TRUE(same(Extended::scaledByPowerOfTen(m, e), expected)) << text;
  }
}

// Whole readings: 1 to 25 digits with the point anywhere and an exponent
// across the Double range; the first 19 significant digits are the ones
// that count, so the reference reads those.
TEST(ExtendedAgainstX87, TextToNumber) {
  Operands r(11);
  for (int i = 0; i < kTexts; ++i) {
    const int digits = 1 + r.below(25);
    std::string m;
    for (int d = 0; d < digits; ++d) m += static_cast<char>('0' + r.below(10));
    if (r.below(4) == 0) m[0] = '0';
    const int point = r.below(digits + 1);
    const int exponent = r.below(720) - 360;
    const std::string text = m.substr(0, static_cast<std::size_t>(point)) + "." +
                             m.substr(static_cast<std::size_t>(point)) + "E" +
                             std::to_string(exponent);
    // The reference: the significant digits cut to 19, the power moved.
    const std::size_t first = m.find_first_not_of('0');
    long double reference = 0;
    if (first != std::string::npos) {
      const std::string significant = m.substr(first, 19);
      const long power = static_cast<long>(point) - static_cast<long>(first) -
                         static_cast<long>(significant.size()) + exponent;
      reference = std::strtold((significant + "e" + std::to_string(power)).c_str(), nullptr);
    }
    if (reference >= DBL_MAX) {
      bool failed = false;
      try {
        textToNumber(text);
      } catch (const Failure&) {
        failed = true;
      }
      ASSERT_TRUE(failed) << text;
    } else {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(textToNumber(text)),
                std::bit_cast<std::uint64_t>(static_cast<Double>(reference)))
          << text;
    }
  }
}

}  // namespace
}  // namespace tormex
