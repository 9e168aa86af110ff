// textToNumber and fieldTextToNumber over arbitrary bytes: every result is a
// finite Double, every failure is Syntax error, Overflow or Type mismatch,
// and blanks in front of a number change nothing.
#include <cmath>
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

  // A minus in front of a number that starts with a digit negates it.
  if (!text.empty() && text[0] >= '0' && text[0] <= '9' && text.size() < 100) {
    const auto negated = tryConvert(plain, "-" + std::string(text));
    if (value && negated) FUZZ_CHECK(*negated == -*value);
  }
  return 0;
}
