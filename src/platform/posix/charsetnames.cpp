// The spellings of character set names, and the terminal's character set
// that the locale's names give, shared by the POSIX host and the
// WebAssembly one.
#include "platform/posix/localeinfo.h"
#include "platform/terminal.h"

namespace tormex::platform::posix {

std::string canonicalCharsetName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

bool isShiftJisCharset(std::string_view name) {
  const std::string canonical = canonicalCharsetName(name);
  return canonical == "SHIFTJIS" || canonical == "SJIS" || canonical == "CP932" ||
         canonical == "WINDOWS31J" || canonical == "MSKANJI";
}

}  // namespace tormex::platform::posix

namespace tormex::platform {

TerminalCharset terminalCharset() {
  const auto codeset = posix::environmentCodeset();
  return codeset && posix::isShiftJisCharset(*codeset) ? TerminalCharset::ShiftJis
                                                       : TerminalCharset::Utf8;
}

}  // namespace tormex::platform
