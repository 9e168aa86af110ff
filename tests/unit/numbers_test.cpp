#include "textio/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "support/testsupport.h"
#include "textio/powers.h"
#include "textio/wideint.h"

namespace tormex {
namespace {

using test::failureOf;

// Where long double has a 64-bit significand (x87), the nearest Double to a
// decimal text by way of a correctly rounded long double is the value that
// the rule asks for when the text has at most 19 significant digits.
constexpr bool kX87LongDouble = LDBL_MANT_DIG == 64;

struct ValueCase {
  std::string text;
  Double expected;
};

TEST(TextToNumber, ReadsDecimalNumbers) {
  const ValueCase cases[] = {
      {" 2.0", 2},
      {"-1.5E2xyz", -150},
      {"- 1 . 5 d 2", -150},
      {"1,5", 1},
      {"", 0},
      {"abc", 0},
      {"   ", 0},
      {" 1 2.5", 12.5},
      {"\t1\n2\r3", 123},
      {"+ 5", 5},
      {".5", 0.5},
      {"5.", 5},
      {".", 0},
      {"-", 0},
      {"--5", 0},
      {"+-5", 0},
      {"1.2.3", 1.2},
      {"12-3", 12},
      {"1E2E3", 100},
      {"1E5.5", 100000},
      {"007", 7},
      {"-0", 0},
      // Exponents: E or D, either case, an optional sign; no digits is 0.
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d-3", 0.001},
      {"1E+03", 1000},
      {"1E 3", 1000},
      {"1 E - 3", 0.001},
      {"2.5E", 2.5},
      {"2.5E+", 2.5},
      {"2.5d-x", 2.5},
      {"0E400", 0},
      {"E5", 0},
      {"E@", 0},  // no digits: the letter is no exponent, nor the "@" a suffix
      {".D%", 0},
      {"1E-400", 0},
      {"-1E-400", 0},
      // Suffixes that pass.
      {"12%", 12},
      {"12 %", 12},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"1E2%", 100},
      {"1.5!", 1.5},
      {"1.5#", 1.5},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
      {"1.2345@", 1.2345},
      {"1.23450000@", 1.2345},
      {"12%xyz", 12},
      {"12x%", 12},  // the character after the number is not a suffix
      {"1,5%", 1},   // the suffix is past the comma
      // Shift-JIS: full-width forms count as their single-byte ones.
      {"\x82\x50\x82\x51\x81\x44\x82\x54", 12.5},  // １２．５
      {"\x81\x7c\x82\x52", -3},                    // －３
      {"\x81\x7b\x82\x52", 3},                     // ＋３
      {"\x82\x50\x82\x85\x82\x51", 100},           // １ｅ２
      {"\x82\x50\x82\x63\x82\x51", 100},           // １Ｄ２
      {"\x81\x40\x82\x56", 7},                     // 　７ (full-width space)
      {"1\x81\x40\x32", 12},                       // 1　2
      {"\x82\x50\x81\x43\x82\x54", 1},             // １，５
      {"\x82\x50\x82\x51\x81\x93", 12},            // １２％
      {"1\x82\xa0\x32", 1},                        // 1あ2: another character ends it
      {"\x88\x9f\x32", 0},                         // 亜2
      {"1\x82", 1},                                // a lone lead byte at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToNumber(c.text), c.expected) << '"' << c.text << '"';
  }
  EXPECT_FALSE(std::signbit(textToNumber("-0")));
  EXPECT_FALSE(std::signbit(textToNumber("-1E-400")));
  EXPECT_FALSE(std::signbit(textToNumber("-2e-324")));
}

TEST(TextToNumber, ReadsRadixForms) {
  const ValueCase cases[] = {
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H0000FFFF", -1},  // by value, not by digits
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&H123456789", 0x23456789},  // 32 bits kept
      {"&hff", 255},
      {"  &H1F", 31},
      {"&H", 0},
      {"&H1G", 1},
      {"&H1 2", 1},  // no blanks inside
      {"&H1,2", 1},
      {"&O17", 15},
      {"&o777", 511},
      {"&O177777", -1},
      {"&17", 15},
      {"&O8", 0},
      {"&8", 0},
      {"&", 0},
      {"&X1", 0},
      {"& H1", 0},
      {"-&H10", 0},
      {"&HFF%", 255},
      {"&HFF %", 255},
      {"&HFFFF&", -1},
      {"\x81\x95\x82\x67\x82\x50\x82\x65", 31},   // ＆Ｈ１Ｆ
      {"\x81\x95\x82\x88\x82\x86\x82\x86", 255},  // ＆ｈｆｆ
      // A JIS code, and the same character by row and cell.
      {"&J2121", 256},
      {"&J2122", 257},
      {"&J2221", 350},
      {"&j3021", 1666},
      {"&J7E7E", 9091},
      {"&J212100", 256},  // only four digits belong to it
      {"&J2121%", 256},
      {"&K0101", 256},
      {"&K0102", 257},
      {"&K0201", 350},
      {"&k1601", 1666},
      {"&K9494", 9091},
      {"&K\x82\x50\x82\x55\x82\x4f\x82\x50", 1666},  // &K１６０１
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(TextToNumber, Failures) {
  const std::pair<const char*, int> cases[] = {
      {"1.5%", 13},
      {"32768%", 13},
      {"-32769%", 13},
      {"12345678901234567890123%", 13},
      {"2147483648&", 13},
      {"-2147483649&", 13},
      {"1.5&", 13},
      {"1.23456@", 13},
      {"1.00001@", 13},
      {"1E2@", 13},
      {"1D@", 13},
      {"&H10000%", 13},
      {"\x82\x50\x81\x44\x82\x54\x81\x93", 13},  // １．５％
      {"1E400", 6},
      {"-1E400", 6},
      {"1E309", 6},
      {"1E400%", 6},
      {"0.0001E313", 6},
      {"1E99999999", 6},
      // Malformed JIS and row-and-cell digits.
      {"&J", 2},
      {"&J212", 2},
      {"&J21G1", 2},
      {"&J21 21", 2},
      {"&J212,1", 2},
      {"&J2021", 2},
      {"&J2120", 2},
      {"&J7F21", 2},
      {"&J217F", 2},
      {"&JFFFF", 2},
      {"&K", 2},
      {"&K123", 2},
      {"&K12A4", 2},
      {"&K0001", 2},
      {"&K0100", 2},
      {"&K9501", 2},
      {"&K0195", 2},
  };
  for (const auto& [text, code] : cases) {
    const auto& subject = text;  // a name that clang 14's lambdas can capture
    EXPECT_EQ(failureOf([&] { textToNumber(subject); }), code) << '"' << text << '"';
  }
}

TEST(TextToNumber, RoundsOnceFromA64BitSignificand) {
  const double below = std::nextafter(DBL_MAX, 0.0);
  const ValueCase cases[] = {
      {"0.1", 0.1},
      {"0.3", 0.3},
      {"123.45", 123.45},
      {"1e23", 1e23},  // halfway between two Doubles: ties to even
      {"9007199254740993", 9007199254740992.0},
      {"2.2250738585072014e-308", DBL_MIN},
      {"2.2250738585072011e-308", std::nextafter(DBL_MIN, 0.0)},  // a denormal
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"2.5e-324", std::numeric_limits<double>::denorm_min()},
      {"2.4e-324", 0},
      {"1e-330", 0},
      {"1e-310", 1e-310},
      {"1.7976931348623157e308", DBL_MAX},
      {"1.7976931348623155e308", below},
      {"-1.7976931348623157e308", -DBL_MAX},
      {"1.797693134862315708145e308", DBL_MAX},  // 19 digits: below the largest Double
      {"1e308", 1e308},
      {"1" + std::string(30, '0'), 1e30},
      {"0." + std::string(30, '0') + "5", 5e-31},
      // Only the first 19 significant digits count; later ones only for the
      // magnitude. Leading zeros are not significant.
      {"12345678901234567890123", 0x1.4ea15b273b38ap+73},   // 1234567890123456789e4
      {"1234567890123456789999.9", 0x1.0bb448ec2f608p+70},  // 1234567890123456789e3
      {"0.12345678901234567899", 0x1.f9add3746f65fp-4},     // 0.1234567890123456789
      {"00000000000000000000001.5", 1.5},
      {"0.00000000000000000000000012345678901234567891",
       0x1.31aa094e075f3p-83},  // 1.234567890123456789e-25
      // Where a rounding straight to a Double would give the neighbour.
      {"1026267048371079546e-27", 1.0262670483710794e-09},
      {"8945421921141233418e2", 8.9454219211412341e+20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textToNumber(c.text), c.expected) << '"' << c.text << '"';
  }
  EXPECT_NE(1.0262670483710794e-09, std::strtod("1026267048371079546e-27", nullptr));
  // A magnitude that reaches the largest Double fails.
  for (const char* text :
       {"1.7976931348623158e308", "1.797693134862315709e308", "1.8e308", "17976931348623159e292"}) {
    EXPECT_EQ(failureOf([&] { textToNumber(text); }), 6) << text;
  }
}

TEST(TextToNumber, AgreesWithACorrectlyRoundedExtendedValue) {
  // Random 1- to 19-digit numbers over the whole Double range, with the
  // point at a random place: the value must be the correctly rounded long
  // double, rounded to a Double.
  if (!kX87LongDouble) GTEST_SKIP() << "long double has no 64-bit significand here";
  std::mt19937_64 random(20240601);
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 19);
    std::string m;
    for (int d = 0; d < digits; ++d) m += static_cast<char>('0' + random() % 10);
    const int point = static_cast<int>(random() % (digits + 1));
    const int exponent = static_cast<int>(random() % 700) - 360;
    std::snprintf(text, sizeof text, "%s.%se%d", m.substr(0, point).c_str(),
                  m.substr(point).c_str(), exponent);
    const long double reference = std::strtold(text, nullptr);
    if (reference >= DBL_MAX) {
      ASSERT_EQ(failureOf([&] { textToNumber(text); }), 6) << text;
    } else {
      ASSERT_EQ(textToNumber(text), static_cast<Double>(reference)) << text;
    }
  }
}

TEST(TextToNumber, LooksAtTheFirst128BytesAfterTheBlanks) {
  const std::string blanks(40, ' ');
  for (const std::string& lead : {std::string(), blanks, std::string("\t\r\n")}) {
    EXPECT_EQ(textToNumber(lead + "1" + std::string(126, ' ') + "2"), 12);
    EXPECT_EQ(textToNumber(lead + "1" + std::string(127, ' ') + "2"), 1);
    EXPECT_EQ(textToNumber(lead + "1" + std::string(127, '0') + "99"), 1e127);
    EXPECT_EQ(failureOf([&] { textToNumber(lead + "1.5" + std::string(124, ' ') + "%"); }), 13);
    EXPECT_EQ(textToNumber(lead + "1.5" + std::string(125, ' ') + "%"), 1.5);
  }
  // A full-width character cut by the limit ends the number.
  EXPECT_EQ(textToNumber("1" + std::string(125, ' ') + "\x82\x51"), 12);  // ２
  EXPECT_EQ(textToNumber("1" + std::string(126, ' ') + "\x82\x51"), 1);
  EXPECT_EQ(textToNumber(std::string(255, ' ') + "5"), 5);
}

// A comma ends the bytes looked at, so a text and the same text followed by
// a comma must give the same number or the same failure; the comma sends
// the second one past every shortcut for plain decimal text.
TEST(TextToNumber, PlainDecimalTextGivesWhatTheWholeRuleGives) {
  const std::string alphabet = "0123456789000000999..++--EeDd \t\n\rx%";
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto outcome = [](auto&& convert, const std::string& text) {
    Double value = 0;
    const int failure = failureOf([&] { value = convert(text); }).code;
    return std::pair<int, Double>(failure, value);
  };
  const auto asText = [](const std::string& t) { return textToNumber(t); };
  const auto asField = [](const std::string& t) { return fieldTextToNumber(t); };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = pick(32);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(alphabet.size())];
    if (round % 10 == 0) text += "E" + std::to_string(pick(700));  // towards the limits
    SCOPED_TRACE(text);
    const auto plain = outcome(asText, text);
    const auto whole = outcome(asText, text + ",");
    EXPECT_EQ(plain.first, whole.first);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(plain.second),
              std::bit_cast<std::uint64_t>(whole.second));
    const auto field = outcome(asField, text);
    const auto fieldWhole = outcome(asField, text + ",");
    EXPECT_EQ(field.first, fieldWhole.first);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(field.second),
              std::bit_cast<std::uint64_t>(fieldWhole.second));
  }
}

// The usual numbers as a fixed-width data file holds them: padded with
// spaces, signs, up to 17 digits (now and then up to 30) with the point
// anywhere, leading zeros,
// exponents, and numbers whose quotient by 10^k lies near a point halfway
// between two Doubles. The shortcut for plain decimal text must give the
// whole rule's Double, bit for bit, over three million of them (the comma
// sends the second reading past the shortcut).
TEST(TextToNumber, TheShortcutForUsualNumbersGivesWhatTheWholeRuleGives) {
  std::mt19937_64 random(2024);
  auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
  std::string text;
  int compared = 0;
  for (int round = 0; round < 3'000'000; ++round) {
    text.assign(static_cast<std::size_t>(pick(10)), ' ');
    const int sign = pick(6);
    if (sign == 0) text += '-';
    if (sign == 1) text += '+';
    const int digits = 1 + pick(pick(8) == 0 ? 30 : 17);
    const int point = pick(3) == 0 ? -1 : pick(static_cast<unsigned>(digits + 1));
    if (pick(8) == 0) text += '0';
    for (int i = 0; i < digits; ++i) {
      if (i == point) text += '.';
      // Runs of 9s and 0s put the quotients near the halfway points.
      const int kind = pick(4);
      text += static_cast<char>(kind == 0 ? '9' : kind == 1 ? '0' : '0' + pick(10));
    }
    if (point == digits) text += '.';
    if (pick(6) == 0) {
      text += "EeDd"[pick(4)];
      if (pick(2) == 0) text += "+-"[pick(2)];
      text += std::to_string(pick(pick(4) == 0 ? 400 : 12));
    }
    text.append(static_cast<std::size_t>(pick(3)), ' ');
    SCOPED_TRACE(text);
    Double usual = 0;
    Double whole = 0;
    const int usualFailure = failureOf([&] { usual = textToNumber(text); }).code;
    const int wholeFailure = failureOf([&] { whole = textToNumber(text + ","); }).code;
    ASSERT_EQ(usualFailure, wholeFailure);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(usual), std::bit_cast<std::uint64_t>(whole));
    ++compared;
  }
  EXPECT_EQ(compared, 3'000'000);
}

// Numbers m x 10^-k (5 <= k <= 22, m below 2^53) whose value lies near a
// point halfway between two Doubles, where rounding to 64 bits first and
// then to a Double can differ from rounding once: m x 2^t is H x 5^k for an
// odd H of 54 bits, rounded to m's 53 bits. The shortcut must give the
// whole rule's Double for each, and for its neighbours m - 1 and m + 1.
TEST(TextToNumber, QuotientsNearAHalfwayPointGiveWhatTheWholeRuleGives) {
  std::mt19937_64 random(22);
  int near = 0;
  int compared = 0;
  for (int round = 0; round < 2'000'000; ++round) {
    const int k = 5 + static_cast<int>(random() % 18);
    const std::uint64_t fiveToK = kPowersOf5[static_cast<std::size_t>(k)].low;
    const std::uint64_t h = (std::uint64_t{1} << 53) | (random() >> 11) | 1;
    const Uint128 target = multiply(h, fiveToK);
    const int t = bitWidth(target) - 53;
    const Uint128 half = shiftLeft(Uint128{0, 1}, t - 1);
    const std::uint64_t m = shiftRight(add(target, half), t).low;
    if (m >= (std::uint64_t{1} << 53)) continue;
    const Uint128 back = shiftLeft(Uint128{0, m}, t);
    const Uint128 off = back >= target ? subtract(back, target) : subtract(target, back);
    const bool isNear = off.high == 0 && off.low <= fiveToK >> 11;
    if (!isNear && round % 64 != 0) continue;  // mostly the near ones
    near += isNear ? 1 : 0;
    for (const std::uint64_t n : {m - 1, m, m + 1}) {
      const std::string text = std::to_string(n) + "E-" + std::to_string(k);
      SCOPED_TRACE(text);
      const Double usual = textToNumber(text);
      const Double whole = textToNumber(text + ",");
      ASSERT_EQ(std::bit_cast<std::uint64_t>(usual), std::bit_cast<std::uint64_t>(whole));
      ++compared;
    }
  }
  EXPECT_GE(near, 1000);
  EXPECT_GE(compared, 10'000);
}

// The readings of the usual texts against the general rule alone, over
// millions of texts of fixed-width fields (8 to 16 bytes most of the time):
// numbers as measurement tables write them (signs, blanks on either side,
// up to ten digits with a point, exponents E, D, e and d with or without a
// sign and digits), 18 to 20 digits, quotients near a halfway point, values
// beyond the largest Double, and the same with a byte put in anywhere (type
// suffixes, commas, TABs, full-width characters, letters), or bytes at
// random. Value (bit for bit), whole and failure must agree.
TEST(ReadNumber, TheFastReadingsOfFieldsGiveWhatTheWholeRuleGives) {
  std::mt19937_64 random(23);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string pieces[] = {
      " ",  " ",  "+",        "-",        ".",        "0",        "1",    "5",
      "9",  "E",  "e",        "D",        "d",        ",",        "%",    "!",
      "#",  "&",  "@",        "\t",       "\r",       "\n",       "x",    "H",
      "&H", "&O", "\x81\x40", "\x82\x4F", "\x81\x44", "\x81\x7C", "\x82", std::string(1, '\0')};
  const auto digits = [&](std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t kind = pick(4);  // runs of 9s and 0s near the halfway points
      text += static_cast<char>(kind == 0 ? '9' : kind == 1 ? '0' : '0' + pick(10));
    }
    return text;
  };
  const auto outcome = [](auto&& read, const std::string& text) {
    NumberRead number{0, false};
    const int failure = failureOf([&] { number = read(text); }).code;
    return std::tuple(failure, std::bit_cast<std::uint64_t>(number.value), number.whole);
  };
  const auto fast = [](const std::string& t) { return readNumber(t); };
  const auto whole = [](const std::string& t) { return readNumberWholly(t); };
  const auto field = [](const std::string& t) { return readFieldNumber(t); };
  // Shapes at the edges of eight bytes and of the exponent's digits first.
  for (const std::string text :
       {"972584.00 ", " 972584.00", "8.1593E+0 ", " 8.1593E+0", "-545379.0 ", " +25.36499",
        "-1.0506E- ", "1.23456789", "12345678.9", "1.2345678E", "9.9999999D-9", "5.E+1     ",
        " .5E-3    ", "  12E5    ", "  12 E5   ", "9.9E99    ", "1D-99     ", "   -0.0000",
        "-0E5      ", "   +.     ", " 1.5e+    ", " 1.5E     ", "1.5E-5 x  ", "0000000001",
        "00000000.1", "-.12345678", "1.2E+123  ", "        -5", "- 5       ", "--5       ",
        "5-        ", "1.5E+5%   ", "12345678,9", "\x82\x50.5      ", "1.5E\x82\x50     ",
        " 9.1234567", " 123456789", " 5 1234567", " 0.0000000", " 1.234E-05", " 9.99E+99 ",
        " 5.E-6    ", " 5..123456", " 5.5.12345", " -.1234567", " +1.5E-05 ", " -0.00E+00",
        " 7E       ", " 6.1D-    ", "  1234.5678",
        // Bytes from 0x80 on where digits, blanks, signs and letters go.
        "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF", "  \xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF",
        " -\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF",
        "  \x8A"
        "9999999",
        " 5\x8A"
        "9999999",
        "  12\xFF"
        "45678",
        "  1.5\xC5+05",
        "  1.5E\xAD"
        "05",
        "  \xAD"
        "1.5E05",
        "\xA0"
        "9.5      "}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(fast, text), outcome(whole, text));
  }
  std::string number;
  std::string text;
  int fastWhole = 0;
  for (int round = 0; round < 2'000'000; ++round) {
    const std::size_t width = pick(8) == 0 ? pick(21) : 8 + pick(9);
    number.clear();
    if (round % 16 == 15) {
      for (std::size_t i = 0; i < width; ++i) number += pieces[pick(std::size(pieces))];
    } else {
      const std::size_t sign = pick(5);
      if (sign == 0) number += '-';
      if (sign == 1) number += '+';
      const std::size_t length = pick(16) == 0 ? 18 + pick(3) : pick(pick(2) == 0 ? 11 : 7);
      std::string mantissa = digits(length);
      if (pick(3) != 0) mantissa.insert(pick(mantissa.size() + 1), ".");
      number += mantissa;
      if (pick(4) == 0) {
        number += "EeDd"[pick(4)];
        if (pick(3) != 0) number += "+-"[pick(2)];
        number += pick(20) == 0 ? std::to_string(300 + pick(30)) : digits(pick(4));
      }
      if (pick(6) == 0) number.insert(pick(number.size() + 1), pieces[pick(std::size(pieces))]);
    }
    if (number.size() < width) {
      const std::size_t blanks = width - number.size();
      const std::size_t before = pick(3) == 0 ? pick(blanks + 1) : blanks;
      text.assign(before, ' ');
      text += number;
      text.append(blanks - before, ' ');
    } else {
      text = number;
    }
    SCOPED_TRACE(text);
    const auto expected = outcome(whole, text);
    ASSERT_EQ(outcome(fast, text), expected);
    ASSERT_EQ(outcome(field, text), expected);
    if (std::get<2>(expected)) ++fastWhole;
  }
  EXPECT_GE(fastWhole, 1'000'000);
}

TEST(FieldTextToNumber, LooksAtTheFirst255Bytes) {
  EXPECT_EQ(fieldTextToNumber("1" + std::string(253, ' ') + "2"), 12);
  EXPECT_EQ(fieldTextToNumber("1" + std::string(254, ' ') + "2"), 1);
  EXPECT_EQ(fieldTextToNumber("\n" + std::string(253, ' ') + "5"), 5);
  EXPECT_EQ(fieldTextToNumber(std::string(255, ' ') + "5"), 0);  // the blanks count
  EXPECT_EQ(fieldTextToNumber("-1.5E2xyz"), -150);
  EXPECT_EQ(fieldTextToNumber("&HFFFF"), -1);
  EXPECT_EQ(failureOf([] { fieldTextToNumber("1.5%"); }), 13);
  EXPECT_EQ(failureOf([] { fieldTextToNumber("&K0000"); }), 2);
}

// Whether a text is read whole: a number and nothing else, or blanks. A
// text read as 0 or in part is not, and its value is the one without the
// flag.
TEST(TextToNumber, TellsWhetherTheTextIsANumberAndNothingElse) {
  struct Case {
    std::string text;
    bool whole;
  };
  const std::string fullWidth12 = "\x82\x50\x82\x51";  // １２
  const Case cases[] = {
      // Numbers, blanks and type suffixes: whole.
      {"", true},
      {"      ", true},
      {"\t \r\n", true},
      {"\x81\x40\x81\x40", true},  // full-width spaces
      {"   12.5", true},
      {"  -7.00  ", true},
      {" 1 2.5", true},
      {"- 1 . 5 d 2", true},
      {"1E", true},
      {"1e+", true},
      {"12%", true},
      {"12 ! ", true},
      {"2.5#", true},
      {"&HFF", true},
      {"&O17 ", true},
      {"&HFF&", true},
      {"&J2121", true},
      {"  " + fullWidth12, true},
      {fullWidth12 + "\x81\x44\x82\x54", true},  // １２．５
      {"+5", true},
      {".5", true},
      // Text read as 0 or in part: not whole.
      {"ABC", false},
      {"7.00kg", false},
      {"1.2.3e", false},
      {"1,5", false},
      {"5,", false},
      {",", false},
      {"-", false},
      {".", false},
      {"+ ", false},
      {"12-3", false},
      {"1E2E3", false},
      {"12%x", false},
      {"12 3x", false},
      {"&", false},
      {"&Z1", false},
      {"&HFFZ", false},
      {"\x95\x9d"
       "10",
       false},  // 幅10
      {"10\x95\x9d", false},
      {"1\x82", false},  // a lead byte alone at the end
      {"\xEF\xBB\xBF   12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const NumberRead read = readNumber(c.text);
    EXPECT_EQ(read.value, textToNumber(c.text));
    EXPECT_EQ(read.whole, c.whole);
    const NumberRead field = readFieldNumber(c.text);
    EXPECT_EQ(field.value, fieldTextToNumber(c.text));
    EXPECT_EQ(field.whole, c.whole);
  }
  // Beyond the bytes looked at, blanks keep a text whole and anything else
  // does not.
  const struct {
    std::string text;
    bool field;
    bool whole;
  } longTexts[] = {
      {"5" + std::string(200, ' '), false, true},
      {std::string(300, ' ') + "5", false, true},
      {"5" + std::string(127, ' ') + "x", false, false},
      {std::string(300, ' ') + "5" + std::string(127, ' ') + "x", false, false},
      {"5" + std::string(300, ' '), true, true},
      {"5" + std::string(254, ' ') + "x", true, false},
  };
  for (const auto& c : longTexts) {
    const NumberRead read = c.field ? readFieldNumber(c.text) : readNumber(c.text);
    EXPECT_EQ(read.value, 5);
    EXPECT_EQ(read.whole, c.whole) << c.text.size();
  }
}

TEST(IntegerToText, WritesASignPlaceAndTheDigits) {
  const std::pair<Integer, const char*> cases[] = {
      {5, " 5"},         {7, " 7"},          {0, " 0"},   {-7, "-7"},
      {32767, " 32767"}, {-32768, "-32768"}, {10, " 10"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(integerToText(n), text) << n;
}

TEST(RoundToInteger, RoundsTiesToEven) {
  const std::pair<Extended, Integer> cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {-3.5, -4},
      {0.49999, 0},
      {0.50001, 1},
      {-0.50001, -1},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {7.0, 7},
      {-0.0, 0},
      {32767.0, 32767},
      {32767.4, 32767},
      {32766.5, 32766},
      {-32768.0, -32768},
      {-32768.5, -32768},
      {-32768.4, -32768},
      {1e-30, 0},
      {Extended(0.5) + Extended(1e-18), 1},  // beyond a Double's precision, within an Extended's
  };
  for (const auto& [x, n] : cases) EXPECT_EQ(roundToInteger(x), n) << static_cast<double>(x);
  EXPECT_EQ(roundToInteger(2.5f), 2);
  EXPECT_EQ(roundToInteger(2.5), 2);
}

TEST(RoundToInteger, FailsOutsideTheIntegerRange) {
  const Extended cases[] = {
      32767.5,
      32768.0,
      -32768.6,
      -32769.0,
      1e10,
      -1e10,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (const Extended x : cases) {
    EXPECT_EQ(failureOf([&] { roundToInteger(x); }), 6) << static_cast<double>(x);
  }
}

TEST(RoundProduct, FormsTheProductInExtendedPrecisionAndRoundsOnce) {
  struct Case {
    Integer a;
    Single b;
    Integer c;
    Integer rounded;
  };
  // A field width of 2.5 puts ties on every other field. The Single nearest
  // 0.1 is a little above it: 25 times it is above 2.5.
  const Case cases[] = {
      {3, 2.5f, 0, 8},    // 7.5
      {1, 2.5f, 0, 2},    // 2.5
      {2, 2.5f, 1, 6},    // 6
      {-2, 2.5f, 10, 5},  // 10 - 5
      {-3, 2.5f, 10, 2},  // 10 - 7.5 = 2.5
      {25, 0.1f, 0, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundProduct(c.a, c.b, c.c), c.rounded) << c.a << " x " << c.b << " + " << c.c;
  }
  EXPECT_EQ(failureOf([] { roundProduct(Integer{20000}, 2.0f); }), 6);
  // k - 1 for the field number -32768 lies below the Integer range, as an
  // int and as an Extended: -32769 x 0.5 + 1 = -16383.5, and -32769 x -0.5;
  // 1 - k is 32769.
  const Integer lowest = -32768;
  EXPECT_EQ(roundProduct(lowest - 1, 0.5f, 1), -16384);
  EXPECT_EQ(roundProduct(lowest - 1, -0.5f), 16384);
  EXPECT_EQ(roundProduct(1 - lowest, -0.5f, 10), -16374);  // 10 - 16384.5
  EXPECT_EQ(roundProduct(Extended(lowest) - 1, 0.5f, 1), -16384);
  EXPECT_EQ(roundProduct(Extended(lowest) - 1, -0.5f), 16384);
  // Beyond 29 bits the product may not be exact in a Double, and the
  // Extended route decides: (2^29 + 1) x (1 + 2^-23) x 2^-20 is a little
  // above 512.
  EXPECT_EQ(roundProduct((std::int32_t{1} << 29) + 1, 0x1.000002p-20f), 512);
}

// Whether roundProduct takes an A times a Single plus a C without
// narrowing them: whole numbers up to 32 bits (k - 1 is an int) arrive as
// they are; a wider one would be narrowed on its way in, so it is refused.
template <class A, class C>
constexpr bool takesAsTheyAre = requires(A a, Single b, C c) {
  roundProduct(a, b, c);
};
static_assert(takesAsTheyAre<Integer, Integer>);
static_assert(takesAsTheyAre<Extended, Extended>);
static_assert(takesAsTheyAre<int, Integer>);
static_assert(takesAsTheyAre<Integer, int>);
static_assert(takesAsTheyAre<int, int>);
static_assert(!takesAsTheyAre<std::int64_t, Integer>);
static_assert(!takesAsTheyAre<Integer, std::int64_t>);
static_assert(!takesAsTheyAre<std::uint32_t, int>);

// The Double route for an Integer times a Single plus an Integer against
// the Extended route, over three million of them: field numbers and widths
// as settings hold them (quarters, tenths, ties), any Single at all, and
// sums beyond the Integer range, which both refuse.
TEST(RoundProduct, TheDoubleRouteGivesWhatTheExtendedRouteGives) {
  std::mt19937_64 random(16);
  auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
  auto integer = [&] {
    const int kind = pick(32);
    if (kind == 0) return static_cast<Integer>(pick(65536) - 32768);
    return static_cast<Integer>(pick(kind < 16 ? 64 : 400) - (kind >= 24 ? 200 : 0));
  };
  int compared = 0;
  int refused = 0;
  for (int round = 0; round < 3'000'000; ++round) {
    const Integer a = integer();
    const Integer c = pick(3) == 0 ? Integer{0} : integer();
    Single b = 0;
    const int kind = pick(32);
    if (kind < 12) {
      b = static_cast<Single>(pick(4000)) / 4;
    } else if (kind < 20) {
      b = static_cast<Single>(pick(1000)) / 10;
    } else if (kind == 20) {
      b = std::bit_cast<Single>(static_cast<std::uint32_t>(random()));
    } else {
      b = std::ldexp(static_cast<Single>(pick(1 << 24)), -pick(40));
    }
    if (pick(2) == 0) b = -b;
    Integer viaDouble = 0;
    Integer viaExtended = 0;
    const int doubleFailure = failureOf([&] { viaDouble = roundProduct(a, b, c); }).code;
    const int extendedFailure =
        failureOf([&] { viaExtended = roundProduct(Extended(a), Extended(b), Extended(c)); }).code;
    ASSERT_EQ(doubleFailure, extendedFailure) << a << " x " << b << " + " << c;
    ASSERT_EQ(viaDouble, viaExtended) << a << " x " << b << " + " << c;
    if (doubleFailure != 0) ++refused;
    ++compared;
  }
  EXPECT_EQ(compared, 3'000'000);
  EXPECT_GT(refused, 1000);
}

TEST(RoundToSingle, RoundsToTheNearestSingle) {
  EXPECT_EQ(roundToSingle(0.1), 0.1f);
  EXPECT_EQ(roundToSingle(16777217.0), 16777216.0f);  // a tie, to even
  EXPECT_EQ(roundToSingle(3.4028234663852886e38), FLT_MAX);
  EXPECT_EQ(roundToSingle(1e-50), 0.0f);
  EXPECT_EQ(failureOf([] { roundToSingle(3.5e38); }), 6);
  EXPECT_EQ(failureOf([] { roundToSingle(-1e300); }), 6);
  EXPECT_EQ(failureOf([] { roundToSingle(std::numeric_limits<Double>::quiet_NaN()); }), 6);
}

}  // namespace
}  // namespace tormex
