// Text across the host boundary: the host speaks UTF-8, the program CP932.
// Also the byte classes of CP932 that both sides need.
#pragma once

#include <cstddef>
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

// Text of 7-bit bytes only, which is the same in CP932 and UTF-8.
constexpr bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The length of the UTF-8 sequence that starts with lead (1 for a byte
// that starts none).
constexpr std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Seven characters that files made on other systems often carry (a wave
// dash typed on a Mac, say) and that Windows' code page 932 has no code for,
// while the POSIX host's CP932 gives them the codes of their full-width
// look-alikes. Both hosts bring them to CP932 with these codes; the other
// way, those codes become the code page's own characters.
struct ExtraCharacter {
  char32_t unicode;
  char code[3];
};
inline constexpr ExtraCharacter kExtraCharacters[] = {
    {U'\u301C', "\x81\x60"},  // wave dash
    {U'\u2016', "\x81\x61"},  // double vertical line
    {U'\u2212', "\x81\x7C"},  // minus sign
    {U'\u00A2', "\x81\x91"},  // cent sign
    {U'\u00A3', "\x81\x92"},  // pound sign
    {U'\u00AC', "\x81\xCA"},  // not sign
    {U'\u2014', "\x81\x5C"},  // em dash
};

// The CP932 code of one of those characters, or nothing.
constexpr std::optional<std::string_view> extraCharacterCode(char32_t c) {
  for (const ExtraCharacter& extra : kExtraCharacters) {
    if (extra.unicode == c) return std::string_view(extra.code, 2);
  }
  return std::nullopt;
}

// Host UTF-8 to CP932; nothing when some part has no CP932 form.
std::optional<std::string> hostToProgram(std::string_view utf8);

// Host UTF-8 to CP932, keeping the bytes of a text that does not convert.
std::string hostToProgramKeeping(std::string_view utf8);

// CP932 to host UTF-8; bytes that do not convert (a lone lead byte) reach
// the host unchanged.
std::string programToHost(std::string_view cp932);

}  // namespace tormex::platform
