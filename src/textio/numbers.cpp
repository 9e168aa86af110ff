#include "textio/numbers.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace tormex {

namespace {

// ---------------------------------------------------------------------------
// Powers of ten.
//
// A decimal number is held as a 64-bit integer m of at most 19 digits and a
// power of ten e. Its value is m x 10^e rounded once to a 64-bit significand
// and then once more to a Double. Up to 10^27 the power is exact in a long
// double (5^27 < 2^64), so one multiplication or division does it. Beyond,
// 10^e is taken from a table of 128-bit significands and the 192-bit product
// is rounded to 64 bits by hand; for those exponents the exact value is never
// representable and never halfway between two 64-bit significands, so the
// table's tiny truncation error cannot change the rounding in practice.

constexpr int kExactPowers = 27;
constexpr int kSignificantDigits = 19;
// A number of 10^309 or more is beyond every Double; one below 10^-325 is
// nearer to 0 than to the smallest Double.
constexpr int kLargestMagnitude = 308;
constexpr int kSmallestMagnitude = -325;
constexpr int kLargestPower = kLargestMagnitude;
constexpr int kSmallestPower = -kSmallestMagnitude + kSignificantDigits - 1;

constexpr std::array<Extended, kExactPowers + 1> makeExactPowers() {
  std::array<Extended, kExactPowers + 1> powers{};
  Extended p = 1;
  for (auto& entry : powers) {
    entry = p;
    p *= 10;
  }
  return powers;
}

constexpr auto kExactPowerOfTen = makeExactPowers();

// 10^q ~= (hi x 2^64 + lo) x 2^exp2, hi with its top bit set, truncated.
struct PowerOfTen {
  std::uint64_t hi;
  std::uint64_t lo;
  int exp2;
};

// An unsigned integer of up to 256 bits in 32-bit limbs, lowest first; only
// used to build the tables at compile time.
using Limbs = std::array<std::uint64_t, 8>;
constexpr std::uint64_t kLimbMask = 0xFFFFFFFFu;

constexpr int bitLength(const Limbs& n) {
  for (int i = 7; i >= 0; --i) {
    if (n[i] != 0) return i * 32 + std::bit_width(n[i]);
  }
  return 0;
}

constexpr void shiftRight(Limbs& n, int bits) {  // 0 <= bits < 32
  if (bits == 0) return;
  for (int i = 0; i < 8; ++i) {
    const std::uint64_t above = i + 1 < 8 ? n[i + 1] : 0;
    n[i] = ((n[i] >> bits) | (above << (32 - bits))) & kLimbMask;
  }
}

constexpr void multiplyBy10(Limbs& n) {
  std::uint64_t carry = 0;
  for (auto& limb : n) {
    const std::uint64_t t = limb * 10 + carry;
    limb = t & kLimbMask;
    carry = t >> 32;
  }
}

constexpr void shiftLeftLimb(Limbs& n) {
  for (int i = 7; i > 0; --i) n[i] = n[i - 1];
  n[0] = 0;
}

constexpr void divideBy10(Limbs& n) {
  std::uint64_t rest = 0;
  for (int i = 7; i >= 0; --i) {
    const std::uint64_t t = (rest << 32) | n[i];
    n[i] = t / 10;
    rest = t % 10;
  }
}

// 10^q (or 10^-q) for q = 0, 1, ...: each step works on a 192-bit
// significand, so the error that the steps gather stays far below the 128
// bits kept.
template <bool kNegative, int kCount>
constexpr std::array<PowerOfTen, kCount> makePowers() {
  std::array<PowerOfTen, kCount> table{};
  Limbs n{};
  n[5] = 0x80000000u;  // 2^191
  int exp2 = -191;     // n x 2^exp2 = 1
  for (auto& entry : table) {
    entry = {(n[5] << 32) | n[4], (n[3] << 32) | n[2], exp2 + 64};
    if constexpr (kNegative) {
      shiftLeftLimb(n);
      exp2 -= 32;
      divideBy10(n);
    } else {
      multiplyBy10(n);
    }
    const int excess = bitLength(n) - 192;
    shiftRight(n, excess);
    exp2 += excess;
  }
  return table;
}

constexpr auto kPositivePowers = makePowers<false, kLargestPower + 1>();
constexpr auto kNegativePowers = makePowers<true, kSmallestPower + 1>();

static_assert(kPositivePowers[3].hi == 0xFA00000000000000u && kPositivePowers[3].exp2 == -118);
static_assert(kNegativePowers[1].hi == 0xCCCCCCCCCCCCCCCCu && kNegativePowers[1].exp2 == -131);

// The 128-bit product of two 64-bit numbers.
constexpr void multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo) {
  const std::uint64_t aLow = a & kLimbMask, aHigh = a >> 32;
  const std::uint64_t bLow = b & kLimbMask, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow, highHigh = aHigh * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLimbMask) + (highLow & kLimbMask);
  lo = (middle << 32) | (lowLow & kLimbMask);
  hi = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
}

// m x 10^e (m > 0, -343 <= e <= 308) rounded to a 64-bit significand,
// ties to even.
Extended scaleByPowerOfTen(std::uint64_t m, int e) {
  if (e >= 0 && e <= kExactPowers) return static_cast<Extended>(m) * kExactPowerOfTen[e];
  if (e < 0 && e >= -kExactPowers) return static_cast<Extended>(m) / kExactPowerOfTen[-e];

  const PowerOfTen& p = e > 0 ? kPositivePowers[e] : kNegativePowers[-e];
  const int shift = std::countl_zero(m);
  m <<= shift;
  std::uint64_t h1, h0, l1, l0;
  multiply64(m, p.hi, h1, h0);
  multiply64(m, p.lo, l1, l0);
  const std::uint64_t p1 = h0 + l1;
  const std::uint64_t p2 = h1 + (p1 < h0 ? 1 : 0);
  const std::uint64_t p0 = l0;
  // Both factors have their top bit set: the product has 191 or 192 bits.
  std::uint64_t significand, rest1, rest0;
  int exp2 = p.exp2 - shift + 128;
  if (p2 >> 63) {
    significand = p2;
    rest1 = p1;
    rest0 = p0;
  } else {
    significand = (p2 << 1) | (p1 >> 63);
    rest1 = (p1 << 1) | (p0 >> 63);
    rest0 = p0 << 1;
    --exp2;
  }
  const bool half = (rest1 >> 63) != 0;
  const bool beyondHalf = (rest1 << 1) != 0 || rest0 != 0;
  if (half && (beyondHalf || (significand & 1) != 0)) {
    if (++significand == 0) {
      significand = std::uint64_t{1} << 63;
      ++exp2;
    }
  }
  return std::ldexp(static_cast<Extended>(significand), exp2);
}

// ---------------------------------------------------------------------------
// Reading the text.

constexpr char kNoCharacter = '\0';

// The full-width marks with a single-byte form: second bytes after 0x81.
struct FullWidthMark {
  unsigned char trail;
  char equivalent;
};
constexpr FullWidthMark kFullWidthMarks[] = {
    {0x40, ' '},  // 　 full-width space
    {0x43, ','},  // ，
    {0x44, '.'},  // ．
    {0x49, '!'},  // ！
    {0x7B, '+'},  // ＋
    {0x7C, '-'},  // －
    {0x93, '%'},  // ％
    {0x94, '#'},  // ＃
    {0x95, '&'},  // ＆
    {0x97, '@'},  // ＠
};

// The single-byte equivalent of a full-width character, or kNoCharacter.
constexpr char fullWidthEquivalent(unsigned char lead, unsigned char trail) {
  if (lead == 0x81) {
    for (const auto& mark : kFullWidthMarks) {
      if (mark.trail == trail) return mark.equivalent;
    }
    return kNoCharacter;
  }
  if (lead == 0x82) {
    if (trail >= 0x4F && trail <= 0x58) return static_cast<char>('0' + (trail - 0x4F));  // ０-９
    if (trail >= 0x60 && trail <= 0x79) return static_cast<char>('A' + (trail - 0x60));  // Ａ-Ｚ
    if (trail >= 0x81 && trail <= 0x9A) return static_cast<char>('A' + (trail - 0x81));  // ａ-ｚ
  }
  return kNoCharacter;
}

// Walks the looked-at bytes one character at a time. `current` is the
// character under the cursor as the rule sees it: blanks as ' ', letters in
// upper case, full-width characters as their equivalents, kNoCharacter for
// anything that can never be part of a number and at the end. A comma ends
// the bytes looked at.
struct Cursor {
  const unsigned char* at;
  const unsigned char* end;
  char current = kNoCharacter;
  int width = 0;

  void look() {
    width = 0;
    current = kNoCharacter;
    if (at == end) return;
    const unsigned char c = *at;
    if (isLeadByte(c)) {
      width = at + 1 < end ? 2 : 1;
      if (width == 2) current = fullWidthEquivalent(c, at[1]);
    } else {
      width = 1;
      if (c == '\t' || c == '\n' || c == '\r') {
        current = ' ';
      } else if (c >= 'a' && c <= 'z') {
        current = static_cast<char>(c - 'a' + 'A');
      } else if (c < 0x80) {
        current = static_cast<char>(c);
      }
    }
    if (current == ',') {
      end = at;
      width = 0;
      current = kNoCharacter;
    }
  }

  void advance() {
    at += width;
    look();
  }

  void skipBlanks() {
    while (current == ' ') advance();
  }

  bool atDigit() const { return current >= '0' && current <= '9'; }
  int digit() const { return current - '0'; }
};

// Space, TAB, LF or CR: one test of a bit mask.
constexpr bool isBlankByte(unsigned char c) {
  constexpr std::uint64_t kBlanks =
      (std::uint64_t{1} << ' ') | (1u << '\t') | (1u << '\n') | (1u << '\r');
  return c <= ' ' && ((kBlanks >> c) & 1) != 0;
}

// The number of bytes of leading blanks (full-width spaces included).
std::size_t leadingBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isBlankByte(c)) {
      ++i;
    } else if (isFullWidthSpace(text, i)) {
      i += 2;
    } else {
      break;
    }
  }
  return i;
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isWhole(Double x) { return std::trunc(x) == x; }

// The type suffix after a number, if any: "!" and "#" ask nothing, "%" a
// whole Integer, "&" a whole number in 32 bits, "@" at most four decimals
// and no exponent.
void checkSuffix(char suffix, Double value, bool exponent, bool beyondFourDecimals, CallSite site) {
  bool met = true;
  switch (suffix) {
    case '%':
      met = isWhole(value) && value >= -32768.0 && value <= 32767.0;
      break;
    case '&':
      met = isWhole(value) && value >= -2147483648.0 && value <= 2147483647.0;
      break;
    case '@':
      met = !exponent && !beyondFourDecimals;
      break;
    default:
      break;
  }
  if (!met) raiseFailure(FailureCode::TypeMismatch, site);
}

// The forms that start with "&". The cursor stands after the "&"; true with
// value set when a number was read, false when the text gives 0.
bool readRadixForm(Cursor& c, Double& value, CallSite site) {
  std::uint32_t accumulated = 0;
  switch (c.current) {
    case 'H':
      c.advance();
      while (hexDigitValue(c.current) >= 0) {
        accumulated = accumulated * 16 + static_cast<std::uint32_t>(hexDigitValue(c.current));
        c.advance();
      }
      break;
    case 'O':
      c.advance();
      [[fallthrough]];
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
      while (c.current >= '0' && c.current <= '7') {
        accumulated = accumulated * 8 + static_cast<std::uint32_t>(c.digit());
        c.advance();
      }
      break;
    case 'J':
    case 'K': {
      // A two-byte JIS code in four hexadecimal digits (each byte 21 to 7E),
      // or its row and cell in four decimal digits (each 01 to 94).
      const bool jis = c.current == 'J';
      c.advance();
      int digits[4];
      for (int& d : digits) {
        d = jis ? hexDigitValue(c.current) : (c.atDigit() ? c.digit() : -1);
        if (d < 0) raiseFailure(FailureCode::SyntaxError, site);
        c.advance();
      }
      const int base = jis ? 16 : 10;
      const int first = jis ? 0x21 : 1;
      const int last = jis ? 0x7E : 94;
      const int row = digits[0] * base + digits[1];
      const int cell = digits[2] * base + digits[3];
      if (row < first || row > last || cell < first || cell > last) {
        raiseFailure(FailureCode::SyntaxError, site);
      }
      value = (row - first) * 94 + (cell - first) + 256;
      return true;
    }
    default:
      return false;
  }
  // Up to 16 bits the value is read as a signed 16-bit number, beyond as a
  // signed 32-bit one.
  if (accumulated <= 0xFFFF) {
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(accumulated));
  } else {
    value = static_cast<std::int32_t>(accumulated);
  }
  return true;
}

// The value of the decimal number m x 10^power, m of `digits` digits.
Double decimalValue(bool negative, std::uint64_t m, int digits, int power, CallSite site) {
  Double result = 0;
  if (m != 0) {
    // m x 10^power lies in [10^magnitude, 10^(magnitude + 1)).
    const int magnitude = digits - 1 + power;
    if (magnitude > kLargestMagnitude) raiseFailure(FailureCode::Overflow, site);
    if (magnitude >= kSmallestMagnitude) {
      const Extended scaled = scaleByPowerOfTen(m, power);
      if (scaled >= std::numeric_limits<Double>::max()) raiseFailure(FailureCode::Overflow, site);
      result = static_cast<Double>(scaled);
      if (negative && result != 0) result = -result;  // no negative zero
    }
  }
  return result;
}

// The rule for the usual text, the same steps as below on plain bytes: a
// decimal number in ASCII that runs to the end of the text, blanks
// anywhere. Anything else (a byte above 0x7F, a comma, "&", or any character
// after the number, which may be a type suffix) returns false, and the
// whole rule takes the text from its start.
bool convertPlainDecimal(std::string_view text, Double& value, CallSite site) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto skipBlanks = [&] {
    while (p != end && isBlankByte(*p)) ++p;
  };
  const auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  skipBlanks();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
    skipBlanks();
  }
  std::uint64_t m = 0;
  int digits = 0;
  int power = 0;
  bool sawDigit = false;
  // The digits before the point, then those after it. Leading zeros leave
  // m at 0 and count no digit; digits beyond the 19th (m is not 0 then)
  // only move the power.
  const auto readDigits = [&](bool afterPoint) {
    for (; p != end; ++p) {
      const unsigned d = static_cast<unsigned>(*p) - '0';
      if (d < 10) {
        sawDigit = true;
        if (digits < kSignificantDigits) {
          m = m * 10 + d;
          digits += m != 0 ? 1 : 0;
          power -= afterPoint ? 1 : 0;
        } else if (!afterPoint) {
          ++power;
        }
      } else if (!isBlankByte(*p)) {
        break;
      }
    }
  };
  readDigits(false);
  if (p != end && *p == '.') {
    ++p;
    readDigits(true);
  }
  if (p != end) {
    const unsigned char letter = *p | 0x20;  // E, e, D or d
    if (!sawDigit || (letter != 'e' && letter != 'd')) return false;
    ++p;
    skipBlanks();
    bool negativeExponent = false;
    if (p != end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
      skipBlanks();
    }
    int exponent = 0;
    for (; p != end && isDigit(*p); ++p, skipBlanks()) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    if (p != end) return false;
    power += negativeExponent ? -exponent : exponent;
  }
  value = decimalValue(negative, m, digits, power, site);
  return true;
}

// The text-to-number rule on the bytes looked at.
Double convert(std::string_view looked, CallSite site) {
  Double quick = 0;
  if (convertPlainDecimal(looked, quick, site)) return quick;

  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  Cursor c{bytes, bytes + looked.size()};
  c.look();
  c.skipBlanks();

  if (c.current == '&') {
    c.advance();
    Double value = 0;
    if (!readRadixForm(c, value, site)) return 0;
    c.skipBlanks();
    checkSuffix(c.current, value, false, false, site);
    return value;
  }

  bool negative = false;
  if (c.current == '+' || c.current == '-') {
    negative = c.current == '-';
    c.advance();
    c.skipBlanks();
  }

  // Digits and one point. The first 19 significant digits make the integer
  // m; later ones only move the power of ten.
  std::uint64_t m = 0;
  int digits = 0;
  int power = 0;
  bool point = false;
  int decimals = 0;
  bool beyondFourDecimals = false;
  bool sawDigit = false;
  for (;; c.advance(), c.skipBlanks()) {
    if (c.atDigit()) {
      const int d = c.digit();
      sawDigit = true;
      if (point && ++decimals > 4 && d != 0) beyondFourDecimals = true;
      if (m == 0 && d == 0) {
        if (point) --power;
      } else if (digits < kSignificantDigits) {
        m = m * 10 + static_cast<std::uint64_t>(d);
        ++digits;
        if (point) --power;
      } else if (!point) {
        ++power;
      }
    } else if (c.current == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }

  // The exponent: E or D, an optional sign and digits (none means 0). It
  // belongs only to a number that has digits.
  bool exponent = false;
  if (sawDigit && (c.current == 'E' || c.current == 'D')) {
    exponent = true;
    c.advance();
    c.skipBlanks();
    bool negativeExponent = false;
    if (c.current == '+' || c.current == '-') {
      negativeExponent = c.current == '-';
      c.advance();
      c.skipBlanks();
    }
    int value = 0;
    for (; c.atDigit(); c.advance(), c.skipBlanks()) {
      if (value < 100000) value = value * 10 + c.digit();  // far beyond any Double
    }
    power += negativeExponent ? -value : value;
  }

  const Double result = decimalValue(negative, m, digits, power, site);
  checkSuffix(c.current, result, exponent, beyondFourDecimals, site);
  return result;
}

constexpr std::size_t kTextLookedAt = 128;
constexpr std::size_t kFieldLookedAt = 255;

}  // namespace

Double textToNumber(std::string_view text, CallSite site) {
  // The rule skips the leading blanks itself: they matter only for where
  // the bytes looked at end.
  if (text.size() > kTextLookedAt) text.remove_prefix(leadingBlanks(text));
  return convert(text.substr(0, kTextLookedAt), site);
}

Double fieldTextToNumber(std::string_view text, CallSite site) {
  return convert(text.substr(0, kFieldLookedAt), site);
}

Text integerToText(Integer n) {
  Text text = std::to_string(n);
  if (n >= 0) text.insert(text.begin(), ' ');
  return text;
}

Integer roundToInteger(Extended x, CallSite site) {
  // The comparison is false for NaN as well.
  if (!(x > -32769.0L && x < 32768.0L)) raiseFailure(FailureCode::Overflow, site);
  const Extended whole = std::floor(x);
  const Extended fraction = x - whole;  // exact at this size
  auto n = static_cast<int>(whole);
  if (fraction > 0.5L || (fraction == 0.5L && (n & 1) != 0)) ++n;
  if (n < -32768 || n > 32767) raiseFailure(FailureCode::Overflow, site);
  return static_cast<Integer>(n);
}

Integer roundProduct(Extended a, Extended b, Extended c, CallSite site) {
  return roundToInteger(a * b + c, site);
}

Single roundToSingle(Double x, CallSite site) {
  const auto single = static_cast<Single>(x);
  if (!std::isfinite(single)) raiseFailure(FailureCode::Overflow, site);
  return single;
}

}  // namespace tormex
