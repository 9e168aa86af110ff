#include "platform/codepage.h"

#include "platform/windows/widetext.h"

namespace tormex::platform {

std::optional<std::string> hostToProgram(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  return windows::toProgram(windows::widen(utf8));
}

std::string hostToProgramKeeping(std::string_view utf8) {
  // A character with no CP932 form is seen as "?".
  if (isAscii(utf8)) return std::string(utf8);
  return windows::toProgram(windows::widen(utf8), '?').value_or(std::string{});
}

std::string programToHost(std::string_view cp932) {
  if (isAscii(cp932)) return std::string(cp932);
  if (auto wide = windows::fromProgram(cp932)) return windows::narrow(*wide);
  // Character by character: a byte without a Unicode form (a lone lead
  // byte, an unassigned code) goes on as the replacement character, and the
  // byte after a lone lead byte is a character of its own.
  std::wstring wide;
  for (std::size_t i = 0; i < cp932.size();) {
    const bool pair = isLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size();
    if (pair) {
      if (auto part = windows::fromProgram(cp932.substr(i, 2))) {
        wide += *part;
        i += 2;
        continue;
      }
    }
    if (auto part = windows::fromProgram(cp932.substr(i, 1)); part && !pair) {
      wide += *part;
    } else {
      wide += L'\xFFFD';
    }
    ++i;
  }
  return windows::narrow(wide);
}

}  // namespace tormex::platform
