#include "platform/terminal.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string>

#include "platform/codepage.h"

namespace tormex::platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

constexpr bool isHalfWidthKatakana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
constexpr bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A character set name without case, "-" and "_": "Shift_JIS" is "SHIFTJIS".
std::string canonicalName(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '-' || c == '_') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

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

TerminalCharset terminalCharset() {
  // Ask the environment's locale for its character set, then put the
  // program's own locale back: nothing else may start to depend on it.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  TerminalCharset charset = TerminalCharset::Utf8;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const std::string name = canonicalName(::nl_langinfo(CODESET));
    if (name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J" ||
        name == "MSKANJI") {
      charset = TerminalCharset::ShiftJis;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return charset;
}

TerminalEncoder::TerminalEncoder(TerminalCharset charset) : charset_(charset), converter_(nullptr) {
  const iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd != kNoConverter) converter_ = cd;
}

TerminalEncoder::~TerminalEncoder() {
  if (converter_ != nullptr) ::iconv_close(static_cast<iconv_t>(converter_));
}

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

bool TerminalEncoder::convertPair(std::string& out, const char (&pair)[2]) {
  if (converter_ == nullptr) return false;
  const auto cd = static_cast<iconv_t>(converter_);
  char in[2] = {pair[0], pair[1]};
  char converted[8];
  char* inPointer = in;
  std::size_t inLeft = sizeof in;
  char* outPointer = converted;
  std::size_t outLeft = sizeof converted;
  if (::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  if (charset_ == TerminalCharset::ShiftJis) {
    out.append(pair, 2);
  } else {
    out.append(converted, sizeof converted - outLeft);
  }
  return true;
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
