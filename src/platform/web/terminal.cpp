// The terminal of the WebAssembly host under Node.js: its character set
// from the locale variables, as a POSIX locale would name it, and the
// double-byte characters through the host's code-page table.
#include "platform/terminal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/codepage.h"

namespace tormex::platform {

TerminalCharset terminalCharset() {
  // The first of LC_ALL, LC_CTYPE and LANG that is set names the locale;
  // its character set follows the ".".
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name;
    const char* dot = std::strchr(value, '.');
    for (const char* p = dot != nullptr ? dot + 1 : ""; *p != '\0' && *p != '@'; ++p) {
      if (*p == '-' || *p == '_') continue;
      name += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
    }
    const bool shiftJis = name == "SHIFTJIS" || name == "SJIS" || name == "CP932" ||
                          name == "WINDOWS31J" || name == "MSKANJI";
    return shiftJis ? TerminalCharset::ShiftJis : TerminalCharset::Utf8;
  }
  return TerminalCharset::Utf8;
}

TerminalEncoder::TerminalEncoder(TerminalCharset charset, bool takesSequences)
    : charset_(charset), takesSequences_(takesSequences), host_(nullptr) {}

TerminalEncoder::~TerminalEncoder() = default;

bool TerminalEncoder::convertPair(std::string& out, const char (&pair)[2]) {
  const std::string_view bytes(pair, 2);
  const std::string converted = programToHost(bytes);
  if (converted == bytes) return false;  // no Unicode form
  out += charset_ == TerminalCharset::ShiftJis ? std::string(bytes) : converted;
  return true;
}

}  // namespace tormex::platform
