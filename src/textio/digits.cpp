#include "textio/digits.h"

#include <algorithm>
#include <charconv>

namespace tormex {

namespace {

void dropTrailingZeros(Digits& x) {
  while (x.n > 0 && x.d[static_cast<std::size_t>(x.n - 1)] == '0') --x.n;
}

// Whole numbers up to 10^24 are divided by 10^k as by 2^k and then 5^k.
constexpr int kLargestDivisorPower = 24;

// The eight decimal digits of x (below 10^8), leading zeros included.
void writeEightDigits(std::uint32_t x, char* out) {
  const std::uint32_t high = x / 10000;
  const std::uint32_t low = x % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

// The 16 decimal digits of t (below 10^16), leading zeros included.
void writeSixteenDigits(std::uint64_t t, char* out) {
  writeEightDigits(static_cast<std::uint32_t>(t / 100'000'000), out);
  writeEightDigits(static_cast<std::uint32_t>(t % 100'000'000), out + 8);
}

// Takes the first 16 significant digits of a scientific text "d.ddd...e+X"
// that to_chars wrote.
void takeScientific(const char* text, const char* end, Digits& x) {
  x.d[0] = text[0];
  std::copy(text + 2, text + 17, x.d.begin() + 1);
  const char* e = std::find(text, end, 'e');
  int power = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, power);
  x.n = 16;
  x.exp = power + 1;
}

}  // namespace

Digits digitsOfInteger(int value) {
  Digits x;
  const unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  if (magnitude == 0) return x;
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  x.n = static_cast<int>(end - buffer);
  x.exp = x.n;
  std::copy(buffer, end, x.d.begin());
  dropTrailingZeros(x);
  return x;
}

bool cutToIntegerGenerally(double a, std::uint64_t& t, int& exp) {
  std::uint64_t m = 0;
  int q = 0;
  decompose(a, m, q);
  // a = m * 2^q lies in [2^(b-1), 2^b), so its decimal exponent is
  // floor((b - 1) log10 2) + 1 or one more. The multiply-shift computes
  // that floor exactly for |b - 1| below 1200.
  const int mBits = std::bit_width(m);
  const int b = q + mBits;
  const int estimate = (((b - 1) * 78913) >> 18) + 1;
  const int scale = 16 - estimate;  // a * 10^scale lies in [1e15, 2e16)

  if (scale >= 0 && scale < static_cast<int>(kPowersOf5.size())) {
    // a * 10^scale = m * 5^scale * 2^(q + scale); m * 5^scale fits in 128 bits.
    const Uint192 wide = multiply(kPowersOf5[static_cast<std::size_t>(scale)], m);
    const Uint128 product{wide.middle, wide.low};
    const int shift = q + scale;
    if (shift >= 0) {
      t = shiftLeft(product, shift).low;
    } else if (shift > -128) {
      t = shiftRight(product, -shift).low;
    } else {
      return false;
    }
  } else if (scale < 0 && -scale <= kLargestDivisorPower && q >= 0 && mBits + q <= 128) {
    // A whole number below 2^128, divided by 2^k and then by 5^k (k = -scale);
    // the quotient is below 2^55, so the first step leaves less than 5^k x 2^64.
    const Uint128 whole = shiftRight(shiftLeft(Uint128{0, m}, q), -scale);
    t = divide(whole, kPowersOf5[static_cast<std::size_t>(-scale)].low).quotient;
  } else {
    return false;
  }
  exp = estimate;
  if (t >= k1e16) {
    t /= 10;
    ++exp;
  }
  return true;
}

Digits cutDigits(double a) {
  Digits x;
  std::uint64_t t = 0;
  int power = 0;
  if (cutToInteger(a, t, power)) {
    writeSixteenDigits(t, x.d.data());
    x.n = 16;
    x.exp = power;
    dropTrailingZeros(x);
    return x;
  }

  // Very small or very large: 24 correctly rounded digits. Their first 16
  // are the cut digits unless rounding carried into the 16th, which can only
  // leave digits 17 to 24 all zero; only then, and only when the exact value
  // has more than 24 digits, is the whole exact expansion needed.
  char text[40];
  const auto end =
      std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, 23).ptr;
  takeScientific(text, end, x);
  std::uint64_t m = 0;
  int q = 0;
  decompose(a, m, q);
  const long digitBound = q >= 0 ? x.exp : static_cast<long>(x.exp) - q;
  const bool tailZero = std::all_of(text + 17, text + 25, [](char c) { return c == '0'; });
  if (digitBound > 24 && tailZero) {
    // A double has at most 767 significant digits: 781 are exact.
    char full[800];
    const auto fullEnd =
        std::to_chars(full, full + sizeof full, a, std::chars_format::scientific, 780).ptr;
    takeScientific(full, fullEnd, x);
  }
  dropTrailingZeros(x);
  return x;
}

void roundDigits(Digits& x, int keep) {
  if (x.n == 0 || keep >= x.n) return;
  if (keep < 0) {
    x.n = 0;
    return;
  }
  if (keep == 0) {
    if (x.d[0] >= '5') {
      x.d[0] = '1';
      x.n = 1;
      ++x.exp;
    } else {
      x.n = 0;
    }
    return;
  }
  const bool up = x.d[static_cast<std::size_t>(keep)] >= '5';
  x.n = keep;
  if (!up) {
    dropTrailingZeros(x);
    return;
  }
  int i = keep - 1;
  while (i >= 0 && x.d[static_cast<std::size_t>(i)] == '9') --i;
  if (i < 0) {  // carried into a new digit: "99.6" to "100"
    x.d[0] = '1';
    x.n = 1;
    ++x.exp;
    return;
  }
  ++x.d[static_cast<std::size_t>(i)];
  x.n = i + 1;  // the nines after it became trailing zeros
}

}  // namespace tormex
