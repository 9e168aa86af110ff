// Numbers: Integer (signed 16-bit), Single and Double, and the conversions
// between them and text.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "textio/extended.h"
#include "textio/failure.h"
#include "textio/text.h"

namespace tormex {

// Floating work is done with a 64-bit significand (Extended), computed in
// integers so that every machine gives the same digits.
using Integer = std::int16_t;
using Single = float;
using Double = double;

// The text-to-number rule on at most the first 128 bytes after the blanks.
// Blanks (space, TAB, LF, CR) count nowhere in a decimal number; full-width
// digits, letters, space, point, comma and the marks + - ! # % & @ count as
// their single-byte forms; the scan ends at the first comma. Decimal numbers
// with an E or D exponent, and the forms &H, &O, & (octal), &J (a JIS code)
// and &K (row and cell); &H and &O keep the low 32 bits of longer numbers.
// The first 19 significant digits are used exactly; the value is scaled to
// the correctly rounded 64-bit significand and then rounded once to a Double. A type suffix
// (! # % & @) after the number is checked ("@": no exponent and no nonzero
// digit after the fourth decimal); everything after it is ignored; no digits
// give 0, and an exponent letter only counts after a digit.
// Fails with "Overflow" when the magnitude reaches the largest Double, with
// "Syntax error" for malformed &J and &K digits (fewer than four, or a byte,
// row or cell out of range) and with "Type mismatch" for an unmet suffix.
Double textToNumber(std::string_view text, CallSite site = CallSite::current());

// The same rule on a numeric field's text (at most its first 255 bytes,
// leading blanks included).
Double fieldTextToNumber(std::string_view text, CallSite site = CallSite::current());

// A number read by one of the two, and whether its text is a number and
// nothing else, or blanks: whole is false when text other than blanks holds
// no digit, or when anything but blanks is left after the number and its
// type suffix (a comma and what follows it, bytes beyond those looked at),
// that is, when the text was read as 0 or in part.
struct NumberRead {
  Double value;
  bool whole;
};
inline NumberRead readNumber(std::string_view text, CallSite site = CallSite::current());
NumberRead readFieldNumber(std::string_view text, CallSite site = CallSite::current());

// readNumber for a text of at most 128 bytes by the general rule alone,
// character by character: what the faster readings of the usual texts are
// compared with in the tests. A longer text is read as readNumber reads it.
NumberRead readNumberWholly(std::string_view text, CallSite site = CallSite::current());

// The bytes of blanks that a number's text starts with, which a reading
// skips: spaces, TABs, LFs, CRs and full-width spaces.
std::size_t blanksBeforeNumber(std::string_view text);

// " 7", " 0", "-32768".
Text integerToText(Integer n);

// The nearest Integer, ties to even; "Overflow" outside -32768 to 32767.
// Every count, position and loop bound worked out from a floating value goes
// through here; products such as a field number times the field width are
// formed as Extended first, so that they are rounded once.
Integer roundToInteger(Extended x, CallSite site = CallSite::current());

// round(a x b + c), the product and the sum formed as Extended (exact for an
// Integer times a Single plus an Integer) and rounded once: the field
// positions round(k x w), round((k - 1) x w + 1), round(len - (k - 1) x w).
Integer roundProduct(Extended a, Extended b, Extended c = 0, CallSite site = CallSite::current());
// The same for a whole number times a Single plus a whole number, the field
// positions' case (k, k - 1 and 1 - k, with k an Integer, fit 32 bits): in
// Double arithmetic where that is exact. The arguments are 32-bit, so an
// int such as k - 1 for k = -32768 arrives as it is.
Integer roundProduct(std::int32_t a, Single b, std::int32_t c = 0,
                     CallSite site = CallSite::current());
// Refused: a wider whole number would be narrowed to 32 bits on its way in.
// Such a product goes through Extended.
template <class T>
concept WiderThan32Bits = std::integral<T> &&
    (sizeof(T) > sizeof(std::int32_t) ||
     (std::is_unsigned_v<T> && sizeof(T) == sizeof(std::int32_t)));
template <class A, class C = std::int32_t>
requires WiderThan32Bits<A> || WiderThan32Bits<C> Integer
roundProduct(A a, Single b, C c = 0, CallSite site = CallSite::current())
= delete;

// The nearest Single, ties to even; "Overflow" when the value is beyond the
// Single range (it would round to infinity) or not a number.
Single roundToSingle(Double x, CallSite site = CallSite::current());

}  // namespace tormex

#include "textio/numberwords.h"  // readNumber
