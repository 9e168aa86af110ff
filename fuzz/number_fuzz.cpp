// textToNumber and fieldTextToNumber over arbitrary bytes: every result is a
// finite Double, every failure is Syntax error, Overflow or Type mismatch,
// and blanks in front of a number change nothing. A plain decimal number of
// at most 19 significant digits and 128 bytes (all that is looked at) is
// its exact value rounded once to a 64-bit significand (what strtold does)
// and then to a Double. The usual text's one-pass reading agrees with the
// whole rule, and so do the readings of fixed-width fields, also in whether
// the text is a number and nothing else. The reading that tells whether the
// text is a number and nothing else agrees with them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzzsupport.h"
#include "textio/numbers.h"

namespace {

using tormex::Double;
using tormex::Failure;
using tormex::FailureCode;

bool isConversionFailure(FailureCode code) {
  return code == FailureCode::SyntaxError || code == FailureCode::Overflow ||
         code == FailureCode::TypeMismatch;
}

// The value, or nothing after a failure (which must be a conversion's).
template <class Convert>
std::optional<Double> tryConvert(Convert convert, std::string_view text) {
  try {
    const Double value = convert(text);
    FUZZ_CHECK(std::isfinite(value));
    return value;
  } catch (const Failure& failure) {
    FUZZ_CHECK(isConversionFailure(failure.code));
    return std::nullopt;
  }
}

// Digits, an optional point and digits, an optional E and a signed exponent
// of at most three digits; at most 19 significant digits.
bool isPlainDecimal(std::string_view text) {
  std::size_t i = 0;
  int digits = 0;
  int significant = 0;
  const auto digitRun = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (significant > 0 || text[i] != '0') ++significant;
      ++digits;
      ++i;
    }
  };
  digitRun();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digitRun();
  }
  if (digits == 0 || significant > 19) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start || i - start > 3) return false;
  }
  return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto plain = [](std::string_view t) { return tormex::textToNumber(t); };
  const auto field = [](std::string_view t) { return tormex::fieldTextToNumber(t); };

  const auto value = tryConvert(plain, text);
  tryConvert(field, text);

  // Leading blanks do not count, not even against the 128 bytes looked at.
  const auto blanked = tryConvert(plain, "  " + std::string(text));
  FUZZ_CHECK(value.has_value() == blanked.has_value());
  if (value) FUZZ_CHECK(*value == *blanked);

  if (value && text.size() <= 128 && isPlainDecimal(text)) {
    const std::string copy(text);
    const auto expected = static_cast<Double>(std::strtold(copy.c_str(), nullptr));
    FUZZ_CHECK(*value == expected);
  }

  // The usual text read in one pass gives what the whole rule gives: after
  // a comma, which ends the bytes looked at, the whole rule reads the text.
  // ASCII only, so that the comma cannot become the second byte of a pair.
  if (text.size() < 128 && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    const auto whole = tryConvert(plain, std::string(text) + ",");
    FUZZ_CHECK(value.has_value() == whole.has_value());
    if (value)
      FUZZ_CHECK(std::bit_cast<std::uint64_t>(*value) == std::bit_cast<std::uint64_t>(*whole));
  }

  // The reading that also tells whether the text is a number and nothing
  // else gives the same value; a plain decimal is such a text, one with a
  // letter after it never is, and blanks in front change nothing.
  const auto read = [](std::string_view t) -> std::optional<tormex::NumberRead> {
    try {
      return tormex::readNumber(t);
    } catch (const Failure&) {
      return std::nullopt;
    }
  };
  if (const auto number = read(text)) {
    FUZZ_CHECK(value.has_value());
    FUZZ_CHECK(std::bit_cast<std::uint64_t>(number->value) == std::bit_cast<std::uint64_t>(*value));
    if (text.size() <= 128 && isPlainDecimal(text)) FUZZ_CHECK(number->whole);
    const auto blankedRead = read("  " + std::string(text));
    FUZZ_CHECK(blankedRead && blankedRead->whole == number->whole);
    if (text.size() < 127) {
      const auto lettered = read(std::string(text) + "x");
      if (lettered) FUZZ_CHECK(!lettered->whole);
    }
  } else {
    FUZZ_CHECK(!value.has_value());
  }

  // The fast readings of the usual texts give what the general rule alone
  // gives (value bit for bit, whole and failure): on the text, and on it as
  // a fixed-width field of 8 to 16 bytes, blanks on the left, on the right
  // or one on the left and the rest on the right, or cut to that width.
  const auto compareRoutes = [&](const std::string& t) {
    std::optional<tormex::NumberRead> fast;
    std::optional<tormex::NumberRead> general;
    int fastFailure = -1;
    int generalFailure = -1;
    try {
      fast = tormex::readNumber(t);
    } catch (const Failure& failure) {
      fastFailure = static_cast<int>(failure.code);
    }
    try {
      general = tormex::readNumberWholly(t);
    } catch (const Failure& failure) {
      generalFailure = static_cast<int>(failure.code);
    }
    FUZZ_CHECK(fastFailure == generalFailure);
    FUZZ_CHECK(fast.has_value() == general.has_value());
    if (fast) {
      FUZZ_CHECK(std::bit_cast<std::uint64_t>(fast->value) ==
                 std::bit_cast<std::uint64_t>(general->value));
      FUZZ_CHECK(fast->whole == general->whole);
    }
  };
  if (text.size() <= 128) {
    const std::string copy(text);
    compareRoutes(copy);
    const std::size_t width = 8 + (text.empty() ? 0 : data[0] % 9);
    if (text.size() > 1) {
      const std::string number(text.substr(1));
      if (number.size() < width) {
        compareRoutes(std::string(width - number.size(), ' ') + number);
        compareRoutes(number + std::string(width - number.size(), ' '));
        // One blank before, the rest after.
        compareRoutes(" " + number + std::string(width - number.size() - 1, ' '));
      } else {
        compareRoutes(number.substr(0, width));
      }
    }
  }

  // A minus in front of a number that starts with a digit negates it.
  if (!text.empty() && text[0] >= '0' && text[0] <= '9' && text.size() < 100) {
    const auto negated = tryConvert(plain, "-" + std::string(text));
    if (value && negated) FUZZ_CHECK(*negated == -*value);
  }
  return 0;
}
