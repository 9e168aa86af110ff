/*
 * Turns raw bytes into UTF-8 text that can stand on one line of a terminal. nextCharacter reads
 * one character at a time, as CP932 or as UTF-8, and gives back its shown form or a request to
 * escape its bytes; escaped joins the results and tells how far it got and whether it escaped
 * anything. The quoting, path and name functions differ in the flags and limit they pass to
 * escaped and in when they add the quotes. No state is kept between calls.
 */
#include "textio/quoting.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "textio/messages.h"

namespace tormex {

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      // Backslash, x, two digits and the closing zero fill the five bytes exactly.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
}

// Characters that a terminal takes as orders or that would break or
// reorder the line: C0 and C1 controls, DEL, the line and paragraph
// separators and the bidirectional controls.
bool isControl(char32_t code) {
  // U+FEFF counts too: it has no width, so nobody would see it in the text.
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// One character of bytes, starting at i: its UTF-8 form when it has one that
// can be shown, and how many bytes it takes; an empty form for a byte to
// escape.
struct Character {
  std::string shown;
  // The default of 1 lets a bare {} mean one byte to escape, and keeps the loop in escaped moving
  // forward.
  std::size_t length = 1;
};

Character nextCharacter(std::string_view bytes, std::size_t i, TextKind kind) {
  const auto c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) {
    if (c < 0x20 || c == 0x7F) return {};
    return {std::string(1, static_cast<char>(c)), 1};
  }
  std::string utf8;
  std::size_t length = 1;
  if (kind == TextKind::Host) {
    const Utf8Character character = utf8CharacterAt(bytes.substr(i));
    // Only the first byte is given up here; the bytes after it then fail in turn. U+202E, the
    // bytes E2 80 AE, comes out as \xE2\x80\xAE.
    if (character.length == 0 || isControl(character.code)) return {};
    return {std::string(bytes.substr(i, character.length)), character.length};
  }
  // A pair is read whole because a CP932 trail byte may equal an ASCII one: in 95 5C, the 5C is no
  // backslash to escape. A lead byte at the end, or before a byte that cannot trail, is taken
  // alone.
  length = platform::isLeadByte(c) && i + 1 < bytes.size() &&
                   platform::isTrailByte(static_cast<unsigned char>(bytes[i + 1]))
               ? 2
               : 1;
  utf8 = platform::programToHost(bytes.substr(i, length));
  // U+FFFD is what some hosts give for bytes without a character.
  const Utf8Character character = utf8.empty() ? Utf8Character{} : utf8CharacterAt(utf8);
  // An empty conversion leaves code 0, which isControl accepts, so it is escaped here as well.
  if (character.length != utf8.size() || character.code == 0xFFFD || isControl(character.code)) {
    // A pair with no character: each byte escaped.
    return {{}, length};
  }
  return {std::move(utf8), length};
}

// The bytes shown, escaped; stops before the character that would take the
// text beyond limit bytes, and tells where it stopped.
std::string escaped(std::string_view bytes, TextKind kind, bool escapeQuote, bool escapeBackslash,
                    std::size_t limit, std::size_t& end, bool& anyEscape) {
  std::string out;
  anyEscape = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Character character = nextCharacter(bytes, i, kind);
    // limit counts bytes of the input, not of the escaped text, which may be longer. A pair at 59
    // under a limit of 60 would reach 61, so the text stops with end at 59.
    if (i + character.length > limit) break;
    if (character.shown.empty()) {
      for (std::size_t k = 0; k < character.length; ++k) {
        appendEscaped(out, static_cast<unsigned char>(bytes[i + k]));
      }
      anyEscape = true;
    } else if ((escapeQuote && character.shown == "\"") ||
               (escapeBackslash && character.shown == "\\")) {
      out += '\\';
      out += character.shown;
      anyEscape = true;
    } else {
      out += character.shown;
    }
    i += character.length;
  }
  end = i;
  return out;
}

std::string between(const std::string& shown) {
  std::string out;
  out.reserve(shown.size() + 2);
  out += '"';
  out += shown;
  out += '"';
  return out;
}

}  // namespace

Utf8Character utf8CharacterAt(std::string_view bytes) {
  const auto c = static_cast<unsigned char>(bytes[0]);
  if (c < 0x80) return {1, c, false};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong forms, and 80 to BF only continue a character, so none of
  // them is accepted as a start.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0Fu;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07u;
    // After F0 a second byte below 90 would be an overlong form; after F4 one above 8F would pass
    // U+10FFFF.
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return {0, 0, true};
    const auto next = static_cast<unsigned char>(bytes[k]);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return {};
    // Each further byte adds six bits: E3 81 82 gives 3, then 0xC1, then 0x3042.
    code = (code << 6) | (next & 0x3Fu);
  }
  return {length, code, false};
}

std::string quoted(std::string_view bytes, TextKind kind) {
  std::size_t end = 0;
  bool anyEscape = false;
  const std::string shown =
      escaped(bytes, kind, true, true,
              bytes.size() > kShownTextBytes ? kShownTextBytes : bytes.size(), end, anyEscape);
  if (end == bytes.size()) return between(shown);
  return tr("\"{1}\"... ({2} bytes in all)", {shown, countForPeople(bytes.size())});
}

std::string shownForPeople(std::string_view bytes, TextKind kind) {
  std::size_t end = 0;
  bool anyEscape = false;
  return escaped(bytes, kind, false, false, bytes.size(), end, anyEscape);
}

std::string quotedForPeople(std::string_view cp932) { return quoted(cp932); }

std::string forPeople(std::string_view cp932) { return shownForPeople(cp932); }

namespace {

std::string nameForPeople(std::string_view name, TextKind kind, bool backslashIsSeparator) {
  std::size_t end = 0;
  bool anyEscape = false;
  const std::string shown =
      escaped(name, kind, true, !backslashIsSeparator, name.size(), end, anyEscape);
  // An empty name gets quotes too, so that it shows as "" and not as nothing.
  if (!anyEscape && !name.empty()) return shown;
  return between(shown);
}

}  // namespace

std::string pathForPeople(std::string_view hostPath) {
  return nameForPeople(platform::relativeToWorkingDirectory(hostPath), TextKind::Host,
                       platform::hostSeparator() == '\\');
}

std::string typedPathForPeople(std::string_view path) {
  return nameForPeople(path, TextKind::Host, platform::hostSeparator() == '\\');
}

std::string programPathForPeople(std::string_view cp932) {
  return nameForPeople(cp932, TextKind::Program, true);
}

std::string countForPeople(unsigned long long n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 30000 that is i = 2. The test i > 0 keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string numberForPeople(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", x);
  return text;
}

}  // namespace tormex
