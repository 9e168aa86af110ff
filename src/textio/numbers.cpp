#include "textio/numbers.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace tormex {

namespace {

// A decimal number is held as a 64-bit integer m of at most 19 digits and a
// power of ten e; its value is m x 10^e correctly rounded to a 64-bit
// significand (Extended::scaledByPowerOfTen) and then rounded once more to a
// Double.
constexpr int kSignificantDigits = 19;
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
      const Extended scaled = Extended::scaledByPowerOfTen(m, power);
      if (scaled >= std::numeric_limits<Double>::max()) raiseFailure(FailureCode::Overflow, site);
      result = scaled.toDouble();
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
  if (!(x > -32769 && x < 32768)) raiseFailure(FailureCode::Overflow, site);
  const Extended whole = floor(x);
  const Extended part = x - whole;  // exact at this size
  auto n = static_cast<int>(whole.toDouble());
  if (part > 0.5 || (part == 0.5 && (n & 1) != 0)) ++n;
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
