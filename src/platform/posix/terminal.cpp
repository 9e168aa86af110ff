#include "platform/terminal.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <string>

namespace tormex::platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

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

TerminalEncoder::TerminalEncoder(TerminalCharset charset, bool takesSequences)
    : charset_(charset), takesSequences_(takesSequences), host_(nullptr) {
  const iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd != kNoConverter) host_ = cd;
}

TerminalEncoder::~TerminalEncoder() {
  if (host_ != nullptr) ::iconv_close(static_cast<iconv_t>(host_));
}

bool TerminalEncoder::convertPair(std::string& out, const char (&pair)[2]) {
  if (host_ == nullptr) return false;
  const auto cd = static_cast<iconv_t>(host_);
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

}  // namespace tormex::platform
