// Text primitives. A text is a byte string of 0 to 32,767 bytes, Shift-JIS
// where it holds Japanese; lengths and positions count bytes from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/termination.h"

namespace tormex {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

// The first byte of a Shift-JIS double-byte character.
constexpr bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Whether the full-width space (0x81 0x40) starts at byte i of text.
constexpr bool isFullWidthSpace(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0x81 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) == 0x40;
}

int findText(std::string_view text, std::string_view pattern);
Text leftPart(std::string_view text, int n, CallSite site = CallSite::current());
Text rightPart(std::string_view text, int n, CallSite site = CallSite::current());
Text middlePart(std::string_view text, int start, int count, CallSite site = CallSite::current());
// The same parts as views into the text, for code that must not allocate.
std::string_view rightView(std::string_view text, int n, CallSite site = CallSite::current());
std::string_view middleView(std::string_view text, int start, int count,
                            CallSite site = CallSite::current());
Text trimLeft(std::string_view text);
Text trimRight(std::string_view text);
Text upperCase(std::string_view text);
bool textEquals(std::string_view a, std::string_view b);
// Byte order, bytes unsigned, a prefix first.
bool textLess(std::string_view a, std::string_view b);
Text concatenate(std::string_view a, std::string_view b, CallSite site = CallSite::current());
Text characterText(int code);
// The n-th entry (1 to 255) of the environment, or empty past the last.
Text environmentEntry(int n, CallSite site = CallSite::current());
// Every entry of the environment, however many there are.
std::vector<Text> environmentEntries();

// Fails with "Out of string space" when a text would exceed 32,767 bytes.
void requireTextLength(std::size_t length, CallSite site = CallSite::current());

}  // namespace tormex
