#include "textio/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>

namespace tormex {

std::ostream& operator<<(std::ostream& out, const Extended& x) {
  if (x.kind() == Extended::Kind::NotANumber) return out << "NaN";
  out << (x.negative() ? "-" : "+");
  if (x.kind() == Extended::Kind::Infinite) return out << "inf";
  return out << std::hex << "0x" << x.significand() << std::dec << " x 2^" << x.exponent();
}

namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr std::uint64_t kMax = ~std::uint64_t{0};
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same value in the same form, bit for bit (a NaN equals a NaN).
bool same(const Extended& a, const Extended& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Extended::Kind::NotANumber) return true;
  return a.negative() == b.negative() && a.significand() == b.significand() &&
         (a.significand() == 0 || a.exponent() == b.exponent());
}

Extended parts(bool negative, std::uint64_t significand, int exponent) {
  return Extended::fromParts(negative, significand, exponent);
}
Extended two(int n) { return ldexp(Extended(1), n); }

TEST(Extended, ConstructionIsExact) {
  struct Case {
    Extended x;
    Extended expected;
  };
  const Case cases[] = {
      {Extended(1), parts(false, kTop, -63)},
      {Extended(-32768), parts(true, kTop, -48)},
      {Extended(32767), parts(false, std::uint64_t{0xFFFE} << 48, -49)},
      {Extended(kMax), parts(false, kMax, 0)},
      {Extended(std::uint64_t{0}), Extended()},
      {Extended(0.1), parts(false, 0xCCCCCCCCCCCCD000u, -67)},
      {Extended(0.1f), parts(false, 0xCCCCCD0000000000u, -67)},
      {Extended(-DBL_MAX), parts(true, 0xFFFFFFFFFFFFF800u, 960)},
      {Extended(DBL_TRUE_MIN), parts(false, kTop, -1137)},
      {Extended(DBL_MIN), parts(false, kTop, -1085)},
      {Extended(FLT_TRUE_MIN), parts(false, kTop, -212)},
      {Extended(-0.0), parts(true, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_PRED2(same, c.x, c.expected);
  EXPECT_EQ(Extended(kInfinity).kind(), Extended::Kind::Infinite);
  EXPECT_TRUE(Extended(-kInfinity).negative());
  EXPECT_EQ(Extended(kNaN).kind(), Extended::Kind::NotANumber);
  EXPECT_PRED2(same, parts(false, 3, 10), parts(false, 3ull << 62, -52));
}

TEST(Extended, ProductsAndSumsRoundToEvenAt64Bits) {
  struct Case {
    Extended result;
    Extended expected;
  };
  const Case cases[] = {
      // Products: (2^63 + 1) x 3 is a tie at an odd significand (up),
      // (2^63 + 3) x 3 one at an even one (down).
      {Extended(kTop + 1) * Extended(3), parts(false, 0xC000000000000002u, 1)},
      {Extended(kTop + 3) * Extended(3), parts(false, 0xC000000000000004u, 1)},
      {Extended(kTop + 7) * Extended(3), parts(false, 0xC00000000000000Au, 1)},
      {Extended(kTop + 5) * Extended(3), parts(false, 0xC000000000000008u, 1)},  // 3 x 2^63 + 15
      {Extended(kMax) * Extended(kMax), parts(false, kMax - 1, 64)},             // 2^128 - 2^65 + 1
      {Extended(kMax) * Extended(kMax - 1), parts(false, kMax - 2, 64)},
      {Extended(-2.5) * Extended(0.1f), parts(true, 0x8000002000000000u, -65)},  // 2^-2 + 2^-28
      {Extended(-2) * Extended(0.0), parts(true, 0, 0)},
      // Sums: 2^63 + 1/2 and 2^63 + 3/2 are ties.
      {Extended(kTop) + Extended(0.5), Extended(kTop)},
      {Extended(kTop) + Extended(1.5), Extended(kTop + 2)},
      {Extended(kTop) + Extended(0.75), Extended(kTop + 1)},
      {Extended(kMax) + Extended(1), two(64)},
      {Extended(kMax) + Extended(0.5), two(64)},  // a tie at an odd significand
      {Extended(kMax) + Extended(0.4), Extended(kMax)},
      // Differences with bits shifted out: just below 1 and just below 2^64.
      {Extended(1) - two(-65), Extended(1)},                            // a tie: to 1 (even)
      {Extended(1) - (two(-65) + two(-100)), parts(false, kMax, -64)},  // below the tie
      {Extended(1) - two(-70), Extended(1)},
      {two(64) - Extended(0.5), two(64)},  // a tie: up (even)
      {two(64) - Extended(0.75), Extended(kMax)},
      {two(64) - two(-100), two(64)},
      {Extended(1) - two(-200), Extended(1)},
      {Extended(3) - Extended(3), Extended()},
      {Extended(-3) + Extended(3), Extended()},
      {Extended(-0.0) + Extended(-0.0), Extended(-0.0)},
      {Extended(-0.0) + Extended(0.0), Extended()},
      {Extended(-2.5) + Extended(10), Extended(7.5)},
      {Extended(1) + two(-63), parts(false, kTop + 1, -63)},
      {Extended(1) + two(-64), Extended(1)},  // a tie: to even
      {Extended(1) + two(-64) + two(-64), parts(false, kTop, -63)},
      {Extended(1) + (two(-64) + two(-80)), parts(false, kTop + 1, -63)},
      {Extended(25) * Extended(0.1f) + Extended(0), parts(false, 0x14000005ull << 35, -62)},
  };
  for (const auto& c : cases) EXPECT_PRED2(same, c.result, c.expected);
  EXPECT_EQ((Extended(kInfinity) * Extended(0)).kind(), Extended::Kind::NotANumber);
  EXPECT_EQ((Extended(kInfinity) + Extended(-kInfinity)).kind(), Extended::Kind::NotANumber);
  EXPECT_PRED2(same, Extended(kInfinity) + Extended(-5), Extended(kInfinity));
  EXPECT_EQ((Extended(kNaN) + Extended(1)).kind(), Extended::Kind::NotANumber);
}

TEST(Extended, Comparisons) {
  EXPECT_TRUE(Extended(0.0) == Extended(-0.0));
  EXPECT_TRUE(Extended(-1) < Extended(-0.0));
  EXPECT_TRUE(Extended(-2) < Extended(-1));
  EXPECT_TRUE(Extended(1) < Extended(kTop));
  EXPECT_TRUE(Extended(kMax) < Extended(kInfinity));
  EXPECT_TRUE(Extended(-kInfinity) < Extended(-DBL_MAX));
  EXPECT_TRUE(Extended(kInfinity) == Extended(kInfinity));
  EXPECT_TRUE(Extended(1) + two(-63) > 1);
  EXPECT_TRUE(Extended(32768) > 32767.5);
  EXPECT_FALSE(Extended(kNaN) == Extended(kNaN));
  EXPECT_FALSE(Extended(kNaN) < 1 || Extended(kNaN) > 1 || Extended(kNaN) <= 1 ||
               Extended(kNaN) >= 1);
  EXPECT_TRUE(Extended(kNaN) != Extended(1));
}

TEST(Extended, FloorAndFraction) {
  struct Case {
    Extended x, whole, part;
  };
  const Case cases[] = {
      {Extended(2.5), Extended(2), Extended(0.5)},
      {Extended(-2.5), Extended(-3), Extended(0.5)},
      {Extended(-0.25), Extended(-1), Extended(0.75)},
      {Extended(0.25), Extended(0), Extended(0.25)},
      {Extended(-0.0), Extended(-0.0), Extended(0)},
      {Extended(-7), Extended(-7), Extended(0)},
      {Extended(kMax), Extended(kMax), Extended(0)},
      {two(-100), Extended(0), two(-100)},
      {-two(-100), Extended(-1),
       Extended(1) - two(-100)},  // rounds to 1: a tie below it is not reached
      {Extended(1) - two(-64), Extended(0), Extended(1) - two(-64)},
      {Extended(32767) + Extended(0.5), Extended(32767), Extended(0.5)},
  };
  for (const auto& c : cases) {
    EXPECT_PRED2(same, floor(c.x), c.whole) << c.x;
    EXPECT_PRED2(same, fraction(c.x), c.part) << c.x;
  }
}

TEST(Extended, ToDoubleAndSingleRoundOnceToEven) {
  struct Case {
    Extended x;
    double expected;
  };
  const double tiny = DBL_TRUE_MIN;
  const Case cases[] = {
      {Extended(kTop + 0x400), 9223372036854775808.0},  // a tie at the 53rd bit: even
      {Extended(kTop + 0xC00), 9223372036854779904.0},  // a tie at an odd bit: up
      {Extended(kTop + 0x401), 9223372036854777856.0},
      {Extended(kMax), 18446744073709551616.0},             // carries into 2^64
      {parts(false, kMax, 960), kInfinity},                 // beyond the largest Double
      {parts(false, 0xFFFFFFFFFFFFFBFFu, 960), DBL_MAX},    // just below half a unit above it
      {parts(false, 0xFFFFFFFFFFFFFC00u, 960), kInfinity},  // a tie at DBL_MAX (odd): up
      {parts(true, kTop, -1137), -tiny},
      {parts(false, kTop, -1138), 0.0},  // half the smallest: a tie, to 0
      {parts(false, kTop + 1, -1138), tiny},
      {parts(false, 3ull << 62, -1137), 2 * tiny},  // 1.5 x the smallest: to even
      {parts(false, 5ull << 61, -1136), 2 * tiny},  // 2.5 x: to even
      {parts(false, kMax, -1086), DBL_MIN},         // a subnormal that rounds to normal
      {parts(false, kTop, -1200), 0.0},
      {parts(true, kTop, -1200), -0.0},
      {Extended(1e-310), 1e-310},
      {Extended(kNaN), kNaN},
  };
  for (const auto& c : cases) {
    const double d = c.x.toDouble();
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(d));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(c.expected))
          << c.x << ": " << d;
    }
  }
  // To a Single by way of a Double: 1 + 2^-24 + 2^-60 becomes 1 + 2^-24 as a
  // Double, a tie that goes to 1 as a Single (straight from 64 bits it would
  // go up).
  EXPECT_EQ((Extended(1) + two(-24) + two(-60)).toSingle(), 1.0f);
  EXPECT_EQ(Extended(1e39).toSingle(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Extended(0.1).toSingle(), 0.1f);
}

// m x 10^e against its exact value, rounded once (worked out in exact
// rational arithmetic). The first rows lie within 2^-60 of a point halfway
// between two 64-bit significands: the rounding is decided exactly there.
// In the first two the 192-bit product lies so far below the exact value
// that its bits after the 64th read as about 2^-63 of a unit below one
// half, while the exact value lies above it.
TEST(Extended, ScalingByPowersOfTenIsCorrectlyRounded) {
  struct Case {
    std::uint64_t m;
    int e;
    std::uint64_t significand;
    int exponent;
  };
  const Case cases[] = {
      {18257803822341231233u, 146, 0xFDA44F21B371844Eu, 485},    // 3.2e-20
      {13897096231491719600u, 165, 0xD1516BD67061A9D2u, 548},    // 2.0e-20
      {6733834843307131081u, 185, 0x8974DEEE29906E88u, 614},     // 1.7e-23
      {6564618192351773767u, -127, 0xC5575C55A85F9DDDu, -423},   // 2.9e-22
      {1137594869712995571u, 130, 0xE3C185A9AAFC6AB2u, 428},     // 3.4e-22
      {2275189739425991142u, 130, 0xE3C185A9AAFC6AB2u, 429},     // 3.4e-22
      {4550379478851982284u, 130, 0xE3C185A9AAFC6AB2u, 430},     // 3.4e-22
      {9100758957703964568u, 130, 0xE3C185A9AAFC6AB2u, 431},     // 3.4e-22
      {6645396812791094017u, -147, 0x9367677BD36471F0u, -489},   // 7.2e-22
      {2156916185512658537u, -328, 0x9ED241743B148492u, -1092},  // 1.6e-21
      {4313832371025317074u, -328, 0x9ED241743B148492u, -1091},  // 1.6e-21
      {8627664742050634148u, -328, 0x9ED241743B148492u, -1090},  // 1.6e-21
      {7368444294695637049u, 279, 0xB444C25596EB7060u, 926},     // 1.8e-21
      {7136593768505787697u, -109, 0xBA14796A877C6939u, -363},   // 4.5e-21
      {681608180475778561u, -51, 0xE280CFAD818FFC45u, -174},     // 4.5e-21
      {1363216360951557122u, -51, 0xE280CFAD818FFC45u, -173},    // 4.5e-21
      {2726432721903114244u, -51, 0xE280CFAD818FFC45u, -172},    // 4.5e-21
      {5452865443806228488u, -51, 0xE280CFAD818FFC45u, -171},    // 4.5e-21
      {5143821113785381921u, 252, 0x9BC955CFDAF7901Au, 836},     // 5.7e-21
      {9809160148386750473u, -223, 0x9D768F1794BD7563u, -741},   // 6.2e-21
      {9036002824933426073u, 94, 0x964AEFE8969EC883u, 312},      // 6.3e-21
      {898047831793433643u, -249, 0xB2764F1FE8546252u, -831},    // 6.5e-21
      {1796095663586867286u, -249, 0xB2764F1FE8546252u, -830},   // 6.5e-21
      {3592191327173734572u, -249, 0xB2764F1FE8546252u, -829},   // 6.5e-21
      {7184382654347469144u, -249, 0xB2764F1FE8546252u, -828},   // 6.5e-21
      {9968253535887751667u, -144, 0xD7ED5955BD6AF0BBu, -479},   // 7.2e-21
      {3248751692212687999u, -164, 0xCFB42A9819E17A5Au, -547},   // 7.3e-21
      {6497503384425375998u, -164, 0xCFB42A9819E17A5Au, -546},   // 7.3e-21
      {3775686800289631401u, -175, 0xA5E2393C29631FBFu, -583},   // 8.0e-21
      {7551373600579262802u, -175, 0xA5E2393C29631FBFu, -582},   // 8.0e-21
      {9656322849684964617u, 44, 0x963A86496B5F39B5u, 146},      // 8.0e-21
      {8965157263531703087u, 43, 0xDF29472FDFC52A5Eu, 142},      // 8.8e-21
      {5126928617400175207u, -72, 0xFB6C814A7F0A2EB8u, -241},    // 1.0e-20
      {9873833201700389897u, -186, 0x950DCC84F8B75161u, -618},   // 1.0e-20
      {2276465435223929089u, -285, 0x96549D9CAD26105Fu, -949},   // 1.1e-20
      {4552930870447858178u, -285, 0x96549D9CAD26105Fu, -948},   // 1.1e-20
      {9105861740895716356u, -285, 0x96549D9CAD26105Fu, -947},   // 1.1e-20
      {1405888692379159387u, -269, 0xCE25AA4329860B1Eu, -897},   // 1.1e-20
      {2811777384758318774u, -269, 0xCE25AA4329860B1Eu, -896},   // 1.1e-20
      {5623554769516637548u, -269, 0xCE25AA4329860B1Eu, -895},   // 1.1e-20
      {7029443461895796935u, -270, 0xCE25AA4329860B1Eu, -898},   // 1.1e-20
      {2419886404464830213u, -132, 0xBEB25EBEEE83DA0Du, -441},   // 1.1e-20
      {3899518915465557165u, 89, 0xAA06606190670F18u, 294},
      {3355332141614529191u, -27, 0xE693A0952A7ADB5Au, -92},  // 1.3e-19
      {326926978489969931u, -27, 0xB3BAE1BF7F70920Fu, -95},   // 4.0e-19
      {1307707913959879724u, -27, 0xB3BAE1BF7F70920Fu, -93},  // 4.0e-19
      {375099902844997941u, -26, 0x80E222E9D46648C4u, -91},   // 6.7e-19
      {5u, -1, 0x8000000000000000u, -64},                     // exactly 0.5
      {9999999999999999995u, -19, 0xFFFFFFFFFFFFFFF7u, -64},  // 0.9999999999999999995
      {1u, 0, 0x8000000000000000u, -63},
      {1u, -1, 0xCCCCCCCCCCCCCCCDu, -67},
      {1u, 1, 0xA000000000000000u, -60},
      {12345678901234567u, -27, 0xD92FFEB1B7608909u, -100},
      {9999999999999999999u, 27, 0xE0352F62A19E306Du, 89},
      {1u, 308, 0x8E679C2F5E44FF8Fu, 960},
      {1u, -343, 0xBF29DCABA82FDEAEu, -1203},
      {1u, 28, 0x813F3978F8940984u, 30},
      {1u, -28, 0xFD87B5F28300CA0Eu, -157},
      {9999999999999999999u, -343, 0xCF42894A5DCE35E9u, -1140},
      {9999999999999999999u, 308, 0x9A65406D44A5C902u, 1023},
  };
  for (const auto& c : cases) {
    EXPECT_PRED2(same, Extended::scaledByPowerOfTen(c.m, c.e),
                 parts(false, c.significand, c.exponent))
        << c.m << "e" << c.e;
  }
  EXPECT_PRED2(same, Extended::scaledByPowerOfTen(0, 100), Extended());
  EXPECT_THROW(Extended::scaledByPowerOfTen(1, 309), std::out_of_range);
  EXPECT_THROW(Extended::scaledByPowerOfTen(1, -344), std::out_of_range);
}

}  // namespace
}  // namespace tormex
