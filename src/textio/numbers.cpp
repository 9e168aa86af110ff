#include "textio/numbers.h"

namespace tormex {

Double textToNumber(std::string_view, CallSite) { return 0; }
Double fieldTextToNumber(std::string_view, CallSite) { return 0; }
Text integerToText(Integer n) { return (n < 0 ? "" : " ") + std::to_string(n); }
Integer roundToInteger(Extended x, CallSite) { return static_cast<Integer>(x); }

}  // namespace tormex
