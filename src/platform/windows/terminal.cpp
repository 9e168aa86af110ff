#include "platform/terminal.h"

#include "platform/windows/widetext.h"

namespace tormex::platform {

// The console is written in UTF-16 whatever its code page, so the program's
// text is shown as Unicode (UTF-8 until it is written).
TerminalCharset terminalCharset() { return TerminalCharset::Utf8; }

TerminalEncoder::TerminalEncoder(TerminalCharset charset, bool takesSequences)
    : charset_(charset), takesSequences_(takesSequences), host_(nullptr) {}

TerminalEncoder::~TerminalEncoder() = default;

bool TerminalEncoder::convertPair(std::string& out, const char (&pair)[2]) {
  const auto wide = windows::fromProgram(std::string_view(pair, 2));
  if (!wide || wide->empty()) return false;
  if (charset_ == TerminalCharset::ShiftJis) {
    out.append(pair, 2);
  } else {
    out += windows::narrow(*wide);
  }
  return true;
}

}  // namespace tormex::platform
