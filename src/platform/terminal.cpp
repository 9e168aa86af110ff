#include "platform/terminal.h"

#include "platform/codepage.h"

namespace tormex::platform {

namespace {

constexpr bool isHalfWidthKatakana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
constexpr bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendUtf8(std::string& out, unsigned codePoint) {
  // Only code points of the Basic Multilingual Plane are ever shown here.
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

void TerminalEncoder::appendReplacement(std::string& out) const {
  if (charset_ == TerminalCharset::ShiftJis) {
    out += '?';
  } else {
    out += "\xEF\xBF\xBD";  // U+FFFD
  }
}

void TerminalEncoder::appendControlPicture(std::string& out, unsigned char c) const {
  if (charset_ == TerminalCharset::ShiftJis) {
    out += '?';
  } else {
    appendUtf8(out, c == 0x7F ? 0x2421u : 0x2400u + c);
  }
}

void TerminalEncoder::appendCharacter(std::string& out, std::string_view character) {
  if (character.size() == 2) {
    const char pair[2] = {character[0], character[1]};
    if (isLeadByte(static_cast<unsigned char>(pair[0])) && convertPair(out, pair)) return;
    appendReplacement(out);
    appendReplacement(out);
    return;
  }
  if (character.size() != 1) return;
  // Single bytes follow the same table, kept here without a call into iconv:
  // ASCII as it is, 0xA1 to 0xDF the half-width katakana U+FF61 to U+FF9F,
  // every other byte (a lone lead byte among them) without a form.
  const auto c = static_cast<unsigned char>(character[0]);
  if (isControl(c)) {
    appendControlPicture(out, c);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (isHalfWidthKatakana(c)) {
    if (charset_ == TerminalCharset::ShiftJis) {
      out += static_cast<char>(c);
    } else {
      appendUtf8(out, 0xFF61u + (c - 0xA1u));
    }
  } else {
    appendReplacement(out);
  }
}

}  // namespace tormex::platform
