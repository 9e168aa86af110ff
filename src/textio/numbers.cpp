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
constexpr int kExactQuotientDecimals = 4;
constexpr int kQuotientDecimals = 22;  // 10^22 = 2^22 x 5^22 is the last power a Double holds
constexpr std::array<double, kQuotientDecimals + 1> kPowersOf10AsDoubles = [] {
  std::array<double, kQuotientDecimals + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;  // exact
  return p;
}();

// Whether x = m / 10^k (5 <= k <= 22, 0 < m < 2^53) lies so near a point
// halfway between two Doubles that rounding it to 64 bits first may land on
// that point, where the quotient q = Q x 2^E (Q of 53 bits) of the two exact
// Doubles need not be the Double that the two roundings give. With
// s = -(E + k) (at least 1 here), x - q = 2^E x R / 5^k for the integer
// R = m x 2^s - Q x 5^k, whose terms are below 2^106; |R| <= 5^k / 2. The
// halfway points lie at R / 5^k = +-1/2, half a unit of 64 bits at 2^-12 of
// q's unit: x is within it when |2|R| - 5^k| x 2^11 <= 5^k. A q that is a
// power of two, whose lower neighbour is nearer, counts as near too.
bool nearHalfway(std::uint64_t m, int k, double q) {
  std::uint64_t significand = 0;
  int e = 0;
  const auto bits = std::bit_cast<std::uint64_t>(q);
  significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  e = static_cast<int>(bits >> 52) - 1075;
  const int s = -(e + k);
  if (significand == (std::uint64_t{1} << 52) || s < 1 || s > 127) return true;
  const std::uint64_t fiveToK = kPowersOf5[static_cast<std::size_t>(k)].low;
  const Uint128 scaled = shiftLeft(Uint128{0, m}, s);
  const Uint128 product = multiply(significand, fiveToK);
  const Uint128 r = scaled >= product ? subtract(scaled, product) : subtract(product, scaled);
  if (r.high != 0) return true;
  const std::uint64_t twice = 2 * r.low;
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
Double usualDecimalValue(bool negative, std::uint64_t m, int power, CallSite site) {
  if (m == 0) return 0;
  double magnitude = 0;
  if (power <= 0 && power >= -kExactQuotientDecimals && m < kExactInDouble) {
    magnitude = static_cast<double>(m) / kPowersOf10AsDoubles[static_cast<std::size_t>(-power)];
  } else if (power > 0 && power < static_cast<int>(kPowersOf10.size()) &&
             m <= UINT64_MAX / kPowersOf10[static_cast<std::size_t>(power)]) {
    magnitude = static_cast<double>(m * kPowersOf10[static_cast<std::size_t>(power)]);
  } else if (power < 0 && power >= -kQuotientDecimals && m < kExactInDouble) {
    magnitude = static_cast<double>(m) / kPowersOf10AsDoubles[static_cast<std::size_t>(-power)];
    if (nearHalfway(m, -power, magnitude)) return decimalValue(negative, m, power, site);
  } else {
    return decimalValue(negative, m, power, site);
  }
  return negative ? -magnitude : magnitude;
}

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

// The usual text in one pass, any other with the whole rule.
[[gnu::noinline]] NumberRead convertBytewise(std::string_view looked, CallSite site) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  UsualNumber usual;
  if (readUsualNumber(bytes, bytes + looked.size(), usual)) {
    return {usualDecimalValue(usual.negative, usual.m, usual.power, site), true};
  }
  return convertWhole(looked, site);
}

// ---------------------------------------------------------------------------
// Texts of 8 to 16 bytes, the width of a numeric field, read eight bytes at
// a time. Byte i of a word is the i-th byte of the text (the word is read
// as little-endian on every machine), and a mask marks a byte by its bit 7.

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kBit7 = 0x80 * kEachByte;
constexpr std::uint64_t kSpaces = ' ' * kEachByte;

std::uint64_t loadWord(const unsigned char* at) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
  } else {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = word << 8 | at[i];
    return word;
  }
}

// The first k bytes of a word, for k from 0 to 8.
constexpr std::array<std::uint64_t, 9> kFirstBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t k = 1; k < masks.size(); ++k) masks[k] = masks[k - 1] << 8 | 0xFF;
  return masks;
}();

// Bit 7 of every byte that is not a space.
constexpr std::uint64_t notSpaces(std::uint64_t word) {
  const std::uint64_t x = word ^ kSpaces;
  return (((x & ~kBit7) + ~kBit7) | x) & kBit7;
}

// What the digits of a word tell about the number in it. The bytes that
// are no digits, as a mask of eight bits, pick one of 256 shapes: blanks,
// then digits, a point and digits, an exponent (a letter, a sign and one or
// two digits), then blanks. The byte before the first digit may be a sign.
// Eight blanks are a shape too (0). A word of any other shape, or whose
// bytes are not those of its shape, is read bytewise.
struct WordShape {
  std::uint64_t expected;       // the bytes that are no digits, as they must be (no sign)
  std::uint64_t checked;        // the bytes that `expected` holds
  std::uint64_t minus;          // (word ^ expected) & checked for a minus sign, else 0
  std::uint64_t plus;           // the same for a plus sign
  std::uint64_t digits;         // the digits before the exponent
  std::uint64_t beforePoint;    // the bytes up to the point, which move up one
  std::uint64_t exponent;       // the exponent's digits
  std::uint8_t alignment;       // bits to shift the digits by to end at byte 7
  std::uint8_t decimals;        // kOtherDecimals when there is an exponent
  std::uint8_t letterAt;        // bits to shift the word by to bring down the exponent letter
  std::uint8_t exponentSignAt;  // the same for the exponent's sign, or 0 for none
  std::uint8_t exponentAt;      // bits to shift the exponent's digits by to end at byte 1
  std::uint8_t fractionDigits;
};
// More decimals than a quotient of Doubles rounds as the whole rule does
// without a further test, or an exponent.
constexpr std::uint8_t kOtherDecimals = 0xFF;

constexpr std::array<WordShape, 256> kWordShapes = [] {
  std::array<WordShape, 256> shapes{};
  for (unsigned others = 0; others < 256; ++others) {
    WordShape& shape = shapes[others];
    shape.expected = ~std::uint64_t{0};  // no text is such
    shape.checked = ~std::uint64_t{0};
    const auto isDigit = [&](int i) { return i < 8 && ((others >> i) & 1) == 0; };
    const auto runEnd = [&](int i) {
      while (isDigit(i)) ++i;
      return i;
    };
    int first = 0;
    while (first < 8 && !isDigit(first)) ++first;
    if (first == 8) {
      shape.expected = kSpaces;
      shape.checked = ~std::uint64_t{0};
      shape.minus = ~std::uint64_t{0};  // blanks after a sign are no number
      continue;
    }
    const int end = runEnd(first);
    int point = -1;
    int digitsEnd = end;
    if (isDigit(end + 1)) {
      point = end;
      digitsEnd = runEnd(end + 1);
    }
    int letter = -1;
    int exponentSign = -1;
    int exponentEnd = -1;
    if (digitsEnd < 7) {
      const int exponentStart = isDigit(digitsEnd + 1) ? digitsEnd + 1 : digitsEnd + 2;
      if (isDigit(exponentStart)) {
        letter = digitsEnd;
        if (exponentStart == digitsEnd + 2) exponentSign = digitsEnd + 1;
        exponentEnd = runEnd(exponentStart);
        if (exponentEnd - exponentStart > 2) continue;
      }
    }
    bool digitsAfter = false;
    for (int i = std::max(digitsEnd, exponentEnd); i < 8; ++i) {
      digitsAfter = digitsAfter || isDigit(i);
    }
    if (digitsAfter) continue;
    std::uint64_t expected = 0;
    std::uint64_t checked = 0;
    std::uint64_t digits = 0;
    std::uint64_t exponent = 0;
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t byte = std::uint64_t{0xFF} << (8 * i);
      if (isDigit(i)) {
        (letter >= 0 && i > letter ? exponent : digits) |= byte;
      } else if (i != letter && i != exponentSign) {
        checked |= byte;
        expected |= std::uint64_t{static_cast<unsigned char>(i == point ? '.' : ' ')} << (8 * i);
      }
    }
    const int fractionDigits = point < 0 ? 0 : digitsEnd - point - 1;
    shape.expected = expected;
    shape.checked = checked;
    shape.digits = digits;
    shape.beforePoint = point < 0 ? 0 : kFirstBytes[static_cast<std::size_t>(point + 1)];
    shape.exponent = exponent;
    shape.alignment = static_cast<std::uint8_t>(8 * (8 - digitsEnd));
    shape.fractionDigits = static_cast<std::uint8_t>(fractionDigits);
    shape.decimals = letter < 0 && fractionDigits <= kExactQuotientDecimals
                         ? static_cast<std::uint8_t>(fractionDigits)
                         : kOtherDecimals;
    if (first > 0) {
      shape.minus = std::uint64_t{'-' ^ ' '} << (8 * (first - 1));
      shape.plus = std::uint64_t{'+' ^ ' '} << (8 * (first - 1));
    }
    if (letter >= 0) {
      shape.letterAt = static_cast<std::uint8_t>(8 * letter);
      shape.exponentSignAt = static_cast<std::uint8_t>(exponentSign < 0 ? 0 : 8 * exponentSign);
      shape.exponentAt = static_cast<std::uint8_t>(8 * (exponentEnd - 2));
    }
  }
  return shapes;
}();

// 10^k for k from 0 to 4, then their negatives.
constexpr std::size_t kNegative = kExactQuotientDecimals + 1;
constexpr std::array<double, 2 * kNegative> kSignedPowersOf10 = [] {
  std::array<double, 2 * kNegative> p{};
  for (std::size_t k = 0; k < kNegative; ++k) {
    p[k] = kPowersOf10AsDoubles[k];
    p[kNegative + k] = -kPowersOf10AsDoubles[k];
  }
  return p;
}();

// The number of up to eight digits (byte values 0 to 9) that end at byte 7,
// bytes before them 0: pairs, then fours, then all eight.
constexpr std::uint64_t eightDigits(std::uint64_t digits) {
  digits = (digits * (10 * 256 + 1)) >> 8;
  digits = ((digits & 0x00FF00FF00FF00FFu) * (100 * 65536 + 1)) >> 16;
  return ((digits & 0x0000FFFF0000FFFFu) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
}

// The number in a word of a text of 8 to 16 bytes. The bytes before the
// word are blanks, or blanks and a sign (`signBefore`), and those after it
// blanks.
template <bool kSignBefore>
[[gnu::always_inline]] inline NumberRead readWord(std::string_view looked, std::uint64_t word,
                                                  unsigned char signBefore, CallSite site) {
  if ((word & kBit7) != 0) return convertBytewise(looked, site);
  const std::uint64_t values = word ^ ('0' * kEachByte);
  const std::uint64_t others = (values + (0x76 * kEachByte)) & kBit7;
  const WordShape& shape = kWordShapes[(others * 0x0002040810204081u) >> 56];
  const std::uint64_t mismatch = (word ^ shape.expected) & shape.checked;
  std::size_t sign = 0;
  if constexpr (kSignBefore) {
    // A sign before the word goes only with a digit or point at its start.
    if (mismatch != 0 || shape.minus != 0) return convertBytewise(looked, site);
    if (signBefore == '-') sign = kNegative;
  } else if (mismatch != 0) {
    if (mismatch == shape.minus) {
      sign = kNegative;
    } else if (mismatch != shape.plus) {
      return convertBytewise(looked, site);
    }
  }
  const std::uint64_t digits = values & shape.digits;
  const std::uint64_t moved = (digits & ~shape.beforePoint) | ((digits << 8) & shape.beforePoint);
  const std::uint64_t m = eightDigits(moved << shape.alignment);
  if (shape.decimals != kOtherDecimals) [[likely]] {
    // The quotient is m / 10^k with its sign; adding 0 makes -0 a 0.
    return {static_cast<double>(m) / kSignedPowersOf10[sign + shape.decimals] + 0.0, true};
  }
  int power = -shape.fractionDigits;
  if (shape.exponent != 0) {
    const auto letter = static_cast<unsigned char>((word >> shape.letterAt) | 0x20);
    if (letter != 'e' && letter != 'd') return convertBytewise(looked, site);
    bool negativeExponent = false;
    if (shape.exponentSignAt != 0) {
      const auto exponentSign = static_cast<unsigned char>(word >> shape.exponentSignAt);
      if (exponentSign != '-' && exponentSign != '+') return convertBytewise(looked, site);
      negativeExponent = exponentSign == '-';
    }
    const std::uint64_t exponentDigits = (values & shape.exponent) >> shape.exponentAt;
    const auto exponent = static_cast<int>((exponentDigits & 0xFF) * 10 + (exponentDigits >> 8));
    power += negativeExponent ? -exponent : exponent;
  }
  return {usualDecimalValue(sign != 0, m, power, site), true};
}

// The text of 8 to 16 bytes: blanks, a sign, at most eight digits with one
// point among or after them, an exponent, blanks, all but the blanks within
// eight bytes (the sign may be before them); the rest bytewise.
[[gnu::always_inline]] inline NumberRead convertField(std::string_view looked, CallSite site) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(looked.data());
  const std::size_t size = looked.size();
  const std::uint64_t head = loadWord(bytes);
  const std::uint64_t tail = loadWord(bytes + size - 8);
  if (((head ^ kSpaces) & kFirstBytes[size - 8]) == 0)
    return readWord<false>(looked, tail, ' ', site);
  // The number starts before the last eight bytes: the word starts at its
  // first byte, or after its sign, and what follows the word must be blanks.
  auto first = static_cast<std::size_t>(std::countr_zero(notSpaces(head)) / 8);
  const unsigned char sign = bytes[first];
  const bool signBefore = sign == '-' || sign == '+';
  first += signBefore ? 1 : 0;
  const std::size_t after = size - 8 - first;
  if (((tail ^ kSpaces) & ~kFirstBytes[8 - after]) != 0) return convertBytewise(looked, site);
  const std::uint64_t word = loadWord(bytes + first);
  if (signBefore) return readWord<true>(looked, word, sign, site);
  return readWord<false>(looked, word, ' ', site);
}

// The text-to-number rule on the bytes looked at, and whether they are a
// number and nothing else, or blanks (the usual text always is).
NumberRead convert(std::string_view looked, CallSite site) {
  if (looked.size() - 8 <= 8) return convertField(looked, site);
  return convertBytewise(looked, site);
}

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

NumberRead readNumber(std::string_view text, CallSite site) {
  if (text.size() - 8 <= 8) return convertField(text, site);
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
