#include "platform/terminal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/widetext.h"

namespace tormex::platform {

// The console is written in UTF-16 whatever its code page, so the program's
// text is shown as Unicode (UTF-8 until it is written).
TerminalCharset terminalCharset() { return TerminalCharset::Utf8; }

// The control sequences need the console's virtual-terminal processing; the
// mode it had is put back at the end.
TerminalEncoder::TerminalEncoder(TerminalCharset charset) : charset_(charset), host_(nullptr) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  takesSequences_ = false;
  if (!::GetConsoleMode(output, &mode)) return;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    takesSequences_ = true;
  } else if (::SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT |
                                          ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    takesSequences_ = true;
    host_ = new DWORD(mode);
  }
}

TerminalEncoder::~TerminalEncoder() {
  if (host_ == nullptr) return;
  const auto* saved = static_cast<DWORD*>(host_);
  ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), *saved);
  delete saved;
}

bool TerminalEncoder::convertPair(std::string& out, const char (&pair)[2]) {
  const auto wide = windows::fromProgram(std::string_view(pair, 2));
  if (!wide || wide->empty()) return false;
  out += windows::narrow(*wide);
  return true;
}

}  // namespace tormex::platform
