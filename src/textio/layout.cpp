/*
 * Writes a digit string's integer digits and decimals, with zeros where it has no digit.
 */
#include "textio/layout.h"

namespace tormex {

void writeIntegerDigits(NumberText& out, const DigitString& value, int k, bool thousands) {
  const Digits& r = value.r;
  for (int i = 0; i < k; ++i) {
    if (i > 0 && thousands && (k - i) % 3 == 0) out.put(',');
    out.put(i < r.n ? r.d[static_cast<std::size_t>(i)] : '0');
  }
}

void writeDecimals(NumberText& out, const DigitString& value, int count) {
  const Digits& r = value.r;
  for (int j = 1; j <= count; ++j) {
    // With pointExp -2, the first two decimals get indexes -2 and -1, so zeros precede the first
    // digit.
    const int index = value.pointExp - 1 + j;
    out.put(index >= 0 && index < r.n ? r.d[static_cast<std::size_t>(index)] : '0');
  }
}

}  // namespace tormex
