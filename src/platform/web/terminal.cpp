// The terminal of the WebAssembly host under Node.js: its character set
// from the host's locale (localeinfo.cpp), and the double-byte characters
// through the host's code-page table.
#include "platform/terminal.h"

#include <string>

#include "platform/codepage.h"

namespace tormex::platform {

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
