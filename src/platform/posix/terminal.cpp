/*
 * Converts two-byte CP932 characters for the terminal through one iconv descriptor, which the
 * constructor opens, each conversion shares and the destructor closes.
 */
#include "platform/terminal.h"

#include <iconv.h>

#include <string>

namespace tormex::platform {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

TerminalEncoder::TerminalEncoder(TerminalCharset charset, bool takesSequences)
    : charset_(charset), takesSequences_(takesSequences), host_(nullptr) {
  // Without this conversion host_ stays null and convertPair refuses every pair.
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
  // A failed pair adds nothing to out; the reset keeps its state from the next pair.
  if (::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  // Here the conversion has only tested the pair: a Shift-JIS terminal gets the original bytes.
  if (charset_ == TerminalCharset::ShiftJis) {
    out.append(pair, 2);
  } else {
    out.append(converted, sizeof converted - outLeft);
  }
  return true;
}

}  // namespace tormex::platform
