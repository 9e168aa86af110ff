// The stand-in for the floating-point std::to_chars that the WebAssembly
// build uses writes what the library's own writes, on the native builds.
#include "platform/compat/stdgaps.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace tormex {
namespace {

// Gives the reference text. The longest form asked for, scientific with 780 decimals, takes under
// 800 characters, so 1200 bytes hold it, and the error code needs no look.
std::string library(double value, std::chars_format format, int precision) {
  char text[1200];
  const auto end = std::to_chars(text, text + sizeof text, value, format, precision).ptr;
  return std::string(text, end);
}

// The error check is an EXPECT, so a failed conversion is recorded and the text written so far
// still goes to the caller's comparison.
std::string standIn(double value, std::chars_format format, int precision) {
  char text[1200];
  const auto result =
      compat::toCharsWithPrecision(text, text + sizeof text, value, format, precision);
  EXPECT_EQ(result.ec, std::errc{});
  return std::string(text, result.ptr);
}

TEST(ToCharsStandIn, WritesTheLibrarysTextForAnyDouble) {
  // A fixed seed gives the same doubles on each run, so a mismatch can be repeated.
  std::mt19937_64 random(20240611);
  // No double has more than 767 significant digits, so precision 780 asks for the whole exact
  // expansion and the zeros that pad it.
  const struct {
    std::chars_format format;
    int precision;
  } forms[] = {{std::chars_format::scientific, 23}, {std::chars_format::scientific, 780},
               {std::chars_format::scientific, 0},  {std::chars_format::fixed, 2},
               {std::chars_format::fixed, 30},      {std::chars_format::general, 17}};
  // Both zeros, subnormals (1e-320, 5e-324), the largest double, and ties such as 2.5 at precision
  // 0 or 0.125 at two decimals.
  const double fixedValues[] = {0.0,   -0.0, 0.5,    2.5,    1e-320, 5e-324, 1.7976931348623157e308,
                                0.125, 1e23, 9.5e-7, 123.45, -0.015};
  for (const auto& form : forms) {
    for (const double value : fixedValues) {
      ASSERT_EQ(standIn(value, form.format, form.precision),
                library(value, form.format, form.precision))
          << value << " precision " << form.precision;
    }
    for (int i = 0; i < 3000; ++i) {
      // The mask clears the sign and the lowest exponent bit. The exponent field can then never be
      // all ones, which rules out infinities and NaNs.
      double value = std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFULL);
      // In fixed form, very large or small values give way to multiples of 1/1024 below 97657.
      // These are exact in binary, and some are ties at two decimals, such as 128/1024 = 0.125.
      if (form.format == std::chars_format::fixed && (value > 1e30 || value < 1e-30)) {
        value = static_cast<double>(random() % 100000000) / 1024.0;
      }
      ASSERT_EQ(standIn(value, form.format, form.precision),
                library(value, form.format, form.precision))
          << std::bit_cast<std::uint64_t>(value) << " precision " << form.precision;
    }
  }
}

// Exact expansions and ties (round half to even on the exact binary value),
// in every build: on the WebAssembly build std::to_chars is the stand-in.
TEST(ToCharsStandIn, ExactDigitsAndTies) {
  const struct {
    double value;
    std::chars_format format;
    int precision;
    // 0.125 is 1.25e-01, a tie that goes down to the even 2, while 0.375 goes up to the even 8.
    // For 9.5e-7 the round-up carries out of the only digit, so the exponent changes too.
    const char* expected;
  } cases[] = {
      {0.125, std::chars_format::scientific, 1, "1.2e-01"},
      {0.375, std::chars_format::scientific, 1, "3.8e-01"},
      {2.5, std::chars_format::scientific, 0, "2e+00"},
      {9.5e-7, std::chars_format::scientific, 0, "1e-06"},
      {1e23, std::chars_format::scientific, 23, "9.99999999999999916113920e+22"},
      {0.1, std::chars_format::scientific, 30, "1.000000000000000055511151231258e-01"},
      {1.7976931348623157e308, std::chars_format::scientific, 23, "1.79769313486231570814527e+308"},
      {5e-324, std::chars_format::scientific, 60,
       "4.940656458412465441765687928682213723650598026143247644255857e-324"},
      {0.125, std::chars_format::fixed, 2, "0.12"},
      {0.25, std::chars_format::fixed, 1, "0.2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(standIn(c.value, c.format, c.precision), c.expected);
    EXPECT_EQ(library(c.value, c.format, c.precision), c.expected);
  }
}

// 1.5 with three decimals is "1.500e+00", nine characters for a buffer of four. As with
// std::to_chars, the error comes with a pointer to the buffer's end.
TEST(ToCharsStandIn, ReportsATooSmallBuffer) {
  char text[4];
  const auto result =
      compat::toCharsWithPrecision(text, text + sizeof text, 1.5, std::chars_format::scientific, 3);
  EXPECT_EQ(result.ec, std::errc::value_too_large);
  EXPECT_EQ(result.ptr, text + sizeof text);
}

}  // namespace
}  // namespace tormex
