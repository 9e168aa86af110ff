// Numbers: Integer (signed 16-bit), Single and Double, and the conversions
// between them and text.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string_view>

#include "textio/termination.h"
#include "textio/text.h"

namespace tormex {

// Floating work is done with a 64-bit significand; a build on a machine
// whose long double is narrower would compute other digits.
static_assert(LDBL_MANT_DIG == 64, "long double must have a 64-bit significand");

using Integer = std::int16_t;
using Single = float;
using Double = double;
using Extended = long double;

// The text-to-number rule on at most the first 128 bytes after the blanks.
Double textToNumber(std::string_view text, CallSite site = CallSite::current());

// The same rule on a numeric field's text (at most its first 255 bytes).
Double fieldTextToNumber(std::string_view text, CallSite site = CallSite::current());

// " 7", " 0", "-32768".
Text integerToText(Integer n);

// The nearest Integer, ties to even; "Overflow" outside -32768 to 32767.
// Every count, position and loop bound worked out from a floating value goes
// through here; products such as a field number times the field width are
// formed as Extended first, so that they are rounded once.
Integer roundToInteger(Extended x, CallSite site = CallSite::current());

}  // namespace tormex
