// Text across the host boundary: the host speaks UTF-8, the program CP932.
// Also the byte classes of CP932 that both sides need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tormex::platform {

// The first byte of a CP932 (Shift-JIS) double-byte character.
constexpr bool isLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The second byte of a double-byte character. A lead byte followed by any
// other byte (a control byte, a space, a "/") makes no character with it.
constexpr bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Host UTF-8 to CP932; nothing when some part has no CP932 form.
std::optional<std::string> hostToProgram(std::string_view utf8);

// Host UTF-8 to CP932, keeping the bytes of a text that does not convert.
std::string hostToProgramKeeping(std::string_view utf8);

// CP932 to host UTF-8; bytes that do not convert (a lone lead byte) reach
// the host unchanged.
std::string programToHost(std::string_view cp932);

}  // namespace tormex::platform
