#include "textio/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "textio/messages.h"
#include "textio/powers.h"
#include "textio/rounding.h"

namespace tormex {

namespace {

// A decimal number is held as a 64-bit integer m of at most 19 digits and a
// power of ten e; its value is m x 10^e correctly rounded to a 64-bit
// significand (Extended::scaledByPowerOfTen) and then rounded once more to a
// Double.
constexpr int kSignificantDigits = 19;
// m has fewer than 19 digits below this.
constexpr std::uint64_t kNineteenDigits = 1'000'000'000'000'000'000u;
// A number of 10^309 or more is beyond every Double; one below 10^-325 is
// nearer to 0 than to the smallest Double.
constexpr int kLargestMagnitude = 308;
constexpr int kSmallestMagnitude = -325;
static_assert(Extended::kLargestScale >= kLargestMagnitude);
static_assert(Extended::kSmallestScale <= kSmallestMagnitude - kSignificantDigits + 1);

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

  // Hands each digit from here on to take, blanks between them skipped.
  template <class Take>
  void forEachDigit(Take take) {
    for (; atDigit(); advance(), skipBlanks()) take(digit());
  }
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

[[noreturn]] void raiseBeyondDouble(CallSite site) {
  raiseFailure(FailureCode::Overflow,
               tr("the number is beyond the largest Double (about 1.8D+308)"), site);
}

[[noreturn]] void raiseBeyondInteger(CallSite site) {
  raiseFailure(FailureCode::Overflow,
               tr("the value is outside -32768 to 32767, an Integer's range"), site);
}

// The type suffix after a number, if any: "!" and "#" ask nothing, "%" a
// whole Integer, "&" a whole number in 32 bits, "@" at most four decimals
// and no exponent.
void checkSuffix(char suffix, Double value, bool exponent, bool beyondFourDecimals, CallSite site) {
  switch (suffix) {
    case '%':
      if (isWhole(value) && value >= -32768.0 && value <= 32767.0) return;
      raiseFailure(FailureCode::TypeMismatch,
                   tr("the \"%\" suffix asks for a whole number from -32768 to 32767"), site);
    case '&':
      if (isWhole(value) && value >= -2147483648.0 && value <= 2147483647.0) return;
      raiseFailure(FailureCode::TypeMismatch,
                   tr("the \"&\" suffix asks for a whole number within 32 bits"), site);
    case '@':
      if (!exponent && !beyondFourDecimals) return;
      raiseFailure(FailureCode::TypeMismatch,
                   tr("the \"@\" suffix allows no exponent and no digit after the fourth decimal"),
                   site);
    default:
      return;
  }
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
        if (d < 0) {
          raiseFailure(FailureCode::SyntaxError,
                       jis ? "\"&J\" needs four hexadecimal digits (a JIS code)"
                           : "\"&K\" needs four decimal digits (row and cell)",
                       site);
        }
        c.advance();
      }
      const int base = jis ? 16 : 10;
      const int first = jis ? 0x21 : 1;
      const int last = jis ? 0x7E : 94;
      const int row = digits[0] * base + digits[1];
      const int cell = digits[2] * base + digits[3];
      if (row < first || row > last || cell < first || cell > last) {
        raiseFailure(FailureCode::SyntaxError,
                     jis ? "\"&J\" needs two bytes from 21 to 7E"
                         : "\"&K\" needs a row and a cell from 01 to 94",
                     site);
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

// A decimal number as read: m, its first 19 significant digits, times
// 10^power, and what a type suffix after it asks about.
struct DecimalNumber {
  bool negative = false;
  std::uint64_t m = 0;
  int power = 0;
  bool sawDigit = false;
  int decimals = 0;
  bool beyondFourDecimals = false;  // a digit other than 0 after the fourth decimal
  bool exponent = false;
};

// Digits before or after the point, blanks between them skipped. m takes
// the first 19 significant digits (leading zeros leave it at 0); digits
// beyond them only move the power.
template <bool kAfterPoint>
void readDigits(Cursor& c, DecimalNumber& n) {
  if (!c.atDigit()) return;
  n.sawDigit = true;
  std::uint64_t m = n.m;
  int power = n.power;
  c.forEachDigit([&](int d) {
    if (kAfterPoint && ++n.decimals > 4 && d != 0) n.beyondFourDecimals = true;
    if (m < kNineteenDigits) {
      m = m * 10 + static_cast<std::uint64_t>(d);
      if (kAfterPoint) --power;
    } else if (!kAfterPoint) {
      ++power;
    }
  });
  n.m = m;
  n.power = power;
}

// A sign, then blanks.
bool readSign(Cursor& c) {
  if (c.current != '+' && c.current != '-') return false;
  const bool negative = c.current == '-';
  c.advance();
  c.skipBlanks();
  return negative;
}

// The decimal number at the cursor, which stands past the leading blanks:
// a sign, digits and one point, then the exponent: E or D, a sign and
// digits (none means 0), which belongs only to a number that has digits.
// Blanks count nowhere. The cursor is left on what follows.
DecimalNumber readDecimal(Cursor& c) {
  DecimalNumber n;
  n.negative = readSign(c);
  readDigits<false>(c, n);
  if (c.current == '.') {
    c.advance();
    c.skipBlanks();
    readDigits<true>(c, n);
  }
  if (n.sawDigit && (c.current == 'E' || c.current == 'D')) {
    n.exponent = true;
    c.advance();
    c.skipBlanks();
    const bool negativeExponent = readSign(c);
    int value = 0;
    for (; c.atDigit(); c.advance(), c.skipBlanks()) {
      if (value < 100000) value = value * 10 + c.digit();  // far beyond any Double
    }
    n.power += negativeExponent ? -value : value;
  }
  return n;
}

// The value of the decimal number: m x 10^power rounded to 64 bits, then
// to a Double.
Double decimalValue(bool negative, std::uint64_t m, int power, CallSite site) {
  Double result = 0;
  if (m != 0) {
    // m x 10^power lies in [10^magnitude, 10^(magnitude + 1)).
    int digits = 1;
    for (std::uint64_t rest = m / 10; rest != 0; rest /= 10) ++digits;
    const int magnitude = digits - 1 + power;
    if (magnitude > kLargestMagnitude) raiseBeyondDouble(site);
    if (magnitude >= kSmallestMagnitude) {
      const Extended scaled = Extended::scaledByPowerOfTen(m, power);
      if (scaled >= std::numeric_limits<Double>::max()) {
        raiseBeyondDouble(site);
      }
      result = scaled.toDouble();
      if (negative && result != 0) result = -result;  // no negative zero
    }
  }
  return result;
}

constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
constexpr int kExactQuotientDecimals = numberwords::kQuickDecimals;
constexpr int kQuotientDecimals = 22;  // 10^22 = 2^22 x 5^22 is the last power a Double holds
constexpr std::array<double, kQuotientDecimals + 1> kPowersOf10AsDoubles = [] {
  std::array<double, kQuotientDecimals + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;  // exact
  return p;
}();

// The largest m with m x 10^k below 2^64.
constexpr std::array<std::uint64_t, kPowersOf10.size()> kLargestFactors = [] {
  std::array<std::uint64_t, kPowersOf10.size()> largest{};
  for (std::size_t k = 0; k < largest.size(); ++k) largest[k] = UINT64_MAX / kPowersOf10[k];
  return largest;
}();

// Whether x = m / 10^k (5 <= k <= 22, 0 < m < 2^53) lies so near a point
// halfway between two Doubles that rounding it to 64 bits first may land on
// that point, where the quotient q = Q x 2^E (Q of 53 bits) of the two exact
// Doubles need not be the Double that the two roundings give. With
// s = -(E + k) (at least 1 here), x - q = 2^E x R / 5^k for the integer
// R = m x 2^s - Q x 5^k. q is x correctly rounded, so |R| <= 5^k / 2 < 2^51:
// the low 64 bits of the two terms give R exactly. The halfway points lie
// at R / 5^k = +-1/2, half a unit of 64 bits at 2^-12 of q's unit: x is
// within it when |2|R| - 5^k| x 2^11 <= 5^k. A q that is a power of two,
// whose lower neighbour is nearer, counts as near too.
bool nearHalfway(std::uint64_t m, int k, double q) {
  const auto bits = std::bit_cast<std::uint64_t>(q);
  const std::uint64_t significand =
      (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = static_cast<int>(bits >> 52) - 1075;
  const int s = -(e + k);
  if (significand == (std::uint64_t{1} << 52) || s < 1) return true;
  const std::uint64_t fiveToK = kPowersOf5[static_cast<std::size_t>(k)].low;
  const std::uint64_t scaled = s < 64 ? m << s : 0;
  const auto r = static_cast<std::int64_t>(scaled - significand * fiveToK);
  const std::uint64_t twice = 2 * static_cast<std::uint64_t>(r < 0 ? -r : r);
  const std::uint64_t offHalf = twice >= fiveToK ? twice - fiveToK : fiveToK - twice;
  return offHalf <= fiveToK >> 11;
}

// The same value for the usual numbers in Double arithmetic, where that
// gives the same Double:
//   m x 10^power below 2^64 (power >= 0): the 64-bit value is exact, and
//   converting it rounds once.
//   m / 10^k, m < 2^53, 1 <= k <= 4: the quotient of two exact Doubles is
//   the exact value rounded once. Rounding to 64 bits first could only
//   change that if it landed on a point halfway between two Doubles. For
//   x in [2^t, 2^(t+1)) those points are odd multiples h of 2^(t-53), and
//   x - h 2^(t-53) = (m 2^(53-t) - h 10^k) / (10^k 2^(53-t)), whose
//   numerator is a multiple of 2^k (53 - t > k): unless x is such a point
//   itself (then exact in 64 bits, and both roundings go to the even
//   side), x lies at least 2^(t-53) / 5^k from it, more than half a unit
//   of 64 bits (2^(t-64)) since 5^k < 2^11.
//   m / 10^k, m < 2^53, 5 <= k <= 22: the same quotient, unless x lies near
//   a halfway point (nearHalfway), which is seldom.
// Any other number: decimalValue.
}  // namespace

Double numberwords::usualDecimalValue(bool negative, std::uint64_t m, int power, CallSite site) {
  if (m == 0) return 0;
  double magnitude = 0;
  if (power <= 0 && power >= -kQuotientDecimals && m < kExactInDouble) {
    magnitude = static_cast<double>(m) / kPowersOf10AsDoubles[static_cast<std::size_t>(-power)];
    if (power < -kExactQuotientDecimals && nearHalfway(m, -power, magnitude)) {
      return decimalValue(negative, m, power, site);
    }
  } else if (power > 0 && power < static_cast<int>(kPowersOf10.size()) &&
             m <= kLargestFactors[static_cast<std::size_t>(power)]) {
    magnitude = static_cast<double>(m * kPowersOf10[static_cast<std::size_t>(power)]);
  } else {
    return decimalValue(negative, m, power, site);
  }
  return negative ? -magnitude : magnitude;
}

namespace {

using numberwords::usualDecimalValue;

// Whether the number at the cursor, which stands on the character after
// it, ends the bytes looked at: its type suffix and blanks may follow, and
// nothing else, not even a comma.
bool endsTheText(Cursor& c, const unsigned char* end) {
  if (c.current == '!' || c.current == '#' || c.current == '%' || c.current == '&' ||
      c.current == '@') {
    c.advance();
  }
  c.skipBlanks();
  return c.at == end;
}

// The text-to-number rule on the bytes looked at, character by character,
// and whether they are a number and nothing else, or blanks.
[[gnu::noinline]] NumberRead convertWhole(std::string_view looked, CallSite site) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  const auto* const end = bytes + looked.size();
  Cursor c{bytes, end};
  c.look();
  c.skipBlanks();
  const bool blank = c.at == end;
  if (c.current == '&') {
    c.advance();
    Double value = 0;
    if (!readRadixForm(c, value, site)) return {0, false};
    c.skipBlanks();
    checkSuffix(c.current, value, false, false, site);
    return {value, endsTheText(c, end)};
  }
  const DecimalNumber number = readDecimal(c);
  const Double result = decimalValue(number.negative, number.m, number.power, site);
  checkSuffix(c.current, result, number.exponent, number.beyondFourDecimals, site);
  return {result, blank || (number.sawDigit && endsTheText(c, end))};
}

// The first byte past the spaces in front: numbers in fixed-width fields
// are padded with them, so they go eight at a time while there are as many.
const unsigned char* skipLeadingSpaces(const unsigned char* at, const unsigned char* end) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020u;
  std::uint64_t word = 0;
  while (end - at >= 8 && (std::memcpy(&word, at, 8), word == kEightSpaces)) at += 8;
  if constexpr (std::endian::native == std::endian::little) {
    // The first byte that is no space, from the lowest byte of the word
    // that differs from eight spaces.
    if (end - at >= 8) return at + std::countr_zero(word ^ kEightSpaces) / 8;
  }
  while (at != end && *at == ' ') ++at;
  return at;
}

// A usual number: m x 10^power, negative or not.
struct UsualNumber {
  bool negative = false;
  std::uint64_t m = 0;
  int power = 0;
};

// The digits from `at` on taken into m; the first byte after them. Four
// bytes at a time while as many remain, so that only every fourth byte
// asks for the end.
[[gnu::always_inline]] inline const unsigned char* takeDigits(const unsigned char* at,
                                                              const unsigned char* end,
                                                              std::uint64_t& m) {
  unsigned d = 0;
  for (; end - at >= 4; at += 4) {
    if ((d = static_cast<unsigned>(at[0]) - '0') >= 10) return at;
    m = m * 10 + d;
    if ((d = static_cast<unsigned>(at[1]) - '0') >= 10) return at + 1;
    m = m * 10 + d;
    if ((d = static_cast<unsigned>(at[2]) - '0') >= 10) return at + 2;
    m = m * 10 + d;
    if ((d = static_cast<unsigned>(at[3]) - '0') >= 10) return at + 3;
    m = m * 10 + d;
  }
  while (at != end && (d = static_cast<unsigned>(*at) - '0') < 10) {
    m = m * 10 + d;
    ++at;
  }
  return at;
}

// The usual text, read in one pass over its bytes: spaces, a sign, at most
// 18 digits with one point among or after them, an exponent (E or D in
// either case, a sign and digits), then spaces to the end. With so few
// digits m takes every one of them. False for every other text (blanks
// between the parts, a comma, a byte above 0x7F, a type suffix, no digit
// at all, more digits), which the whole rule reads from its start.
bool readUsualNumber(const unsigned char* at, const unsigned char* end, UsualNumber& n) {
  constexpr std::ptrdiff_t kUsualDigits = 18;
  at = skipLeadingSpaces(at, end);
  if (at == end) return true;  // blanks only: 0
  n.negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  std::uint64_t m = 0;
  unsigned d = 0;
  const unsigned char* const first = at;
  at = takeDigits(at, end, m);
  std::ptrdiff_t digits = at - first;
  int power = 0;
  if (at != end && *at == '.') {
    const unsigned char* const fraction = ++at;
    at = takeDigits(at, end, m);
    power = -static_cast<int>(at - fraction);
    digits += at - fraction;
  }
  if (digits == 0 || digits > kUsualDigits) return false;
  if (at != end && ((*at | 0x20) == 'e' || (*at | 0x20) == 'd')) {
    ++at;
    const bool negativeExponent = at != end && *at == '-';
    if (at != end && (*at == '-' || *at == '+')) ++at;
    int value = 0;
    while (at != end && (d = static_cast<unsigned>(*at) - '0') < 10) {
      if (value < 100000) value = value * 10 + static_cast<int>(d);  // far beyond any Double
      ++at;
    }
    power += negativeExponent ? -value : value;
  }
  while (at != end && *at == ' ') ++at;
  if (at != end) return false;
  n.m = m;
  n.power = power;
  return true;
}

}  // namespace

NumberRead numberwords::readBytewise(std::string_view looked, CallSite site) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  UsualNumber usual;
  if (readUsualNumber(bytes, bytes + looked.size(), usual)) {
    return {usualDecimalValue(usual.negative, usual.m, usual.power, site), true};
  }
  return convertWhole(looked, site);
}

namespace {

using numberwords::addExponent;
using numberwords::kBit7;
using numberwords::kEachByte;
using numberwords::kLastBytes;
using numberwords::kSpaces;
using numberwords::loadWord;
using numberwords::readBytewise;
using numberwords::shapeAt;
using numberwords::shapeOffset;
using numberwords::wordDigits;
using numberwords::WordShape;

// The text-to-number rule on the bytes looked at, and whether they are a
// number and nothing else, or blanks (the usual text always is).
NumberRead convert(std::string_view looked, CallSite site) {
  if (looked.size() - 8 <= 8) return numberwords::readField(looked, site);
  return readBytewise(looked, site);
}

}  // namespace

NumberRead numberwords::readEmptyExponent(std::string_view looked, std::uint64_t word,
                                          unsigned char signBefore, CallSite site) {
  if ((word & kBit7) != 0) return readBytewise(looked, site);
  const std::uint64_t values = word ^ ('0' * kEachByte);
  const WordShape& shape = shapeAt(shapeOffset(word, values));
  const int end = 8 - std::countr_zero(shape.pairing) / 8;  // after the digits
  if (shape.letterAt != 0 || shape.digitCount == 0 || end >= 8) return readBytewise(looked, site);
  const auto letter = static_cast<unsigned char>((word >> (8 * end)) | 0x20);
  if (letter != 'e' && letter != 'd') return readBytewise(looked, site);
  std::uint64_t exponent = std::uint64_t{0xFF} << (8 * end);
  if (end < 7) {
    const auto sign = static_cast<unsigned char>(word >> (8 * (end + 1)));
    if (sign == '-' || sign == '+') exponent |= exponent << 8;
  }
  const std::uint64_t mismatch = (word ^ shape.expected) & shape.checked & ~exponent;
  bool negative = signBefore == '-';
  if (signBefore != ' ' ? mismatch != 0 || shape.minus != 0
                        : mismatch != 0 && mismatch != shape.plus) {
    if (signBefore != ' ' || mismatch != shape.minus) return readBytewise(looked, site);
    negative = true;
  }
  return {usualDecimalValue(negative, wordDigits(values, shape), -shape.fractionDigits, site),
          true};
}

namespace {

// m x 10^power with its sign as a Double, m of at most nine digits.
Double valueOf(bool negative, std::uint64_t m, int power, CallSite site) {
  const auto signedM = static_cast<std::int64_t>(negative ? 0 - m : m);  // 0 has no sign
  if (power <= 0 && power >= -kExactQuotientDecimals) {
    return static_cast<double>(signedM) / kPowersOf10AsDoubles[static_cast<std::size_t>(-power)];
  }
  if (power > 0 && power <= numberwords::kQuickPower) {
    // m x 10^power is below 2^63: exact, and rounded once.
    return static_cast<double>(
        signedM * static_cast<std::int64_t>(kPowersOf10[static_cast<std::size_t>(power)]));
  }
  return usualDecimalValue(negative, m, power, site);
}

}  // namespace

NumberRead numberwords::readAfterByte(std::string_view looked, std::uint64_t word,
                                      unsigned char before, CallSite site) {
  const std::uint64_t values = word ^ ('0' * kEachByte);
  const WordShape& shape = shapeAt(shapeOffset(word, values));
  const std::uint64_t mismatch = (word ^ shape.expected) & shape.checked;
  int power = -shape.fractionDigits;
  std::uint64_t leading = 0;  // the digit before the word, in its place
  bool negative = false;
  if (const unsigned lead = before - unsigned{'0'}; lead < 10) {
    // The word starts with a digit or, when it has no other point, with
    // the point.
    if (mismatch != 0 || shape.minus != 0) {
      if (mismatch != std::uint64_t{'.' ^ ' '} || shape.minus != std::uint64_t{'-' ^ ' '} ||
          shape.highDigits != 0) {
        return readBytewise(looked, site);
      }
      power = -shape.digitCount;
    }
    leading = lead * kPowersOf10[shape.digitCount];
  } else {
    // The word after a sign starts with a digit.
    if (mismatch != 0 || shape.minus != 0) return readEmptyExponent(looked, word, before, site);
    negative = before == '-';
  }
  if (!addExponent(word, values, shape, power)) return readBytewise(looked, site);
  return {valueOf(negative, wordDigits(values, shape) + leading, power, site), true};
}

NumberRead numberwords::readNineBytes(std::string_view looked, std::size_t first, CallSite site) {
  // The digit, then the word; blanks after it.
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  const std::size_t size = looked.size();
  const unsigned lead = bytes[first] - unsigned{'0'};
  const std::size_t after = size - 9 - first;
  const std::uint64_t tail = loadWord(bytes + size - 8);
  if (lead >= 10 || ((tail ^ kSpaces) & kLastBytes[after]) != 0) {
    return readBytewise(looked, site);
  }
  return readAfterByte(looked, loadWord(bytes + first + 1), bytes[first], site);
}

namespace {

constexpr std::size_t kTextLookedAt = 128;
constexpr std::size_t kFieldLookedAt = 255;

// The rule on the first `limit` bytes of a longer text: whole also asks
// for nothing but blanks beyond them.
[[gnu::noinline]] NumberRead convertLong(std::string_view text, std::size_t limit, CallSite site) {
  NumberRead read = convert(text.substr(0, limit), site);
  if (read.whole) {
    const std::string_view rest = text.substr(limit);
    read.whole = leadingBlanks(rest) == rest.size();
  }
  return read;
}

}  // namespace

std::size_t blanksBeforeNumber(std::string_view text) { return leadingBlanks(text); }

NumberRead numberwords::readOtherNumber(std::string_view text, CallSite site) {
  // The rule skips the leading blanks itself: they matter only for where
  // the bytes looked at end.
  if (text.size() > kTextLookedAt) [[unlikely]] {
    text.remove_prefix(leadingBlanks(text));
    if (text.size() > kTextLookedAt) return convertLong(text, kTextLookedAt, site);
  }
  return convert(text, site);
}

NumberRead readNumberWholly(std::string_view text, CallSite site) {
  if (text.size() > kTextLookedAt) return readNumber(text, site);
  return convertWhole(text, site);
}

NumberRead readFieldNumber(std::string_view text, CallSite site) {
  if (text.size() > kFieldLookedAt) [[unlikely]]
    return convertLong(text, kFieldLookedAt, site);
  return convert(text, site);
}

Double textToNumber(std::string_view text, CallSite site) { return readNumber(text, site).value; }

Double fieldTextToNumber(std::string_view text, CallSite site) {
  return readFieldNumber(text, site).value;
}

Text integerToText(Integer n) {
  Text text = std::to_string(n);
  if (n >= 0) text.insert(text.begin(), ' ');
  return text;
}

Integer roundToInteger(Extended x, CallSite site) {
  // The comparison is false for NaN as well.
  if (!(x > -32769 && x < 32768)) raiseBeyondInteger(site);
  const Extended whole = floor(x);
  const Extended part = x - whole;  // exact at this size
  auto n = static_cast<int>(whole.toDouble());
  if (roundsUpToEven(part <=> Extended(0.5), (n & 1) != 0)) ++n;
  if (n < -32768 || n > 32767) raiseBeyondInteger(site);
  return static_cast<Integer>(n);
}

Integer roundProduct(Extended a, Extended b, Extended c, CallSite site) {
  return roundToInteger(a * b + c, site);
}

Integer roundProduct(std::int32_t a, Single b, std::int32_t c, CallSite site) {
  // a x b is exact in a Double while a has at most 29 significant bits (b
  // has 24); the field positions' a has 17 at most. When the sum
  // is exact too (its rounding error, found as in the two-sum method, is 0)
  // it is the value that the Extended route rounds: round it the same way,
  // half to even. A sum that is not exact, or not within the Integer range
  // once rounded, takes the Extended route.
  const double product = static_cast<double>(a) * static_cast<double>(b);
  const double sum = product + c;
  const double productPart = sum - c;
  const double error = (product - productPart) + (c - (sum - productPart));
  constexpr std::int32_t kExactLimit = std::int32_t{1} << 29;
  if (a > -kExactLimit && a < kExactLimit && error == 0 && sum > -32769 && sum < 32768) {
    const double whole = std::floor(sum);
    const double part = sum - whole;
    auto n = static_cast<int>(whole);
    if (roundsUpToEven(part <=> 0.5, (n & 1) != 0)) ++n;
    if (n >= -32768 && n <= 32767) return static_cast<Integer>(n);
  }
  return roundProduct(Extended(a), Extended(b), Extended(c), site);
}

Single roundToSingle(Double x, CallSite site) {
  const auto single = static_cast<Single>(x);
  if (!std::isfinite(single)) {
    raiseFailure(FailureCode::Overflow, tr("the number is beyond the Single range (about 3.4E+38)"),
                 site);
  }
  return single;
}

}  // namespace tormex
