/*
 * Searches, cuts, trims, changes case and joins byte strings, keeping no state between calls. The
 * right and middle cuts check and clamp in the view functions, which copy nothing; the Text
 * versions copy what those return. Trimming and case change walk from the first byte, because
 * whether a byte is a lead or a second byte depends on what came before it.
 */
#include "textio/text.h"

#include <algorithm>

#include "platform/hostenv.h"
#include "textio/messages.h"

namespace tormex {

void requireTextLength(std::size_t length, CallSite site) {
  if (length > kMaxTextLength) {
    raiseFailure(FailureCode::OutOfStringSpace, tr("a text would be longer than 32,767 bytes"),
                 site);
  }
}

// With both arguments empty the first check wins and the result is 0, not 1. The search goes by
// bytes, so a match may start at the second byte of a double-byte character.
int findText(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  const auto p = text.find(pattern);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

Text detail::leftPart(std::string_view text, int n, CallSite site) {
  // Checked before the cast, which would turn -1 into a huge count and return the whole text.
  if (n < 0) raiseFailure(FailureCode::IllegalFunctionCall, site);
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text rightPart(std::string_view text, int n, CallSite site) {
  return Text(rightView(text, n, site));
}

Text detail::middlePart(std::string_view text, int start, int count, CallSite site) {
  return Text(middleView(text, start, count, site));
}

std::string_view rightView(std::string_view text, int n, CallSite site) {
  if (n < 0) raiseFailure(FailureCode::IllegalFunctionCall, site);
  const auto count = std::min(text.size(), static_cast<std::size_t>(n));
  return {text.data() + (text.size() - count), count};
}

std::string_view middleView(std::string_view text, int start, int count, CallSite site) {
  if (start < 1 || count < 0) raiseFailure(FailureCode::IllegalFunctionCall, site);
  const auto from = static_cast<std::size_t>(start - 1);
  // Without this return the unsigned text.size() - from could wrap. For 5 bytes, start 4 and count
  // 9, from is 3 and the last 2 bytes are returned.
  if (from >= text.size()) return {};
  return {text.data() + from, std::min(text.size() - from, static_cast<std::size_t>(count))};
}

Text trimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      ++i;
    } else if (isLeadByte(c)) {
      if (i + 1 == text.size()) {
        ++i;  // a broken character at the end is skipped like a blank
      } else if (isFullWidthSpace(text, i)) {
        i += 2;
      } else {
        break;
      }
    } else {
      break;
    }
  }
  return Text(text.substr(i));
}

std::size_t lengthWithoutTrailingBlanks(std::string_view text, LoneLeadByte lone) {
  // The end of the last non-blank character so far, so blanks between words survive: for A, 0x81
  // 0x40, B and a space it goes 1, 1, 4, 4.
  std::size_t keep = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isLeadByte(c) && i + 1 < text.size()) {
      if (!isFullWidthSpace(text, i)) keep = i + 2;
      i += 2;
    } else {
      ++i;
      const bool blank = c == ' ' || (isLeadByte(c) && lone == LoneLeadByte::IsBlank);
      if (!blank) keep = i;
    }
  }
  return keep;
}

Text trimRight(std::string_view text) {
  return Text(text.substr(0, lengthWithoutTrailingBlanks(text, LoneLeadByte::IsBlank)));
}

Text upperCase(std::string_view text) {
  Text out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (isLeadByte(c)) {
      if (i + 1 < out.size()) {
        const auto d = static_cast<unsigned char>(out[i + 1]);
        // Full-width small letters become full-width capitals: 0x82 0x81 turns into 0x82 0x60.
        if (c == 0x82 && d >= 0x81 && d <= 0x9A) out[i + 1] = static_cast<char>(d - 0x21);
        // Pass over the second byte, which may lie in the range a to z and would then be changed
        // as a letter.
        ++i;
      }
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 0x20);
    }
  }
  return out;
}

bool textEquals(std::string_view a, std::string_view b) { return a == b; }

bool detail::textLess(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders bytes
  // as unsigned char.
  return a < b;
}

Text concatenate(std::string_view a, std::string_view b, CallSite site) {
  if (a.size() + b.size() > kMaxTextLength) raiseFailure(FailureCode::IllegalFunctionCall, site);
  Text out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

// Keeps the low eight bits: 256 gives a zero byte, -1 gives 0xFF.
Text detail::characterText(int code) { return Text(1, static_cast<char>(code & 0xFF)); }

Text detail::environmentEntry(int n, CallSite site) {
  if (n < 1 || n > 255) raiseFailure(FailureCode::IllegalFunctionCall, site);
  const auto entries = platform::programEnvironment();
  const auto index = static_cast<std::size_t>(n - 1);
  return index < entries.size() ? entries[index] : Text{};
}

}  // namespace tormex
