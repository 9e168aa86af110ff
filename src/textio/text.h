// Text primitives. A text is a byte string of 0 to 32,767 bytes, Shift-JIS
// where it holds Japanese; lengths and positions count bytes from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "textio/failure.h"

namespace tormex {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

using platform::isLeadByte;

// Whether the full-width space (0x81 0x40) starts at byte i of text.
constexpr bool isFullWidthSpace(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0x81 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) == 0x40;
}

int findText(std::string_view text, std::string_view pattern);
Text rightPart(std::string_view text, int n, CallSite site = CallSite::current());
// Parts as views into the text, for code that must not allocate.
std::string_view rightView(std::string_view text, int n, CallSite site = CallSite::current());
std::string_view middleView(std::string_view text, int start, int count,
                            CallSite site = CallSite::current());
Text trimLeft(std::string_view text);
// What trailing blanks are: spaces and full-width spaces, the walk keeping
// double-byte characters whole so that a second byte 0x40 is never taken
// for a blank. A lead byte that ends the text without its second byte is a
// blank to trimRight and a character of its own to a field read.
enum class LoneLeadByte { IsBlank, IsKept };
std::size_t lengthWithoutTrailingBlanks(std::string_view text, LoneLeadByte lone);
Text trimRight(std::string_view text);
Text upperCase(std::string_view text);
bool textEquals(std::string_view a, std::string_view b);
Text concatenate(std::string_view a, std::string_view b, CallSite site = CallSite::current());

// Fails with "Out of string space" when a text would exceed 32,767 bytes.
void requireTextLength(std::size_t length, CallSite site = CallSite::current());

// The primitives of the text set that the program reaches by other routes
// (the views above, byte comparison, the environment's entries). Not for program
// code: they are here for the tests, which hold each to its rules and the
// views to the same rules through middlePart.
namespace detail {
Text leftPart(std::string_view text, int n, CallSite site = CallSite::current());
Text middlePart(std::string_view text, int start, int count, CallSite site = CallSite::current());
// Byte order, bytes unsigned, a prefix first.
bool textLess(std::string_view a, std::string_view b);
Text characterText(int code);
// The n-th entry (1 to 255) of the environment, or empty past the last.
Text environmentEntry(int n, CallSite site = CallSite::current());
}  // namespace detail

}  // namespace tormex
