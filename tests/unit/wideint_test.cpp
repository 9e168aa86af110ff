/*
 * Checks the 128-bit and 192-bit integer arithmetic, its rounding to a 64-bit significand, and the
 * multi-word BigUnsigned. Tables hold worked results at the edges: carries between words, the
 * largest operands and rounding ties. Products and divisions also run on random operands from
 * fixed seeds, where one operation is checked by its inverse. Uint128 and Uint192 values are
 * written with the highest word first, so {1, 0} is 2^64.
 */
#include "textio/wideint.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace tormex {
namespace {

constexpr std::uint64_t kMax = ~std::uint64_t{0};
// The top bit alone: the smallest significand that fills all 64 bits.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

TEST(WideInt, ProductsNativeAndPortable) {
  struct Case {
    std::uint64_t a, b;
    Uint128 product;
  };
  // For the largest factors, (2^64 - 1)^2 = 2^128 - 2^65 + 1, which is 2^64 - 2 in the high word
  // and 1 in the low one.
  const Case cases[] = {
      {0, kMax, {0, 0}},
      {1, kMax, {0, kMax}},
      {kMax, kMax, {kMax - 1, 1}},
      {kTop, 2, {1, 0}},
      {0xFFFFFFFFu, 0xFFFFFFFFu, {0, 0xFFFFFFFE00000001u}},
      {0x100000000u, 0x100000000u, {1, 0}},
      {0xDEADBEEFCAFEBABEu, 0x0123456789ABCDEFu, {0x00FD5BDEEEB2A01Du, 0x7EB689F4EA447D62u}},
      {10'000'000'000'000'000'000u,
       10'000'000'000'000'000'000u,
       {0x4B3B4CA85A86C47Au, 0x098A224000000000u}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multiply(c.a, c.b), c.product) << c.a << " x " << c.b;
    EXPECT_EQ(multiplyPortably(c.a, c.b), c.product) << c.a << " x " << c.b;
  }
  // The native product (where there is one) and the portable one agree, and
  // the product divided by one factor gives the other.
  std::mt19937_64 random(12);
  for (int i = 0; i < 200000; ++i) {
    // The random shift varies the operands' widths from 64 bits down to a few. Unshifted, nearly
    // all would be close to full width.
    const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    const Uint128 p = multiplyPortably(a, b);
    ASSERT_EQ(multiply(a, b), p) << a << " x " << b;
    // Built-in unsigned multiplication wraps modulo 2^64, so it gives the low word independently.
    ASSERT_EQ(p.low, a * b);
    // A quotient fits 64 bits only if the high word is below the divisor. A correct product meets
    // this for any nonzero a.
    if (a != 0 && p.high < a) {
      const Division d = divide(p, a);
      ASSERT_EQ(d.quotient, b);
      ASSERT_EQ(d.remainder, 0u);
    }
  }
}

// Carries must pass through the middle word: (2^64 - 1) x 2 is 2^65 - 2, so the middle word
// becomes 1 and the low one 2^64 - 2.
TEST(WideInt, ProductOf128And64Bits) {
  EXPECT_EQ(multiply(Uint128{kMax, kMax}, kMax), (Uint192{kMax - 1, kMax, 1}));
  EXPECT_EQ(multiply(Uint128{1, 0}, kTop), (Uint192{0, kTop, 0}));
  EXPECT_EQ(multiply(Uint128{0, kMax}, 2), (Uint192{0, 1, kMax - 1}));
  EXPECT_EQ(multiply(Uint128{kTop, 1}, 4), (Uint192{2, 0, 4}));
}

TEST(WideInt, ShiftsAndSums) {
  const Uint128 x{0x0123456789ABCDEFu, 0xFEDCBA9876543210u};
  struct Case {
    int n;
    Uint128 left, right;
  };
  // Counts of 0, below 64, exactly 64 and above 64 differ in how bits cross between the words. C++
  // leaves a shift of a 64-bit word by 64 or more undefined, so the edges matter.
  const Case cases[] = {
      {0, x, x},
      {4, {0x123456789ABCDEFFu, 0xEDCBA98765432100u}, {0x00123456789ABCDEu, 0xFFEDCBA987654321u}},
      {64, {0xFEDCBA9876543210u, 0}, {0, 0x0123456789ABCDEFu}},
      {68, {0xEDCBA98765432100u, 0}, {0, 0x00123456789ABCDEu}},
      {127, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shiftLeft(x, c.n), c.left) << c.n;
    EXPECT_EQ(shiftRight(x, c.n), c.right) << c.n;
  }
  // The table's 127 row gives zero both ways because x has neither its lowest nor its highest bit
  // set. Here a single bit travels the full distance.
  EXPECT_EQ(shiftLeft(Uint128{0, 1}, 127), (Uint128{kTop, 0}));
  EXPECT_EQ(shiftRight(Uint128{kTop, 0}, 127), (Uint128{0, 1}));
  // A carry into the high word, then the borrow that undoes it.
  EXPECT_EQ(add(Uint128{0, kMax}, Uint128{0, 1}), (Uint128{1, 0}));
  EXPECT_EQ(subtract(Uint128{1, 0}, Uint128{0, 1}), (Uint128{0, kMax}));
  EXPECT_EQ(bitWidth(Uint128{}), 0);
  EXPECT_EQ(bitWidth(Uint128{1, 0}), 65);
  EXPECT_LT((Uint128{0, kMax}), (Uint128{1, 0}));
}

TEST(WideInt, DivisionBy64Bits) {
  struct Case {
    Uint128 n;
    std::uint64_t d, quotient, remainder;
  };
  // The row with 9 in the high word has the largest dividend allowed for 10: the quotient is all
  // ones and the remainder is 9.
  const Case cases[] = {
      {{0, 100}, 7, 14, 2},
      {{9, kMax}, 10, kMax, 9},  // (10 x 2^64 - 1) / 10
      {{kMax - 1, 0}, kMax, kMax - 1, kMax - 1},
      {{0x52B7D2DCC80CD2E3u, 0xFFFFFFFFFFFFFFFFu},
       10'000'000'000'000'000'000u,
       10'995'116'277'759'999'999u,
       9'999'999'999'999'999'999u},
      {{1, 0}, 3, 0x5555555555555555u, 1},
      {{0x7FFFFFFF, 0x80000000FFFFFFFFu}, 0x80000000u, 0xFFFFFFFF00000001u, 0x7FFFFFFFu},
  };
  for (const auto& c : cases) {
    const Division d = divide(c.n, c.d);
    EXPECT_EQ(d.quotient, c.quotient) << c.n.high << ' ' << c.n.low << " / " << c.d;
    EXPECT_EQ(d.remainder, c.remainder) << c.n.high << ' ' << c.n.low << " / " << c.d;
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    // The shift binds tighter than the |, so the lowest bit is set last and the divisor is never
    // zero.
    const std::uint64_t d = random() >> (random() % 63) | 1;
    // Reducing the high word modulo d keeps it below d, so the quotient fits 64 bits.
    const Uint128 n{random() % d, random()};
    const Division q = divide(n, d);
    // A remainder below d together with q x d + r = n allows just one quotient, so no second
    // division is needed as a reference.
    ASSERT_LT(q.remainder, d);
    ASSERT_EQ(add(multiply(q.quotient, d), Uint128{0, q.remainder}), n)
        << n.high << ' ' << n.low << " / " << d;
  }
}

TEST(WideInt, RoundingTo64Bits) {
  struct Case {
    Uint192 x;
    // Set when nonzero bits lie below the lowest bit of x. It turns an apparent tie into a value
    // above half, which must round up.
    bool sticky;
    std::uint64_t significand;
    int exponent;
  };
  // The value is significand x 2^exponent. 2^64 + 5 has 65 bits and loses one: 2^63 + 2 with half
  // a unit left over, a tie that stays at the even significand. If all 64 kept bits are ones,
  // rounding up gives 2^64, stored as 2^63 with the exponent one higher.
  const Case cases[] = {
      {{0, 0, 12345}, false, 12345, 0},  // below 2^64: exact
      {{0, 0, 0}, false, 0, 0},
      {{0, 1, 0}, false, kTop, 1},
      {{0, 1, 1}, false, kTop, 1},             // 2^64 + 1: half a unit below even
      {{0, 1, 2}, false, kTop + 1, 1},         // exact
      {{0, 1, 3}, false, kTop + 2, 1},         // a tie, to even (up)
      {{0, 1, 5}, false, kTop + 2, 1},         // a tie, to even (down)
      {{0, 1, 5}, true, kTop + 3, 1},          // just above the tie
      {{0, kMax, kMax}, false, kTop, 65},      // carries out of the significand
      {{0, kMax, kTop - 1}, false, kMax, 64},  // just below half a unit
      {{0, kMax, kTop}, false, kTop, 65},      // a tie at an odd significand
      {{1, kTop, 0}, false, 0xC000000000000000u, 65},
      {{kTop, kTop, 0}, false, kTop, 128},  // a tie at an even significand
      {{kTop, kTop, 1}, false, kTop + 1, 128},
      {{kTop, kTop, 0}, true, kTop + 1, 128},
      {{kTop + 1, kTop, 0}, false, kTop + 2, 128},
  };
  for (const auto& c : cases) {
    const Rounded64 r = roundTo64(c.x, c.sticky);
    EXPECT_EQ(r.significand, c.significand) << c.x.high << ' ' << c.x.middle << ' ' << c.x.low;
    EXPECT_EQ(r.exponent, c.exponent) << c.x.high << ' ' << c.x.middle << ' ' << c.x.low;
  }
  EXPECT_FALSE(roundTo64(Uint128{0, 7}).inexact);
  EXPECT_TRUE(roundTo64(Uint128{1, 1}).inexact);
  // With the sticky bit set, a value below 2^64 is moved up to the top bit, unlike 12345 in the
  // table, which stays as it is.
  EXPECT_EQ(roundTo64(Uint128{0, 1}, true).significand, kTop);  // 1 + a little
}

TEST(WideInt, BigUnsignedIsExact) {
  BigUnsigned ten308(1);
  ten308.multiplyByPowerOfTen(308);
  // 10^308 lies between 2^1023 and 2^1024, which the two comparisons below confirm.
  EXPECT_EQ(ten308.bitWidth(), 1024);  // 10^308 < 2^1024
  BigUnsigned two1023(1);
  two1023.shiftLeft(1023);
  EXPECT_EQ(compare(two1023, ten308), std::strong_ordering::less);
  two1023.shiftLeft(1);
  EXPECT_EQ(compare(two1023, ten308), std::strong_ordering::greater);
  // Rounded to 64 bits: the top three words decide, the lower ones only as
  // a sticky bit.
  Rounded64 r = ten308.roundTo64();
  EXPECT_EQ(r.significand, 0x8E679C2F5E44FF8Fu);
  // 1024 bits less the 64 kept leave an exponent of 960.
  EXPECT_EQ(r.exponent, 960);
  ten308.multiplyBy(9'999'999'999'999'999'999u);
  r = ten308.roundTo64();
  EXPECT_EQ(r.significand, 0x9A65406D44A5C902u);
  EXPECT_EQ(r.exponent, 1023);
  // 5^27 x 5^27 x 5 x 2^55 = 10^55, computed two ways.
  BigUnsigned a(7450580596923828125u);
  a.multiplyBy(7450580596923828125u);
  a.multiplyBy(5);
  a.shiftLeft(55);
  BigUnsigned b(1);
  b.multiplyByPowerOfTen(55);
  EXPECT_EQ(compare(a, b), std::strong_ordering::equal);
  // Ties: (2^64 + 1) x 2^136 to even (down), (2^64 + 3) x 2^136 to even (up).
  BigUnsigned tie(Uint128{1, 1});
  // The shift leaves the lowest word zero, below the three that decide. It must not set the sticky
  // bit, or this tie would round up.
  tie.shiftLeft(136);
  r = tie.roundTo64();
  EXPECT_EQ(r.significand, kTop);
  EXPECT_EQ(r.exponent, 137);
  BigUnsigned oddTie(Uint128{1, 3});
  oddTie.shiftLeft(136);
  EXPECT_EQ(oddTie.roundTo64().significand, kTop + 2);
  EXPECT_EQ(compare(BigUnsigned(), BigUnsigned(0u)), std::strong_ordering::equal);
  EXPECT_EQ(compare(BigUnsigned(Uint128{1, 0}), BigUnsigned(kMax)), std::strong_ordering::greater);
  BigUnsigned huge(1);
  // The single bit would land just above the highest word. The shift has to throw, not lose it.
  EXPECT_THROW(huge.shiftLeft(BigUnsigned::kWords * 64), std::length_error);
}

}  // namespace
}  // namespace tormex
