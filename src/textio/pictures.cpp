#include "textio/pictures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "textio/text.h"
#include "textio/wideint.h"

namespace tormex {

namespace {

constexpr char kYen = '\x5C';  // the yen sign in single-byte Japanese text
constexpr int kMaxNumericPositions = 24;

// ---------------------------------------------------------------------------
// Parsing

bool byteAt(std::string_view p, std::size_t i, char c) { return i < p.size() && p[i] == c; }

// The length of a numeric field's start at i ("#", the "." of ".#", "**",
// "**" with the yen byte, two yen bytes), setting what the start implies;
// 0 when no numeric field starts there.
std::size_t numericStart(std::string_view p, std::size_t i, PictureField& f) {
  if (byteAt(p, i, '#')) {
    f.integerPositions = 1;
    return 1;
  }
  if (byteAt(p, i, '.') && byteAt(p, i + 1, '#')) {
    f.hasPoint = true;
    return 1;
  }
  if (byteAt(p, i, '*') && byteAt(p, i + 1, '*')) {
    f.asteriskFill = true;
    if (byteAt(p, i + 2, kYen)) {
      f.yen = true;
      f.integerPositions = 3;
      return 3;
    }
    f.integerPositions = 2;
    return 2;
  }
  if (byteAt(p, i, kYen) && byteAt(p, i + 1, kYen)) {
    f.yen = true;
    f.integerPositions = 2;
    return 2;
  }
  return 0;
}

// A numeric field at i, a leading "+" included; returns the position after
// it, or i when no numeric field starts there.
std::size_t parseNumericField(std::string_view p, std::size_t i, PictureField& f) {
  f = PictureField{};
  std::size_t j = i;
  if (byteAt(p, j, '+')) {
    const std::size_t start = numericStart(p, j + 1, f);
    if (start == 0) return i;
    f.leadingPlus = true;
    f.integerPositions += 1;
    j += 1 + start;
  } else {
    const std::size_t start = numericStart(p, j, f);
    if (start == 0) return i;
    j += start;
  }
  if (!f.hasPoint) {
    while (j < p.size() && (p[j] == '#' || p[j] == ',')) {
      if (p[j] == ',') f.thousands = true;
      ++f.integerPositions;
      ++j;
    }
    if (byteAt(p, j, '.')) {
      f.hasPoint = true;
      ++j;
    }
  }
  if (f.hasPoint) {
    while (byteAt(p, j, '#')) {
      ++f.decimals;
      ++j;
    }
  }
  std::size_t carets = 0;
  while (carets < 5 && byteAt(p, j + carets, '^')) ++carets;
  if (carets == 5) {
    f.exponentDigits = 3;
    j += 5;
  } else if (carets == 4) {
    f.exponentDigits = 2;
    j += 4;
  }
  if (!f.leadingPlus && (byteAt(p, j, '-') || byteAt(p, j, '+'))) {
    f.trailingSign = p[j];
    ++j;
  }
  return j;
}

bool isLead(char c) { return isLeadByte(static_cast<unsigned char>(c)); }

// ---------------------------------------------------------------------------
// Digits of a number

// A magnitude as 0.d1...dn times 10 to the power exp; n = 0 for zero. The
// digits are characters, d1 is not '0' and there are no trailing zeros.
struct Digits {
  std::array<char, 24> d{};
  int n = 0;
  int exp = 0;
};

void dropTrailingZeros(Digits& x) {
  while (x.n > 0 && x.d[static_cast<std::size_t>(x.n - 1)] == '0') --x.n;
}

constexpr std::array<Uint128, 33> kPowersOf5 = [] {
  std::array<Uint128, 33> p{};
  p[0] = {0, 1};
  for (std::size_t i = 1; i < p.size(); ++i) {
    const Uint192 next = multiply(p[i - 1], 5);
    p[i] = {next.middle, next.low};
  }
  return p;
}();

// Whole numbers up to 10^24 are divided by 10^k as by 2^k and then 5^k.
constexpr int kLargestDivisorPower = 24;

constexpr std::uint64_t k1e16 = 10'000'000'000'000'000ULL;

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The eight decimal digits of x (below 10^8), leading zeros included.
void writeEightDigits(std::uint32_t x, char* out) {
  const std::uint32_t high = x / 10000;
  const std::uint32_t low = x % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

Digits integerDigits(Integer value) {
  Digits x;
  const unsigned magnitude = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
  if (magnitude == 0) return x;
  char buffer[8];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  x.n = static_cast<int>(end - buffer);
  x.exp = x.n;
  std::copy(buffer, end, x.d.begin());
  dropTrailingZeros(x);
  return x;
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

constexpr std::array<std::uint64_t, 20> kPowersOf10u64 = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// A positive finite double as m * 2^q, m a whole number below 2^53.
void decompose(double a, std::uint64_t& m, int& q) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52);
  m = bits & ((std::uint64_t{1} << 52) - 1);
  q = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
}

// The first 16 significant digits of a positive finite double's exact value
// as one integer: t = floor(a * 10^(16 - exp)), 10^15 <= t < 10^16, so that
// a = 0.d1...d16... * 10^exp. Exact with 128-bit arithmetic for magnitudes
// from about 10^-17 to 10^38; false outside.
bool cutToInteger(double a, std::uint64_t& t, int& exp) {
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

// The 16 decimal digits of t (below 10^16), leading zeros included.
void writeSixteenDigits(std::uint64_t t, char* out) {
  writeEightDigits(static_cast<std::uint32_t>(t / 100'000'000), out);
  writeEightDigits(static_cast<std::uint32_t>(t % 100'000'000), out + 8);
}

// The first 16 significant digits of a positive finite double's exact value,
// cut without rounding.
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

// Keeps the first `keep` digits, adding one unit to the last kept digit when
// the first dropped one is 5 or more. keep = 0 leaves one unit of the next
// higher position or zero; keep < 0 leaves zero.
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
  if (i < 0) {
    x.d[0] = '1';
    x.n = 1;
    ++x.exp;
    return;
  }
  ++x.d[static_cast<std::size_t>(i)];
  x.n = i + 1;  // the nines after it became trailing zeros
}

// ---------------------------------------------------------------------------
// Numeric fields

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

// The digits of a rounded value, given two ways: a digit string (the value
// 0.d1...dn * 10^pointExp), or the integer part and the decimals as whole
// numbers. Each writes the k integer digits, with a "," between groups of
// three when asked, and the D decimals.
struct DigitString {
  const Digits& r;
  int pointExp;
  void integerDigits(NumberText& out, int k, bool thousands) const {
    for (int i = 0; i < k; ++i) {
      if (i > 0 && thousands && (k - i) % 3 == 0) out.put(',');
      out.put(i < r.n ? r.d[static_cast<std::size_t>(i)] : '0');
    }
  }
  void decimals(NumberText& out, int count) const {
    for (int j = 1; j <= count; ++j) {
      const int index = pointExp - 1 + j;
      out.put(index >= 0 && index < r.n ? r.d[static_cast<std::size_t>(index)] : '0');
    }
  }
};

// Writes the last `count` digits of x ending at end, two at a time.
template <class Unsigned>
void writeDigitPairsBefore(char* end, Unsigned x, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (x % 100)], 2);
    x /= 100;
  }
  if (count == 1) end[-1] = static_cast<char>('0' + x % 10);
}

// The same in 32 bits when x fits, which is cheaper.
void writeDigitsBefore(char* end, std::uint64_t x, int count) {
  if (x <= UINT32_MAX) {
    writeDigitPairsBefore(end, static_cast<std::uint32_t>(x), count);
  } else {
    writeDigitPairsBefore(end, x, count);
  }
}

struct WholeAndFraction {
  std::uint64_t whole;     // k digits
  std::uint64_t fraction;  // below 10^D
  void integerDigits(NumberText& out, int k, bool thousands) const {
    char* p = out.bytes + out.length;
    if (!thousands || k <= 3) {
      writeDigitsBefore(p + k, whole, k);
      out.length += k;
      return;
    }
    // Groups of three from the last digit back, a "," before each but the
    // first.
    const int commas = (k - 1) / 3;
    p += k + commas;
    out.length += k + commas;
    std::uint64_t x = whole;
    for (int i = 1; i <= k; ++i) {
      *--p = static_cast<char>('0' + x % 10);
      x /= 10;
      if (i % 3 == 0 && i < k) *--p = ',';
    }
  }
  void decimals(NumberText& out, int count) const {
    writeDigitsBefore(out.bytes + out.length + count, fraction, count);
    out.length += count;
  }
};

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
  value.integerDigits(out, k, thousands);
  if (reservedZero) out.put('0');
  if (f.hasPoint) {
    out.put('.');
    value.decimals(out, f.decimals);
  }
  out.put(exponent);
  if (f.trailingSign != 0) out.put(sign);
  return true;
}

// The exponent form's mantissa: I integer digits (a position stays free for
// a sign in front and for the yen sign) and M = I + D significant digits,
// at least one.
struct Mantissa {
  int integerDigits;
  int significant;
};

Mantissa mantissaOf(const PictureField& f) {
  const int integerDigits =
      std::max(f.integerPositions - (f.yen ? 1 : 0) - (f.trailingSign != 0 ? 0 : 1), 0);
  const int significant = integerDigits + f.decimals;
  if (significant <= 0) return {1, 1};
  return {integerDigits, significant};
}

// The letter, the exponent's sign and two or three digits; with two, a
// magnitude of 100 or more shows "%" for its tens.
struct ExponentText {
  char bytes[5];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

ExponentText exponentText(const PictureField& f, char letter, int power) {
  const int magnitude = power < 0 ? -power : power;
  ExponentText e;
  e.bytes[e.length++] = letter;
  e.bytes[e.length++] = power < 0 ? '-' : '+';
  if (f.exponentDigits == 3) e.bytes[e.length++] = static_cast<char>('0' + magnitude / 100);
  if (f.exponentDigits != 3 && magnitude >= 100) {
    e.bytes[e.length++] = '%';
  } else {
    e.bytes[e.length++] = static_cast<char>('0' + magnitude / 10 % 10);
  }
  e.bytes[e.length++] = static_cast<char>('0' + magnitude % 10);
  return e;
}

// The exponent form: a mantissa with I integer digits, then the exponent.
void exponentForm(NumberText& out, const PictureField& f, const Digits& digits, char sign,
                  char letter, bool overflowed) {
  if (overflowed) out.put('%');
  auto [integerDigits, significant] = mantissaOf(f);
  Digits r = digits;
  roundDigits(r, significant);
  int power = 0;
  if (r.n == 0) {
    integerDigits = std::min(integerDigits, 1);
  } else {
    power = r.exp - integerDigits;
  }
  // The mantissa is never more than 2 positions wider than the field.
  layOut(out, f, DigitString{r, integerDigits}, integerDigits, false, sign,
         exponentText(f, letter, power).view());
}

char signOf(const PictureField& f, bool negative) {
  return negative ? '-' : (f.leadingPlus || f.trailingSign == '+') ? '+' : ' ';
}

// The general route: the number as its digit string, rounded to the field.
void formatNumber(NumberText& out, const PictureField& f, const Digits& digits, bool negative,
                  char letter) {
  const char sign = signOf(f, negative);
  if (f.exponentDigits != 0) {
    exponentForm(out, f, digits, sign, letter, false);
    return;
  }
  if (digits.n > 0 && digits.exp + f.decimals > 64) {
    exponentForm(out, f, digits, sign, letter, true);
    return;
  }
  Digits r = digits;
  roundDigits(r, r.exp + f.decimals);
  const int k = r.n == 0 ? 0 : std::max(r.exp, 0);
  if (!layOut(out, f, DigitString{r, r.exp}, k, f.thousands, sign, {})) {
    exponentForm(out, f, digits, sign, letter, true);
  }
}

// The number of decimal digits of x, 1 or more.
int decimalLength(std::uint64_t x) {
  const int estimate = (std::bit_width(x) * 1233) >> 12;  // floor(bits * log10 2)
  return estimate + (x >= kPowersOf10u64[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// Division by 10^k of a number below 2^55 as a multiplication: with
// s = 55 + ceil(log2 10^k) and M = ceil(2^s / 10^k), floor(n * M / 2^s) is
// floor(n / 10^k) for every such n (the error n * (M * 10^k - 2^s) / 2^s
// stays below 1). A hardware division costs many times more.
struct Reciprocal {
  std::uint64_t multiplier;  // below 2^56
  int shift;
};
constexpr int kDividendBits = 55;

constexpr std::array<Reciprocal, 20> kReciprocalsOf10 = [] {
  std::array<Reciprocal, 20> table{};
  for (std::size_t k = 0; k < table.size(); ++k) {
    const std::uint64_t divisor = kPowersOf10u64[k];
    const int bits = std::bit_width(divisor - 1);  // 2^bits >= divisor
    const int shift = kDividendBits + bits;
    // 2^shift / 2^64 < divisor: the quotient fits 64 bits.
    const Uint128 dividend = add(shiftLeft(Uint128{0, 1}, shift), Uint128{0, divisor - 1});
    table[k] = {divide(dividend, divisor).quotient, shift};
  }
  return table;
}();

static_assert(
    std::all_of(kReciprocalsOf10.begin(), kReciprocalsOf10.end(), [](const Reciprocal& r) {
      return r.multiplier < (std::uint64_t{1} << (kDividendBits + 1));  // n * M fits in 128 bits
    }));

std::uint64_t divideByPowerOf10(std::uint64_t n, int k) {
  const Reciprocal& r = kReciprocalsOf10[static_cast<std::size_t>(k)];
  return shiftRight(multiply(n, r.multiplier), r.shift).low;
}

// The cut digits t (below 10^16) rounded to units of 10^drop, 0 <= drop:
// t / 10^drop, one more when the remainder is at least half of 10^drop.
std::uint64_t roundToUnits(std::uint64_t t, int drop) {
  if (drop > 16) return 0;  // below half a unit (t < 10^16)
  const std::uint64_t unit = kPowersOf10u64[static_cast<std::size_t>(drop)];
  const std::uint64_t q = divideByPowerOf10(t, drop);
  return 2 * (t - q * unit) >= unit ? q + 1 : q;
}

// q units of 10^-D as its integer part and D decimals.
WholeAndFraction splitDecimals(std::uint64_t q, int decimals) {
  const std::uint64_t whole = divideByPowerOf10(q, decimals);
  return {whole, q - whole * kPowersOf10u64[static_cast<std::size_t>(decimals)]};
}

// The usual cases, the same rules on whole numbers: the 16 cut digits come
// as one integer t (the magnitude is t * 10^(exp - 16), cut), rounding is a
// division by a power of ten (roundToUnits), and the rounded value, q units
// of its last shown position, is laid out from its integer part and
// decimals as the general route lays out its rounded digit string.
//   Fixed form: q units of 10^-D, for a number with at most 16 digits up to
//   its last decimal (drop >= 0) that fits its field.
//   Exponent form (carets): q of M significant digits, for M up to 16.
// Returns false, writing nothing, when the general route must decide:
// digits not exactly computable here, more digits than that, or a number
// wider than its field (exponent form with "%").
bool formatUsualCase(NumberText& out, const PictureField& f, double magnitude, bool negative,
                     char letter) {
  if (f.decimals > 19) return false;
  std::uint64_t t = 0;  // 0 for zero
  int exp = 0;
  if (magnitude != 0 && !cutToInteger(magnitude, t, exp)) return false;
  const char sign = signOf(f, negative);

  if (f.exponentDigits != 0) {
    auto [integerDigits, significant] = mantissaOf(f);
    if (significant > 16) return false;
    std::uint64_t q = 0;
    int power = 0;
    if (t == 0) {
      integerDigits = std::min(integerDigits, 1);
    } else {
      q = roundToUnits(t, 16 - significant);
      if (q == kPowersOf10u64[static_cast<std::size_t>(significant)]) {  // carried: 99.6 -> 100
        q /= 10;
        ++exp;
      }
      power = exp - integerDigits;
    }
    // The mantissa is never more than 2 positions wider than the field.
    layOut(out, f, splitDecimals(q, f.decimals), integerDigits, false, sign,
           exponentText(f, letter, power).view());
    return true;
  }

  const int drop = 16 - exp - f.decimals;  // digits of t after the last shown one
  if (t != 0 && drop < 0) return false;
  const std::uint64_t q = t == 0 ? 0 : roundToUnits(t, drop);  // at most 10^16
  const WholeAndFraction value = splitDecimals(q, f.decimals);
  const int k = value.whole == 0 ? 0 : decimalLength(value.whole);
  return layOut(out, f, value, k, f.thousands, sign, {});
}

// ---------------------------------------------------------------------------
// Writes

constexpr char kSpaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

template <class Sink>
void appendSpaces(Sink& sink, std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min(count, sizeof kSpaces);
    sink.append(std::string_view(kSpaces, n));
    count -= n;
  }
}

// How many bytes of text a text field of `width` bytes shows: all of them
// when they fit; else `width`, or one less when byte `width` is the second
// byte of a double-byte character (a space then takes its place).
std::size_t shownBytes(std::string_view text, std::size_t width) {
  if (text.size() <= width) return text.size();
  // Find where the character holding byte `width` starts.
  std::size_t i = 0;
  while (i < width - 1) i += isLead(text[i]) ? 2 : 1;
  return i == width - 1 && isLead(text[i]) ? width - 1 : width;
}

template <class Sink>
void formatText(Sink& sink, const PictureField& f, std::string_view text) {
  if (f.textWidth == 0) {
    sink.append(text);
    return;
  }
  const auto width = static_cast<std::size_t>(f.textWidth);
  const std::size_t shown = shownBytes(text, width);
  sink.append(text.substr(0, shown));
  appendSpaces(sink, width - shown);
}

// Whether numbers take the usual-case route where it applies; tests turn it
// off to compare it with the general route.
enum class Route : bool { General, Usual };

template <Route route, class Sink>
std::optional<FailureCode> formatItem(Sink& sink, const PictureField& field,
                                      const PictureItem& item) {
  if (field.kind == PictureField::Kind::Text) {
    const auto* text = std::get_if<std::string_view>(&item);
    if (text == nullptr) return FailureCode::TypeMismatch;
    formatText(sink, field, *text);
    return std::nullopt;
  }
  // Every Integer and Single is exactly a Double.
  double value = 0;
  char letter = 'E';
  const auto* integer = std::get_if<Integer>(&item);
  if (integer != nullptr) {
    value = *integer;
  } else if (const auto* s = std::get_if<Single>(&item)) {
    value = *s;
  } else if (const auto* d = std::get_if<Double>(&item)) {
    value = *d;
    letter = 'D';
  } else {
    return FailureCode::TypeMismatch;
  }
  if (!std::isfinite(value)) return FailureCode::Overflow;
  const bool negative = value < 0;
  NumberText text;
  if (route == Route::General ||
      !formatUsualCase(text, field, std::fabs(value), negative, letter)) {
    Digits digits;
    if (integer != nullptr) {
      digits = integerDigits(*integer);
    } else if (value != 0) {
      digits = cutDigits(std::fabs(value));
    }
    formatNumber(text, field, digits, negative, letter);
  }
  sink.append(text.view());
  return std::nullopt;
}

template <Route route = Route::Usual, class Sink>
std::optional<FailureCode> formatItems(Sink& sink, const Picture& picture,
                                       std::span<const PictureItem> items) {
  if (picture.empty) return FailureCode::IllegalFunctionCall;
  if (items.empty()) return std::nullopt;
  const auto& segments = picture.segments;
  if (segments.empty()) {
    sink.append(picture.tail);
    return FailureCode::IllegalFunctionCall;
  }
  std::size_t at = 0;
  for (const PictureItem& item : items) {
    const auto& segment = segments[at];
    // The literal before a later field was written after the item before.
    if (at == 0) sink.append(segment.literal);
    if (static_cast<int>(at) == picture.tooLongSegment) return FailureCode::IllegalFunctionCall;
    if (auto failure = formatItem<route>(sink, segment.field, item)) return failure;
    if (++at == segments.size()) {
      sink.append(picture.tail);
      if (picture.endsInLeadByte) return FailureCode::IllegalFunctionCall;
      at = 0;
    } else {
      sink.append(segments[at].literal);
    }
  }
  return std::nullopt;
}

struct StringSink {
  std::string& out;
  // Most literals between fields are empty or a byte or two.
  void append(std::string_view bytes) {
    if (bytes.size() == 1) {
      out.push_back(bytes.front());
    } else if (!bytes.empty()) {
      out.append(bytes);
    }
  }
};

// Collects a write's bytes on the stack and hands them to the destination
// in as few pieces as the buffer allows.
struct DestinationSink {
  DestinationSink(Destination destination, const CallSite& callSite)
      : to(destination), site(callSite) {}
  Destination to;
  const CallSite& site;
  char buffer[512];
  std::size_t length = 0;

  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (length + bytes.size() > sizeof buffer) {
      flush();
      if (bytes.size() >= sizeof buffer) {
        writeBytes(to, bytes, site);
        return;
      }
    }
    std::memcpy(buffer + length, bytes.data(), bytes.size());
    length += bytes.size();
  }
  void flush() {
    if (length == 0) return;
    writeBytes(to, std::string_view(buffer, length), site);
    length = 0;
  }
};

// ---------------------------------------------------------------------------
// Planned pictures

// Fixed form up to four decimals: m * 5^D stays below 2^63 for every
// significand m of a Double (below 2^53).
constexpr int kPlannedDecimals = 4;
constexpr std::uint64_t k1e15 = 1'000'000'000'000'000ULL;

}  // namespace

[[gnu::noinline]] void PieceBuffer::grow(std::size_t n) {
  bytes_.resize(std::max(2 * bytes_.size(), size_ + n));
}

namespace {

// Appends the planned picture's frame (its literals with the field's fill
// between them) and returns where the field starts.
inline char* appendFrame(PieceBuffer& out, const PlannedPicture& p) {
  char* frame = nullptr;
  if (p.frame.size() <= PlannedPicture::kShortFrame) {
    frame = out.extend(p.frame.size(), PlannedPicture::kShortFrame);
    std::memcpy(frame, p.shortFrame.data(), PlannedPicture::kShortFrame);
  } else {
    frame = out.extend(p.frame.size());
    std::memcpy(frame, p.frame.data(), p.frame.size());
  }
  return frame + p.before.size();
}

// The general route for one item, into the buffer's spare text.
std::optional<FailureCode> formatGenerally(PieceBuffer& out, const PlannedPicture& p,
                                           const PictureItem& item) {
  std::string& bytes = out.spare();
  const auto failure = formatWithPicture(bytes, p.picture, std::span(&item, 1));
  out.append(bytes);
  return failure;
}

// The magnitude in units of the field's last decimal, rounded half up, for
// a magnitude below 10^15 units. The general route rounds the 16 cut digits
// of the value half up at the last decimal; when a digit of them lies
// beyond the last decimal (below 10^15 units), that is the exact value
// rounded half up. The value is m * 2^e, so the units are
// m * 5^D * 2^(e + D), exact in 64 bits. False from 10^15 units on, for
// infinities and for NaN.
bool unitsOfLastDecimal(double magnitude, const PlannedPicture& p, std::uint64_t& units) {
  std::uint64_t m = 0;
  int e = 0;
  decompose(magnitude, m, e);
  const int shift = -(e + p.field.decimals);
  if (shift <= 0) return false;  // 2^52 units or more
  const std::uint64_t scaled = m * p.powerOf5;
  units = shift >= 64 ? 0 : (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
  return units < k1e15;
}

// Writes the digits of x ending at end, two at a time (zero as one digit);
// returns where they start.
char* digitsBefore(char* end, std::uint64_t x) {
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
char* groupedDigitsBefore(char* end, std::uint64_t x) {
  while (x >= 1000) {
    const std::uint64_t group = x % 1000;
    x /= 1000;
    end -= 3;
    end[0] = static_cast<char>('0' + group / 100);
    std::memcpy(end + 1, &kDigitPairs[2 * (group % 100)], 2);
    *--end = ',';
  }
  return digitsBefore(end, x);
}

// The number fields below are written as layOut writes them, but from the
// last byte back into the frame's fill: the trailing sign, the
// exponent, the decimals and the point, the integer digits, the yen sign
// and the sign in front. Each returns false, writing nothing, when the
// general route must decide.

// The fixed form of a number that fits its field; the whole part shows a
// zero when there is room for one.
bool writeFixed(PieceBuffer& out, const PlannedPicture& p, Double value) {
  const PictureField& f = p.field;
  const bool negative = value < 0;
  std::uint64_t units = 0;
  if (!unitsOfLastDecimal(std::fabs(value), p, units)) return false;
  const std::uint64_t whole = units / p.powerOf10;
  const std::uint64_t fraction = units - whole * p.powerOf10;
  const std::uint64_t limit = p.wholeLimit[negative ? 1 : 0];
  if (whole >= limit) return false;

  char* at = appendFrame(out, p) + p.width;
  const char sign = negative ? '-' : p.plus;
  if (f.trailingSign != 0) *--at = sign;
  if (f.hasPoint) {
    writeDigitPairsBefore(at, static_cast<std::uint32_t>(fraction), f.decimals);
    at -= f.decimals;
    *--at = '.';
  }
  if (whole != 0 || limit >= 10) {
    at = f.thousands ? groupedDigitsBefore(at, whole) : digitsBefore(at, whole);
  }
  if (f.yen) *--at = kYen;
  if (f.trailingSign == 0 && sign != ' ') *--at = sign;
  return true;
}

// The exponent form, on the digits and rounding of the shortcut for
// numbers: the mantissa always fits (the plan makes sure).
bool writeExponent(PieceBuffer& out, const PlannedPicture& p, Double value) {
  const PictureField& f = p.field;
  const double magnitude = std::fabs(value);
  std::uint64_t t = 0;  // 0 for zero
  int exp = 0;
  if (magnitude != 0 && !cutToInteger(magnitude, t, exp)) return false;
  int integerDigits = p.integerDigits;
  std::uint64_t q = 0;
  int power = 0;
  if (t == 0) {
    integerDigits = 1;
  } else {
    q = roundToUnits(t, 16 - p.significant);
    if (q == kPowersOf10u64[static_cast<std::size_t>(p.significant)]) {  // carried: 99.6 -> 100
      q /= 10;
      ++exp;
    }
    power = exp - p.integerDigits;
  }
  const WholeAndFraction mantissa = splitDecimals(q, f.decimals);
  const ExponentText exponent = exponentText(f, 'D', power);

  char* at = appendFrame(out, p) + p.width;
  const char sign = value < 0 ? '-' : p.plus;
  if (f.trailingSign != 0) *--at = sign;
  at -= exponent.length;
  std::memcpy(at, exponent.bytes, exponent.length);
  if (f.hasPoint) {
    writeDigitPairsBefore(at, mantissa.fraction, f.decimals);
    at -= f.decimals;
    *--at = '.';
  }
  writeDigitPairsBefore(at, mantissa.whole, integerDigits);
  at -= integerDigits;
  if (f.yen) *--at = kYen;
  if (f.trailingSign == 0 && sign != ' ') *--at = sign;
  return true;
}

// The first whole part that does not fit a fixed-form field, with the sign
// in front or not: k digits (and their commas) must fit the positions that
// the sign and the yen sign leave; 0 when not even a zero fits.
std::uint64_t firstWholeBeyond(const PictureField& f, bool signInFront) {
  const int available = f.integerPositions - (signInFront ? 1 : 0) - (f.yen ? 1 : 0);
  if (available < 0) return 0;
  int k = 0;
  while (k + 1 + (f.thousands ? k / 3 : 0) <= available) ++k;
  return k >= 16 ? UINT64_MAX : kPowersOf10u64[static_cast<std::size_t>(k)];
}

}  // namespace

int detail::pictureFieldWidth(const PictureField& field) {
  if (field.kind == PictureField::Kind::Text) return field.textWidth;
  return field.integerPositions + (field.hasPoint ? 1 + field.decimals : 0) +
         (field.exponentDigits != 0 ? field.exponentDigits + 2 : 0) +
         (field.trailingSign != 0 ? 1 : 0);
}

Picture parsePicture(std::string_view p) {
  Picture picture;
  if (p.empty()) {
    picture.empty = true;
    return picture;
  }
  std::string literal;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (isLead(c) || (c == '_' && i + 1 < p.size())) {
      // A two-byte character, or "_" and the character it makes literal.
      const std::size_t start = c == '_' ? i + 1 : i;
      const std::size_t length = isLead(p[start]) ? 2 : 1;
      if (start + length > p.size()) {
        picture.endsInLeadByte = true;
        break;
      }
      literal.append(p.substr(start, length));
      i = start + length;
      continue;
    }
    PictureField field;
    std::size_t next = i;
    if (c == '!') {
      field.kind = PictureField::Kind::Text;
      field.textWidth = 1;
      next = i + 1;
    } else if (c == '@') {
      field.kind = PictureField::Kind::Text;
      field.textWidth = 0;
      next = i + 1;
    } else if (c == '&') {
      std::size_t j = i + 1;
      while (byteAt(p, j, ' ')) ++j;
      if (byteAt(p, j, '&')) {
        field.kind = PictureField::Kind::Text;
        field.textWidth = static_cast<int>(j - i + 1);
        next = j + 1;
      }
    } else {
      next = parseNumericField(p, i, field);
    }
    if (next == i) {
      literal.push_back(c);
      ++i;
      continue;
    }
    if (field.kind == PictureField::Kind::Numeric && picture.tooLongSegment < 0 &&
        field.integerPositions + (field.hasPoint ? 1 + field.decimals : 0) > kMaxNumericPositions) {
      picture.tooLongSegment = static_cast<int>(picture.segments.size());
    }
    picture.segments.push_back({std::move(literal), field});
    literal.clear();
    i = next;
  }
  picture.tail = std::move(literal);
  return picture;
}

std::optional<FailureCode> formatWithPicture(std::string& out, const Picture& picture,
                                             std::span<const PictureItem> items) {
  StringSink sink{out};
  return formatItems(sink, picture, items);
}

std::optional<FailureCode> detail::formatWithPictureGenerally(std::string& out,
                                                              const Picture& picture,
                                                              std::span<const PictureItem> items) {
  StringSink sink{out};
  return formatItems<Route::General>(sink, picture, items);
}

PlannedPicture planPicture(std::string_view text) {
  PlannedPicture p;
  p.picture = parsePicture(text);
  const Picture& picture = p.picture;
  // One item meets the literal before the first field, the field, and the
  // literal after it; the failures before or after the field are the
  // general route's.
  if (picture.empty || picture.segments.empty() || picture.tooLongSegment == 0) return p;
  const bool oneField = picture.segments.size() == 1;
  if (oneField && picture.endsInLeadByte) return p;
  p.before = picture.segments[0].literal;
  p.after = oneField ? picture.tail : picture.segments[1].literal;
  p.field = picture.segments[0].field;
  const PictureField& f = p.field;
  p.width = detail::pictureFieldWidth(f);
  const char fill = f.asteriskFill ? '*' : ' ';
  p.frame = p.before + std::string(static_cast<std::size_t>(p.width), fill) + p.after;
  if (p.frame.size() <= PlannedPicture::kShortFrame) {
    std::memcpy(p.shortFrame.data(), p.frame.data(), p.frame.size());
  }
  if (f.kind == PictureField::Kind::Text) {
    p.shape = PlannedPicture::Shape::Text;
    return p;
  }
  p.plus = signOf(f, false);
  if (f.exponentDigits != 0) {
    // A mantissa with I >= 1 integer digits always fits: I is what the
    // positions leave after the sign and the yen sign.
    const int positionsLeft = f.integerPositions - (f.yen ? 1 : 0) - (f.trailingSign != 0 ? 0 : 1);
    const Mantissa mantissa = mantissaOf(f);
    if (positionsLeft < 1 || mantissa.significant > 16) return p;
    p.shape = PlannedPicture::Shape::Exponent;
    p.integerDigits = mantissa.integerDigits;
    p.significant = mantissa.significant;
    return p;
  }
  if (f.decimals > kPlannedDecimals) return p;
  p.shape = PlannedPicture::Shape::Fixed;
  for (int i = 0; i < f.decimals; ++i) {
    p.powerOf5 *= 5;
    p.powerOf10 *= 10;
  }
  p.wholeLimit[0] = firstWholeBeyond(f, f.trailingSign == 0 && p.plus != ' ');
  p.wholeLimit[1] = firstWholeBeyond(f, f.trailingSign == 0);
  return p;
}

std::optional<FailureCode> formatWithPicture(PieceBuffer& out, const PlannedPicture& picture,
                                             Double value) {
  switch (picture.shape) {
    case PlannedPicture::Shape::Fixed:
      if (writeFixed(out, picture, value)) return std::nullopt;
      break;
    case PlannedPicture::Shape::Exponent:
      if (writeExponent(out, picture, value)) return std::nullopt;
      break;
    default:
      break;
  }
  return formatGenerally(out, picture, value);
}

std::optional<FailureCode> formatWithPicture(PieceBuffer& out, const PlannedPicture& picture,
                                             std::string_view text) {
  if (picture.shape != PlannedPicture::Shape::Text) return formatGenerally(out, picture, text);
  if (picture.width == 0) {  // the whole text
    out.append(picture.before);
    out.append(text);
    out.append(picture.after);
    return std::nullopt;
  }
  // The frame holds the spaces after a text that is shorter than the field.
  char* const field = appendFrame(out, picture);
  const std::size_t shown = shownBytes(text, static_cast<std::size_t>(picture.width));
  if (shown != 0) std::memcpy(field, text.data(), shown);
  return std::nullopt;
}

void writeWithPicture(Destination to, const Picture& picture, std::span<const PictureItem> items,
                      CallSite site) {
  DestinationSink sink(to, site);
  const auto failure = formatItems(sink, picture, items);
  sink.flush();
  if (failure) raiseFailure(*failure, site);
}

void writeWithPicture(Destination to, const Picture& picture, const PictureItem& item,
                      CallSite site) {
  writeWithPicture(to, picture, std::span<const PictureItem>(&item, 1), site);
}

}  // namespace tormex
