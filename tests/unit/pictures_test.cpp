// Pictures: every case below was worked out by hand from the picture rules;
// the exact binary values of the Singles and Doubles are noted where their
// digits decide the result.
#include "textio/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "textio/console.h"
#include "textio/digits.h"

namespace tormex {
namespace {

PictureItem I(int n) { return static_cast<Integer>(n); }
PictureItem S(float x) { return Single{x}; }
PictureItem D(double x) { return Double{x}; }
PictureItem T(std::string_view t) { return t; }

struct Case {
  std::string_view picture;
  std::vector<PictureItem> items;
  std::string_view expected;  // the bytes written, up to a failure
  int failure = 0;            // the failure code that stops the write, or 0
};

std::string describe(const PictureItem& item) {
  if (const auto* n = std::get_if<Integer>(&item)) return "Integer " + std::to_string(*n);
  char buffer[64];
  if (const auto* s = std::get_if<Single>(&item)) {
    std::snprintf(buffer, sizeof buffer, "Single %.9g", static_cast<double>(*s));
    return buffer;
  }
  if (const auto* d = std::get_if<Double>(&item)) {
    std::snprintf(buffer, sizeof buffer, "Double %.17g", *d);
    return buffer;
  }
  return "Text \"" + std::string(std::get<std::string_view>(item)) + "\"";
}

const double kDoubleMin = std::numeric_limits<double>::denorm_min();

const Case kCases[] = {
    // The writer's header-value picture: 7 integer positions, 3 decimals.
    {"#######.###", {S(12.5f)}, "     12.500"},
    {"#######.###", {S(0.0f)}, "      0.000"},
    {"#######.###", {S(1.0f)}, "      1.000"},
    {"#######.###", {S(30.0f)}, "     30.000"},
    // -0.0004f is -0.000399999989895...: rounds to zero, keeps its sign.
    {"#######.###", {S(-0.0004f)}, "     -0.000"},
    {"#######.###", {S(12345678.0f)}, "%12345678.000"},
    // -1234.5678f is -1234.5677490234375.
    {"#######.###", {S(-1234.5678f)}, "  -1234.568"},
    {"#######.###", {S(1e7f)}, "%10000000.000"},
    {"#######.###", {D(1e7)}, "%10000000.000"},
    // The Single nearest 99999999 is 100000000.
    {"#######.###", {S(99999999.0f)}, "%100000000.000"},
    {"#######.###", {S(9999999.0f)}, "9999999.000"},
    {"#######.###", {S(-999999.0f)}, "-999999.000"},
    {"#######.###", {S(-9999999.0f)}, "%-9999999.000"},        // over by 1: the sign
    {"#######.###", {D(99999999999.0)}, "%99999999999.000"},   // over by 4
    {"#######.###", {D(123456789012.0)}, "% 123456.789D+06"},  // over by 5
    {"#######.###", {D(-12345678901.0)}, "%-123456.789D+05"},  // over by 5 with the sign
    // The largest Single, 340282346638528859811704183484516925440: 9 digits kept.
    {"#######.###", {S(FLT_MAX)}, "% 340282.347E+33"},
    {"#######.###", {S(-FLT_MAX)}, "%-340282.347E+33"},
    // 9999999.999499999 (the Double below 9999999.9995) is 9999999.99949999898...;
    // 9999999.9995 itself is 9999999.99950000084...: it rounds up and overflows.
    {"#######.###", {D(9999999.999499999)}, "9999999.999"},
    {"#######.###", {D(9999999.9995)}, "%10000000.000"},
    // 0.0005f is 0.000500000023748..., 0.0005 is 0.000500000000000000010...
    {"#######.###", {S(0.0005f)}, "      0.001"},
    {"#######.###", {D(0.0005)}, "      0.001"},
    {"#######.###", {S(-0.0005f)}, "     -0.001"},
    // 1.0005f is 1.00049996376..., 1.0005 is 1.000499999999999944...
    {"#######.###", {S(1.0005f)}, "      1.000"},
    {"#######.###", {D(1.0005)}, "      1.000"},
    // 1.0015f is 1.00150001049..., 1.0015 is 1.00150000000000005684...
    {"#######.###", {S(1.0015f)}, "      1.002"},
    {"#######.###", {D(1.0015)}, "      1.002"},
    // An exact half at the fourth decimal rounds away from zero.
    {"#######.###", {S(0.0625f)}, "      0.063"},
    {"#######.###", {S(-0.0625f)}, "     -0.063"},
    {"#######.###", {D(0.0625)}, "      0.063"},
    // Negative zero is not below zero; the tiniest Doubles round to zero.
    {"#######.###", {D(-0.0)}, "      0.000"},
    {"#######.###", {S(-0.0f)}, "      0.000"},
    {"#######.###", {D(kDoubleMin)}, "      0.000"},
    {"#######.###", {D(-kDoubleMin)}, "     -0.000"},
    {"#######.###", {I(1)}, "      1.000"},
    {"#######.###", {I(-32768)}, " -32768.000"},

    // The pair-value picture: 5 positions, no decimals.
    {"#####", {S(0.5f)}, "    1"},
    {"#####", {S(1.5f)}, "    2"},
    {"#####", {S(2.5f)}, "    3"},
    {"#####", {S(-2.5f)}, "   -3"},
    {"#####", {S(-0.5f)}, "   -1"},
    {"#####", {S(0.4f)}, "    0"},
    {"#####", {S(-0.4f)}, "   -0"},
    // 0.4999999701976776 is the Single below 0.5; 0.49999999999999994 the Double.
    {"#####", {S(0.4999999701976776f)}, "    0"},
    {"#####", {D(0.49999999999999994)}, "    0"},
    // The Doubles beside 2.5: 2.49999999999999955..., 2.50000000000000044...
    {"#####", {D(2.4999999999999996)}, "    2"},
    {"#####", {D(2.5000000000000004)}, "    3"},
    {"#####", {S(99999.0f)}, "99999"},
    {"#####", {S(99999.5f)}, "%100000"},  // rounding makes it overflow
    {"#####", {S(123456.0f)}, "%123456"},
    {"#####", {S(-9999.0f)}, "-9999"},
    {"#####", {S(-99999.0f)}, "%-99999"},
    {"#####", {D(123456789.0)}, "%123456789"},   // over by 4
    {"#####", {D(-12345678.0)}, "%-12345678"},   // over by 4 with the sign
    {"#####", {D(1234567890.0)}, "% 1235D+06"},  // over by 5
    {"#####", {D(-123456789.0)}, "%-1235D+05"},  // over by 5 with the sign
    {"#####", {D(-1234567890.0)}, "%-1235D+06"},
    {"#####", {S(1e10f)}, "% 1000E+07"},
    // 1e200 is 9.99999999999999969...e199: 4 digits round up to 1000.
    {"#####", {D(1e200)}, "% 1000D+%7"},

    // The column-kind and layout pictures.
    {"########", {I(1)}, "       1"},
    {"########", {I(0)}, "       0"},
    {"########", {I(32767)}, "   32767"},
    {"########", {I(-32768)}, "  -32768"},
    {"####", {I(-32768)}, "%-32768"},
    {"####", {I(9999)}, "9999"},
    {"####", {I(-999)}, "-999"},
    {"####", {I(-1000)}, "%-1000"},
    {"####", {I(10000)}, "%10000"},
    {"####", {I(0)}, "   0"},
    {"#", {I(32767)}, "%32767"},
    {"##", {I(-32768)}, "%-32768"},
    // Over by 5 in one position: the mantissa itself needs the sign's place,
    // so its own "%" follows the overflow mark.
    {"#", {I(-32768)}, "%%-3E+04"},

    // Text fields between quotes, as record lines write text columns.
    {"\"&    &\" ", {T("ab")}, "\"ab    \" "},
    {"\"&    &\" ", {T("abcdefgh")}, "\"abcdef\" "},
    {"\"&    &\" ", {T("abcdef")}, "\"abcdef\" "},
    {"\"&    &\" ", {T("")}, "\"      \" "},
    // Byte 6 begins a two-byte character (\x82\xA0 is あ): 5 bytes and a space.
    {"\"&    &\" ", {T("abcde\x82\xA0z")}, "\"abcde \" "},
    // The character fills bytes 5 and 6: it stays whole.
    {"\"&    &\" ", {T("abcd\x82\xA0z")}, "\"abcd\x82\xA0\" "},
    // あいうえ: byte 6 is the second byte of う.
    {"\"&    &\" ", {T("\x82\xA0\x82\xA2\x82\xA4\x82\xA6")}, "\"\x82\xA0\x82\xA2\x82\xA4\" "},
    // \x82\x9F is ぁ: its second byte lies in the lead range but is no lead.
    {"&&",
     {T("\x82\x9F"
        "A")},
     "\x82\x9F"},
    {"& &",
     {T("\x82\x9F\x9F"
        "A")},
     "\x82\x9F "},
    {"&&", {T("abc")}, "ab"},
    {"& &", {T("a")}, "a  "},
    {"\"@\" ", {T("abcdefgh")}, "\"abcdefgh\" "},
    {"\"@\" ", {T("")}, "\"\" "},
    {"\"!\" ", {T("abc")}, "\"a\" "},
    {"!", {T("")}, " "},
    {"!", {T("\x82\xA0")}, " "},
    {"\"@\" ", {T("a\"b")}, "\"a\"b\" "},

    // Literal text around fields, and the restart at the picture's end.
    {"###.## ###", {D(1.5)}, "  1.50 "},
    {"###.## ###", {D(1.5), D(2.0)}, "  1.50   2"},
    {"a#b", {I(1), I(2)}, "a1ba2b"},
    {"# !", {I(5), T("x"), I(6)}, "5 x6 "},

    // Failures, with the bytes written before them.
    {"", {I(5)}, "", 5},
    {"abc", {I(5)}, "abc", 5},
    {"abc", {T("x")}, "abc", 5},
    {"ab#", {T("x")}, "ab", 13},
    {"\"&&\" ", {D(1.0)}, "\"", 13},
    {"# !", {I(5), I(6)}, "5 ", 13},
    {"x#", {D(std::numeric_limits<double>::infinity())}, "x", 6},
    {"x#", {S(std::numeric_limits<float>::quiet_NaN())}, "x", 6},
    // A picture ending in the first byte of a two-byte character.
    {"ab\x82", {I(5)}, "ab", 5},
    {"#x\x82", {I(5)}, "5x", 5},
    {"_\x82", {I(5)}, "", 5},
    // At most 24 positions: P, and the point with the decimals.
    {"########################", {I(1)}, "                       1"},
    {"#########################", {I(1)}, "", 5},
    {"x#########################", {I(1)}, "x", 5},
    {"####################.###", {D(0.5)}, "                   0.500"},
    {"####################.####", {D(0.5)}, "", 5},
    {"+#######################", {I(1)}, "                      +1"},
    {"+########################", {I(1)}, "", 5},
    {".#######################", {D(0.5)}, ".50000000000000000000000"},
    {".########################", {D(0.5)}, "", 5},
    {"**######################", {I(1)}, "***********************1"},
    // 24 mantissa digits with a trailing sign.
    {"########################^^^^-", {I(1)}, "100000000000000000000000E-23 "},
    // A long field that receives no item is never looked at.
    {"#  #########################", {I(7)}, "7  "},
    {"#  #########################", {I(7), I(8)}, "7  ", 5},

    // Recognising fields.
    {"\x83\x5C\x5C#",
     {I(5)},
     "\x83\x5C\x5C"
     "5"},                                   // ソ, then one literal yen byte
    {"\x81\x40!", {T("xyz")}, "\x81\x40x"},  // the full-width space's 2nd byte is "@"
    {"_##", {I(7)}, "#7"},
    {"_!#", {I(7)}, "!7"},
    {"__#", {I(7)}, "_7"},
    {"#_", {I(7)}, "7_"},
    {"_\x82\xA0#",
     {I(7)},
     "\x82\xA0"
     "7"},
    {"&x!", {T("ab")}, "&xa"},
    {"#.", {I(3)}, "3."},
    {"##.", {D(12.5)}, "13."},
    {". #", {I(5)}, ". 5"},
    {".##", {D(0.25)}, ".25"},
    {".##", {D(0.0)}, ".00"},
    {".##", {D(0.004)}, ".00"},
    {".##", {D(1.5)}, "%1.50"},
    {".##", {D(-0.25)}, "%-.25"},
    {"#.##", {D(-0.125)}, "-.13"},
    {"#.##", {D(0.125)}, "0.13"},
    {"**#", {I(5)}, "**5"},
    {"**#", {I(-5)}, "*-5"},
    {"**", {I(0)}, "*0"},
    {"**.##", {D(0.5)}, "*0.50"},
    {"**.##", {D(-0.5)}, "-0.50"},
    {"**##", {I(12345)}, "%12345"},
    {"**\x5C##",
     {I(12)},
     "**\x5C"
     "12"},
    {"**\x5C##",
     {I(-12)},
     "*-\x5C"
     "12"},
    {"**\x5C##",
     {I(0)},
     "***\x5C"
     "0"},
    {"\x5C\x5C##",
     {I(12)},
     " \x5C"
     "12"},
    {"\x5C\x5C##",
     {I(1234)},
     "%\x5C"
     "1234"},
    {"\x5C\x5C##",
     {D(-1.5)},
     " -\x5C"
     "2"},
    {"\x5C#",
     {I(5)},
     "\x5C"
     "5"},
    {"+##", {I(5)}, " +5"},
    {"+##", {I(-5)}, " -5"},
    {"+##", {I(0)}, " +0"},
    {"+x#", {I(5)}, "+x5"},
    {"++#", {I(5)}, "++5"},
    {"+**#", {I(5)}, "**+5"},
    {"+\x5C\x5C#",
     {I(5)},
     " +\x5C"
     "5"},
    {"+.##", {D(0.5)}, "+.50"},
    {"+.##", {D(1.5)}, "%+1.50"},
    {"-#", {I(5)}, "-5"},
    {"$##", {I(5)}, "$ 5"},
    {"%#", {I(5)}, "%5"},
    {"*#", {I(5)}, "*5"},
    {"#^^^", {I(5)}, "5^^^"},
    {"##-", {I(5)}, " 5 "},
    {"##-", {I(-5)}, " 5-"},
    {"##+", {I(5)}, " 5+"},
    {"##+", {I(-5)}, " 5-"},
    {"+#-", {I(5)}, "+5-"},
    {"+#-", {I(-5)}, "-5-"},
    {"#-", {D(-0.4)}, "0-"},
    {"#+", {I(0)}, "0+"},
    {"#-", {I(-12)}, "%12-"},
    {"#+#", {I(5), I(6)}, "5+6"},
    {"#,", {I(5)}, " 5"},
    {"#,", {I(1234)}, "%1,234"},
    {"##,###", {I(12345)}, "12,345"},
    {"##,###", {I(1234)}, " 1,234"},
    // 1234567.891 is 1234567.89100000006...
    {"#,###,###.##", {D(1234567.891)}, "1,234,567.89"},
    {"#,###,###.##", {D(0.5)}, "        0.50"},
    {"#,###,###.##", {I(-1000)}, "   -1,000.00"},
    {"#,###", {D(1234567.0)}, "%1,234,567"},
    {"#,###", {D(12345678.0)}, "% 1235D+04"},

    // Exponent forms: I = P - 1 (no trailing sign) - 1 (yen) mantissa digits.
    {"##.##^^^^", {D(123.456)}, " 1.23D+02"},
    {"##.##^^^^", {D(-123.456)}, "-1.23D+02"},
    {"##.##^^^^", {D(0.0)}, " 0.00D+00"},
    {"##.##^^^^", {I(-32768)}, "-3.28E+04"},
    // 0.000123456f is 0.000123456004...
    {"##.##^^^^", {S(0.000123456f)}, " 1.23E-04"},
    {"##.##^^^^", {D(9.996)}, " 1.00D+01"},
    {"##.##^^^^", {D(1e100)}, " 1.00D+%0"},
    {"##.##^^^^", {D(1e-100)}, " 1.00D-%0"},
    {"##.##^^^^^", {D(1e100)}, " 1.00D+100"},
    {"##.##^^^^^", {D(123.456)}, " 1.23D+002"},
    {"##.##^^^^^", {D(1e-100)}, " 1.00D-100"},
    {"##.##^^^^", {S(FLT_MAX)}, " 3.40E+38"},
    {"##.##^^^^^", {D(DBL_MAX)}, " 1.80D+308"},
    {"#.##^^^^^", {D(DBL_MAX)}, "0.18D+309"},
    {"#.##^^^^", {D(DBL_MAX)}, "0.18D+%9"},
    {"#.##^^^^^", {D(kDoubleMin)}, "0.49D-323"},
    {"##.##^^^^", {D(kDoubleMin)}, " 4.94D-%4"},
    {"+#.##^^^^", {D(123.456)}, "+1.23D+02"},
    {"+#.##^^^^", {D(-123.456)}, "-1.23D+02"},
    {"#.##^^^^-", {D(123.456)}, "1.23D+02 "},
    {"#.##^^^^-", {D(-123.456)}, "1.23D+02-"},
    {"#.##^^^^+", {D(123.456)}, "1.23D+02+"},
    // -0.000123 is -0.000122999999999999999...: cut digits 1230000000000000.
    {"#.#^^^^^-", {D(-0.000123)}, "1.2D-004-"},
    {"\x5C\x5C#.##^^^^",
     {D(123.456)},
     " \x5C"
     "1.23D+02"},
    {"**.##^^^^", {D(123.456)}, "*1.23D+02"},
    {"**.##^^^^", {D(0.0)}, "*0.00D+00"},
    {"**\x5C#.##^^^^",
     {D(123.456)},
     "*\x5C"
     "12.35D+01"},
    {"#.##^^^^", {D(123.456)}, "0.12D+03"},
    {"#.##^^^^", {D(-123.456)}, "-.12D+03"},
    {"#.##^^^^", {D(0.0)}, "0.00D+00"},
    {"#^^^^", {D(123.456)}, "1D+02"},
    {"#^^^^", {D(-123.456)}, "%-1D+02"},
    {"#^^^^", {D(0.0)}, "0D+00"},
    {"##^^^^", {D(9.6)}, " 1D+01"},
    {"###^^^^^", {I(-32768)}, "-33E+003"},
    {"#.##^^^^^^", {D(1.0)}, "0.10D+001^"},
    {"#.##", {D(1e70)}, "%0.10D+71"},

    // Where the cut after 16 digits decides. 4503599627370495.5 and
    // 1000000000000000.5 have 17 digits: the 17th is dropped, not rounded.
    {"################", {D(4503599627370495.5)}, "4503599627370495"},
    {"################", {D(1000000000000000.5)}, "1000000000000000"},
    {"################", {D(1234567890123456.0)}, "1234567890123456"},
    // 999999999999999.875: cut 9999999999999998.
    {"################.#", {D(999999999999999.875)}, " 999999999999999.8"},
    // 1 + 3 * 2^-52 is 1.00000000000000066613...
    {"#.###############", {D(1.0000000000000007)}, "1.000000000000000"},
    // 9.883447461352235 is 9.8834474613522349528...; 2.421072493769445 is
    // 2.4210724937694449998...
    {"#.###############", {D(9.883447461352235)}, "9.883447461352234"},
    {"#.##############", {D(9.883447461352235)}, "9.88344746135223"},
    {"#.###############", {D(2.421072493769445)}, "2.421072493769444"},
    {"#.##############", {D(2.421072493769445)}, "2.42107249376944"},
    // 12345678901234567 is stored as 12345678901234568.
    {"#################", {D(12345678901234567.0)}, "12345678901234560"},
    {"################", {D(12345678901234567.0)}, "%12345678901234560"},
    // 0.1 is 0.1000000000000000055511...; 0.1f is 0.100000001490116119...
    {"#.###################", {D(0.1)}, "0.1000000000000000000"},
    {"#.###################", {S(0.1f)}, "0.1000000014901161000"},
    // Beyond the range of the integer method: 24 rounded digits whose 17th to
    // 24th are 9s (rounded up to 0s) or 0s need the exact expansion.
    // 1.000000004034351e250 is 1.0000000040343509999999998...e250.
    {"##.###############^^^^^", {D(1.000000004034351e+250)}, " 1.000000004034350D+250"},
    // 1.000000005106473e-100 is 1.0000000051064729999999963...e-100.
    {"##.###############^^^^^", {D(1.000000005106473e-100)}, " 1.000000005106472D-100"},
    // 3.000000000044467e-20 is 3.0000000000444670000000082...e-20.
    {"##.###############^^^^^", {D(3.000000000044467e-20)}, " 3.000000000044467D-020"},
    // 1.000000013157176e250 is 1.0000000131571760000000048...e250.
    {"##.###############^^^^^", {D(1.000000013157176e+250)}, " 1.000000013157176D+250"},
};

TEST(Pictures, EveryCaseWritesItsBytes) {
  for (const Case& c : kCases) {
    std::string items;
    for (const auto& item : c.items) items += describe(item) + "; ";
    SCOPED_TRACE(testing::Message() << "picture \"" << c.picture << "\" items " << items);
    const Picture picture = parsePicture(c.picture);
    std::string out;
    const auto failure = formatWithPicture(out, picture, c.items);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(failure ? static_cast<int>(*failure) : 0, c.failure);
  }
}

TEST(Pictures, ParsesTheFieldsOfAPicture) {
  const Picture picture = parsePicture("a+##,#.##^^^^ b**\x5C#- &  &@!\x82\xA0");
  ASSERT_EQ(picture.segments.size(), 5u);
  const PictureField& n = picture.segments[0].field;
  EXPECT_EQ(picture.segments[0].literal, "a");
  EXPECT_EQ(n.kind, PictureField::Kind::Numeric);
  EXPECT_EQ(n.integerPositions, 5);
  EXPECT_TRUE(n.hasPoint);
  EXPECT_EQ(n.decimals, 2);
  EXPECT_TRUE(n.leadingPlus);
  EXPECT_TRUE(n.thousands);
  EXPECT_EQ(n.exponentDigits, 2);
  EXPECT_EQ(n.trailingSign, 0);
  EXPECT_EQ(detail::pictureFieldWidth(n), 12);
  const PictureField& m = picture.segments[1].field;
  EXPECT_EQ(picture.segments[1].literal, " b");
  EXPECT_EQ(m.integerPositions, 4);
  EXPECT_TRUE(m.asteriskFill);
  EXPECT_TRUE(m.yen);
  EXPECT_EQ(m.trailingSign, '-');
  EXPECT_EQ(detail::pictureFieldWidth(m), 5);
  EXPECT_EQ(picture.segments[2].literal, " ");
  EXPECT_EQ(picture.segments[2].field.kind, PictureField::Kind::Text);
  EXPECT_EQ(picture.segments[2].field.textWidth, 4);
  EXPECT_EQ(picture.segments[3].field.textWidth, 0);
  EXPECT_EQ(picture.segments[4].field.textWidth, 1);
  EXPECT_EQ(picture.tail, "\x82\xA0");
  EXPECT_FALSE(picture.empty);
  EXPECT_FALSE(picture.endsInLeadByte);
  EXPECT_EQ(picture.tooLongSegment, -1);
}

TEST(Pictures, WriteRaisesAfterTheBytesBeforeTheFailure) {
  const Picture picture = parsePicture("ab#");
  const PictureItem item = std::string_view("x");
  testing::internal::CaptureStdout();
  int code = 0;
  unsigned line = 0;
  const unsigned callLine = __LINE__ + 2;
  try {
    writeWithPicture(toConsole, picture, item);
  } catch (const Failure& failure) {
    code = static_cast<int>(failure.code);
    line = failure.site.line();
  }
  consoleFlush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab");
  EXPECT_EQ(code, 13);
  EXPECT_EQ(line, callLine);
}

TEST(Pictures, WriteGoesToTheDestination) {
  const Picture picture = parsePicture("\"@\" ");
  const std::string longText(2000, 'x');  // longer than a write's stack buffer
  testing::internal::CaptureStdout();
  writeWithPicture(toConsole, picture, PictureItem(std::string_view(longText)));
  writeWithPicture(toConsole, parsePicture("#####"), PictureItem(Single{2.5f}));
  consoleFlush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\"" + longText + "\" " + "    3");
}

// A random numeric field, its picture text built from the grammar.
struct GeneratedField {
  std::string picture;
  PictureField field;
};

GeneratedField generateNumericField(std::mt19937_64& random) {
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  GeneratedField g;
  PictureField& f = g.field;
  f.leadingPlus = chance(15);
  if (f.leadingPlus) g.picture += '+';
  const int start = static_cast<int>(random() % 10);
  if (start == 0) {
    f.asteriskFill = true;
    g.picture += "**";
  } else if (start == 1) {
    f.asteriskFill = f.yen = true;
    g.picture += "**\x5C";
  } else if (start == 2) {
    f.yen = true;
    g.picture += "\x5C\x5C";
  } else if (start == 3) {
    f.hasPoint = true;
  } else {
    g.picture += '#';
  }
  f.integerPositions = static_cast<int>(g.picture.size());
  const int budget = 24 - f.integerPositions;
  if (!f.hasPoint) {
    const int more = static_cast<int>(random() % static_cast<unsigned>(budget));
    for (int i = 0; i < more; ++i) {
      const bool comma = chance(10);
      f.thousands |= comma;
      g.picture += comma ? ',' : '#';
    }
    f.integerPositions += more;
    f.hasPoint = chance(50) && f.integerPositions < 24;
  }
  if (f.hasPoint) {
    g.picture += '.';
    const int room = 24 - f.integerPositions - 1;
    f.decimals = start == 3 ? 1 + static_cast<int>(random() % static_cast<unsigned>(room))
                            : static_cast<int>(random() % static_cast<unsigned>(room + 1));
    g.picture.append(static_cast<std::size_t>(f.decimals), '#');
  }
  if (chance(25)) {
    f.exponentDigits = chance(50) ? 2 : 3;
    g.picture.append(static_cast<std::size_t>(f.exponentDigits + 2), '^');
  }
  if (!f.leadingPlus && chance(25)) {
    f.trailingSign = chance(50) ? '-' : '+';
    g.picture += f.trailingSign;
  }
  f.kind = PictureField::Kind::Numeric;
  return g;
}

PictureItem generateNumber(std::mt19937_64& random) {
  const int kind = static_cast<int>(random() % 4);
  if (kind == 0) return static_cast<Integer>(random());
  // Magnitudes spread over the whole range, most of them near the fields.
  const int power = random() % 4 == 0 ? static_cast<int>(random() % 80) - 40
                                      : static_cast<int>(random() % 20) - 6;
  const double mantissa = static_cast<double>(random() >> 11) * 0x1p-53;
  double value = mantissa * std::pow(10.0, power);
  if (random() % 2) value = -value;
  if (random() % 50 == 0) value = std::round(value);
  if (kind == 1) return static_cast<Single>(std::fabs(value) > FLT_MAX ? value * 1e-10 : value);
  return value;
}

double valueOf(const PictureItem& item) {
  if (const auto* n = std::get_if<Integer>(&item)) return *n;
  if (const auto* s = std::get_if<Single>(&item)) return *s;
  return std::get<Double>(item);
}

// The number a fixed-form field shows: fill and commas left out, the sign
// in front or behind.
double shownValue(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    if (c == '.' || (c >= '0' && c <= '9')) plain += c;
  }
  const double magnitude = std::strtod(plain.c_str(), nullptr);
  return text.find('-') == std::string_view::npos ? magnitude : -magnitude;
}

TEST(Pictures, AValueThatFitsTakesTheFieldsWidth) {
  std::mt19937_64 random(20240601);
  std::string out;
  long checked = 0;
  long fitted = 0;
  for (int f = 0; f < 20000; ++f) {
    const GeneratedField g = generateNumericField(random);
    const Picture picture = parsePicture(g.picture);
    ASSERT_EQ(picture.segments.size(), 1u) << g.picture;
    const PictureField& parsed = picture.segments[0].field;
    ASSERT_EQ(parsed.integerPositions, g.field.integerPositions) << g.picture;
    ASSERT_EQ(parsed.decimals, g.field.decimals) << g.picture;
    ASSERT_EQ(parsed.hasPoint, g.field.hasPoint) << g.picture;
    ASSERT_EQ(parsed.exponentDigits, g.field.exponentDigits) << g.picture;
    ASSERT_EQ(parsed.trailingSign, g.field.trailingSign) << g.picture;
    const auto width = static_cast<std::size_t>(detail::pictureFieldWidth(parsed));
    ASSERT_EQ(width, g.picture.size());
    for (int v = 0; v < 60; ++v) {
      const PictureItem item = generateNumber(random);
      out.clear();
      ASSERT_FALSE(formatWithPicture(out, picture, std::span(&item, 1)));
      ++checked;
      if (out[0] == '%') {
        ASSERT_GT(out.size(), width) << g.picture << " " << describe(item) << " -> " << out;
        continue;
      }
      ++fitted;
      ASSERT_EQ(out.size(), width) << g.picture << " " << describe(item) << " -> " << out;
      if (parsed.exponentDigits == 0 && !parsed.yen) {
        // The shown number is the value rounded to the field's decimals.
        const double value = valueOf(item);
        const double unit = std::pow(10.0, -parsed.decimals);
        const double shown = shownValue(out);
        const double error = std::fabs(shown - value);
        // Beyond 16 digits the shown ones are cut; reading the shown number
        // back rounds it once more (by up to half a unit in its last place).
        ASSERT_LE(error, unit / 2 + std::fabs(value) * 1e-15 + std::fabs(shown) * 0x1p-53)
            << g.picture << " " << describe(item) << " -> " << out;
      }
    }
  }
  EXPECT_GE(checked, 1'000'000);
  EXPECT_GT(fitted, checked / 2);
}

// What tells a record line's overflow form: a numeric piece is its frame's
// length when the value fits, and longer, with "%" after the literal before
// the field, when it does not.
TEST(Pictures, APieceOutgrowsItsFrameOnlyInTheOverflowForm) {
  std::mt19937_64 random(20261221);
  PieceBuffer piece;
  long overflowed = 0;
  for (int f = 0; f < 2000; ++f) {
    const std::string before = random() % 2 == 0 ? "ab" : "";
    const std::string after = random() % 2 == 0 ? "=#" : "";
    const std::string text = before + generateNumericField(random).picture + after;
    const PlannedPicture plan = planPicture(text);
    for (int v = 0; v < 200; ++v) {
      const double value = valueOf(generateNumber(random));
      piece.clear();
      ASSERT_FALSE(formatWithPicture(piece, plan, value)) << text;
      const std::string_view bytes = piece.view();
      const bool overflowForm = bytes.size() > before.size() && bytes[before.size()] == '%';
      ASSERT_EQ(bytes.size() > plan.frame.size(), overflowForm) << text << " -> " << bytes;
      if (!overflowForm) {
        ASSERT_EQ(bytes.size(), plan.frame.size()) << text << " -> " << bytes;
      }
      overflowed += overflowForm ? 1 : 0;
    }
  }
  EXPECT_GT(overflowed, 1000);
}

TEST(Pictures, ATextFieldTakesItsWidth) {
  std::mt19937_64 random(7);
  std::string out;
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) {
    const int width = 1 + static_cast<int>(random() % 12);
    const std::string picture =
        width == 1 ? "!" : "&" + std::string(static_cast<std::size_t>(width - 2), ' ') + "&";
    const Picture parsed = parsePicture(picture);
    text.clear();
    const int length = static_cast<int>(random() % 16);
    for (int k = 0; k < length; ++k) {
      // Mostly ASCII, with lead bytes and bytes that follow them.
      const auto pick = random() % 4;
      text += static_cast<char>(pick == 0   ? 0x81 + random() % 0x1F
                                : pick == 1 ? 0x40 + random() % 0xBD
                                            : 'a' + random() % 26);
    }
    const PictureItem item = std::string_view(text);
    out.clear();
    ASSERT_FALSE(formatWithPicture(out, parsed, std::span(&item, 1)));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(width)) << picture << " " << text;
  }
}

// The 16 digits shown by a 1 + 15 digit mantissa are the exact value's first
// 16 digits, cut: compared with the full expansion for random bit patterns.
TEST(Pictures, SixteenDigitsAreTheExactValueCut) {
  const Picture picture = parsePicture("##.###############^^^^^");
  std::mt19937_64 random(99);
  std::string out;
  char full[800];
  for (int i = 0; i < 200'000; ++i) {
    const double value = std::bit_cast<double>(random() & 0x7FFFFFFFFFFFFFFFULL);
    if (!std::isfinite(value) || value == 0) continue;
    const auto end =
        std::to_chars(full, full + sizeof full, value, std::chars_format::scientific, 780).ptr;
    const int power = std::atoi(std::string(std::find(full, end, 'e') + 1, end).c_str());
    char expected[40];
    std::snprintf(expected, sizeof expected, " %c.%.15sD%c%03d", full[0], full + 2,
                  power < 0 ? '-' : '+', std::abs(power));
    const PictureItem item = value;
    out.clear();
    ASSERT_FALSE(formatWithPicture(out, picture, std::span(&item, 1)));
    ASSERT_EQ(out, expected);
  }
}

// A plan's rounding of the 16 cut digits to M significant digits (a
// product's high word and a shift) is the division's: at the halfway points
// and their neighbours, anywhere between, and at the ends of the digits'
// range.
TEST(Pictures, APlansRoundingToSignificantDigitsIsTheDivisions) {
  std::mt19937_64 random(7);
  constexpr std::uint64_t lowest = k1e16 / 10;
  for (int significant = 1; significant <= 15; ++significant) {
    const SignificantRounding rounding = significantRounding(significant);
    const std::uint64_t unit = kPowersOf10[static_cast<std::size_t>(16 - significant)];
    for (int i = 0; i < 100'000; ++i) {
      std::uint64_t t = lowest + random() % (k1e16 - lowest);
      if (i % 2 == 0) t = t / unit * unit + unit / 2 - 1 + random() % 3;
      if (i < 2) t = i == 0 ? lowest : k1e16 - 1;
      t = std::clamp(t, lowest, k1e16 - 1);
      const RoundedDigits planned = roundToSignificant(t, 5, rounding);
      const RoundedDigits divided = roundToSignificant(t, 5, significant);
      ASSERT_EQ(planned.q, divided.q) << significant << " " << t;
      ASSERT_EQ(planned.exp, divided.exp) << significant << " " << t;
    }
  }
}

}  // namespace
}  // namespace tormex

namespace tormex {
namespace {

// Values that put the rounding to `decimals` places to the test: random
// magnitudes, whole multiples and halves of the last position and their
// neighbours a few units in the last place away, 16 and 17 digit numbers,
// carries through nines, and Singles and Integers.
PictureItem boundaryNumber(std::mt19937_64& random, int decimals) {
  const auto pick = [&](unsigned n) { return static_cast<int>(random() % n); };
  const int kind = pick(10);
  double value = 0;
  if (kind == 0) {
    value = static_cast<double>(random() >> 11) * 0x1p-53 * std::pow(10.0, pick(60) - 30);
  } else if (kind <= 4) {
    // k / 10^D or (k + 1/2) / 10^D, k of up to 17 digits, nudged by a few ulps.
    const double k =
        std::floor(static_cast<double>(random() >> 11) * 0x1p-53 * std::pow(10.0, pick(18)));
    const double scale = std::pow(10.0, decimals + pick(3) - 1);
    value = (k + (kind >= 3 ? 0.5 : 0.0)) / scale;
    const int nudge = pick(7) - 3;
    for (int i = 0; i < std::abs(nudge); ++i) {
      value = std::nextafter(value, nudge < 0 ? 0.0 : HUGE_VAL);
    }
  } else if (kind <= 6) {
    // A 16 or 17 digit decimal number read to the nearest double.
    char text[64];
    std::snprintf(
        text, sizeof text, "%llu.%llue%d", static_cast<unsigned long long>(1 + random() % 9),
        static_cast<unsigned long long>(random() % 10'000'000'000'000'000ULL), pick(40) - 20);
    value = std::strtod(text, nullptr);
  } else if (kind == 7) {
    // Nines that carry: 9.99...95 and its neighbours.
    const int nines = 1 + pick(17);
    value = (std::pow(10.0, nines) - 0.5) / std::pow(10.0, decimals + pick(3) - 1);
    if (random() % 2) value = std::nextafter(value, random() % 2 ? 0.0 : HUGE_VAL);
  } else if (kind == 8) {
    const float single = static_cast<float>(static_cast<double>(random() >> 11) * 0x1p-53 *
                                            std::pow(10.0, pick(24) - 12));
    return Single{random() % 2 ? -single : single};
  } else {
    return static_cast<Integer>(random());
  }
  if (random() % 2) value = -value;
  return random() % 20 == 0 ? PictureItem{static_cast<Single>(value)} : PictureItem{value};
}

// Numbers that fit their fields take a shortcut; it must write what the
// general route writes, byte for byte.
TEST(Pictures, TheShortcutWritesWhatTheGeneralRouteWrites) {
  std::vector<std::string> pictures = {"#######.##", "##,###",           "+##.##^^^^",  "####",
                                       "#####.####", "######.#-",        "#######.###", "#####",
                                       "########",   "**\x5C##,###.##-", ".####",       "+#.#"};
  for (const Case& c : kCases) pictures.emplace_back(c.picture);
  std::mt19937_64 random(31337);
  for (int i = 0; i < 400; ++i) pictures.push_back(generateNumericField(random).picture);

  std::string fast;
  std::string general;
  long compared = 0;
  for (const std::string& text : pictures) {
    const Picture picture = parsePicture(text);
    if (picture.segments.empty() || picture.tooLongSegment == 0 ||
        picture.segments[0].field.kind != PictureField::Kind::Numeric) {
      continue;
    }
    const int decimals = picture.segments[0].field.decimals;
    const std::array<PictureItem, 3> fixed = {D(0.0), D(-0.0), S(-0.0f)};
    for (int v = 0; v < 6000; ++v) {
      const PictureItem item =
          v < 3 ? fixed[static_cast<std::size_t>(v)] : boundaryNumber(random, decimals);
      fast.clear();
      general.clear();
      const auto fastFailure = formatWithPicture(fast, picture, std::span(&item, 1));
      const auto generalFailure =
          detail::formatWithPictureGenerally(general, picture, std::span(&item, 1));
      ASSERT_EQ(fast, general) << text << " " << describe(item);
      ASSERT_EQ(fastFailure, generalFailure) << text << " " << describe(item);
      ++compared;
    }
  }
  EXPECT_GE(compared, 3'000'000);
}

// A planned picture writes a number or a text as the general route writes
// the item alone, byte for byte, failures included: over numeric pictures
// of every shape with literals around them, numbers near every rounding
// boundary, infinities and NaN; and text pictures with texts that a field
// cuts inside a double-byte character.
TEST(Pictures, APlannedPictureWritesWhatTheGeneralRouteWrites) {
  std::vector<std::string> pictures = {"#######.##",
                                       "##,###",
                                       "+##.##^^^^",
                                       "####",
                                       "#####.####",
                                       "######.#-",
                                       "#######.###",
                                       "#####",
                                       "**\x5C##,###.##-",
                                       ".####",
                                       "+#.#",
                                       "x##.#y",
                                       "##.##^^^^^",
                                       "#.#^^^^+",
                                       "\x5C\x5C.#^^^^",
                                       "+^^^^",
                                       "#,#,#,###,###",
                                       "**.##",
                                       "###.######",
                                       "##.#####+ / ##",
                                       "\x5C\x5C#.#########-",
                                       "**##,###.#######",
                                       "+.########",
                                       "+##,###.##",
                                       "\x5C\x5C####.#-",
                                       "**###,###",
                                       "+#.###^^^^^",
                                       "T=###.### C",
                                       "##.#########^^^^",
                                       "#.##############^^^^-",
                                       "###.^^^^",
                                       "**#^^^^",
                                       "###.",
                                       "+##,###,###.#-",
                                       "#########.#########",
                                       "Temperature at the inlet ###.## degrees",
                                       "A long literal before ##.###^^^^ and after"};
  for (const Case& c : kCases) pictures.emplace_back(c.picture);
  std::mt19937_64 random(4242);
  for (int i = 0; i < 400; ++i) {
    const std::string before = random() % 3 == 0 ? "ab" : "";
    const std::string after = random() % 3 == 0 ? "=#" : "";
    pictures.push_back(before + generateNumericField(random).picture + after);
  }

  // Values whose rounding to M significant digits is near a halfway
  // point or carries into a new power of ten, from 10^-20 to 10^20.
  const auto exponentBoundary = [&](int significant) {
    const int digits = std::clamp(significant, 1, 16);
    const double k =
        std::floor(std::pow(10.0, digits - 1) +
                   static_cast<double>(random() >> 11) * 0x1p-53 * 9 * std::pow(10.0, digits - 1));
    const double offset = random() % 3 == 0 ? 0.0 : 0.5;
    const double top = random() % 4 == 0 ? std::pow(10.0, digits) - 0.5 : k + offset;
    double value = top * std::pow(10.0, static_cast<int>(random() % 41) - 20 - digits);
    const int nudge = static_cast<int>(random() % 7) - 3;
    for (int i = 0; i < std::abs(nudge); ++i) {
      value = std::nextafter(value, nudge < 0 ? 0.0 : HUGE_VAL);
    }
    return random() % 2 ? -value : value;
  };

  PieceBuffer planned;
  std::string general;
  long compared = 0;
  for (const std::string& text : pictures) {
    const Picture picture = parsePicture(text);
    const PlannedPicture plan = planPicture(text);
    const PictureField field =
        picture.segments.empty() ? PictureField{} : picture.segments[0].field;
    const std::array<double, 6> fixed = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, NAN, kDoubleMin};
    for (int v = 0; v < 6000; ++v) {
      double value = 0;
      if (v < 6) {
        value = fixed[static_cast<std::size_t>(v)];
      } else if (field.exponentDigits != 0 && v % 2 == 0) {
        value = exponentBoundary(mantissaOf(field).significant);
      } else {
        value = valueOf(boundaryNumber(random, field.decimals));
      }
      const PictureItem item = value;
      // Pieces follow each other in the buffer, as in a record line; now
      // and then a piece is the first in a buffer that must grow.
      if (v % 50 == 0) {
        planned.clear();
        general.clear();
      }
      const auto generalFailure =
          detail::formatWithPictureGenerally(general, picture, std::span(&item, 1));
      if (v % 13 == 0) {
        PieceBuffer fresh;
        const auto freshFailure = formatWithPicture(fresh, plan, value);
        ASSERT_EQ(fresh.view(), std::string_view(general).substr(planned.size()))
            << text << " " << describe(item);
        ASSERT_EQ(freshFailure, generalFailure) << text << " " << describe(item);
      }
      const auto plannedFailure = formatWithPicture(planned, plan, value);
      ASSERT_EQ(planned.view(), general) << text << " " << describe(item);
      ASSERT_EQ(plannedFailure, generalFailure) << text << " " << describe(item);
      ++compared;
    }
  }
  EXPECT_GE(compared, 3'000'000);

  const std::string texts[] = {"",
                               "a",
                               "abcdefghijklmnop",
                               "\x93\x8c\x8b\x9e",
                               "ab\x93\x8c\x8b\x9e",
                               "\x81",
                               "abc\x81",
                               "abcdefghijklmnopqrstuvwxyz 0123456789"};
  const std::string textPictures[] = {
      "\"&        &\" ",
      "\"@\" ",
      "\"!\" ",
      "!",
      "&  &",
      "x&&y",
      "@@",
      "#.#",
      "\"!",
      "&\x81",
      "",
      "abc",
      "&\x93\x8c&",
      "a literal before the field @ and one after it",
      "a literal before the field &                    & and after"};
  for (const std::string& text : textPictures) {
    const Picture picture = parsePicture(text);
    const PlannedPicture plan = planPicture(text);
    for (const std::string& item : texts) {
      for (std::size_t length = 0; length <= item.size(); ++length) {
        const std::string_view value = std::string_view(item).substr(0, length);
        const PictureItem generalItem = value;
        planned.clear();
        general.clear();
        const auto plannedFailure = formatWithPicture(planned, plan, value);
        const auto generalFailure = formatWithPicture(general, picture, std::span(&generalItem, 1));
        ASSERT_EQ(planned.view(), general) << text << " " << describe(generalItem);
        ASSERT_EQ(plannedFailure, generalFailure) << text << " " << describe(generalItem);
      }
    }
    planned.clear();
    general.clear();
    const PictureItem number = 1.5;
    ASSERT_EQ(formatWithPicture(planned, plan, 1.5),
              formatWithPicture(general, picture, std::span(&number, 1)))
        << text;
    ASSERT_EQ(planned.view(), general) << text;
  }
}

}  // namespace
}  // namespace tormex
