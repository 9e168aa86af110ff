#include "textio/inputcheck.h"

#include <string>

#include "textio/console.h"

namespace tormex {

namespace {

constexpr std::string_view kByteOrderMarkBytes = "\xEF\xBB\xBF";

// Whether the bytes are UTF-8 holding at least one multi-byte character.
// A character cut off by the block's end counts as whole.
bool readsAsUtf8(std::string_view bytes, bool wholeFile) {
  bool multiByte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong form
      if (c == 0xED) high = 0x9F;  // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= bytes.size()) return !wholeFile && multiByte;
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return false;
    }
    multiByte = true;
    i += length;
  }
  return multiByte;
}

}  // namespace

std::uint8_t inputWarnings(std::string_view block, bool wholeFile) {
  std::uint8_t warnings = 0;
  if (block.starts_with(kByteOrderMarkBytes)) {
    warnings |= kByteOrderMark;
    block.remove_prefix(kByteOrderMarkBytes.size());
  }
  const bool lf = block.find('\n') != std::string_view::npos;
  const bool crLf = block.find("\r\n") != std::string_view::npos;
  if (lf && !crLf) warnings |= kLfLineEnds;
  if (block.find("\r\r\n") != std::string_view::npos) warnings |= kCrCrLfLineEnds;
  if (readsAsUtf8(block, wholeFile)) warnings |= kUtf8Text;
  return warnings;
}

void warnAboutInput(std::string_view hostPath, std::string_view block, bool wholeFile) {
  const std::uint8_t warnings = inputWarnings(block, wholeFile);
  if (warnings == 0) return;
  const std::string file(hostPath);
  if ((warnings & kLfLineEnds) != 0) {
    explain("warning: " + file +
            " has LF line ends without CR, so it reads as one long line: end every line "
            "with CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, section 8)");
  }
  if ((warnings & kCrCrLfLineEnds) != 0) {
    explain("warning: " + file +
            " has CR CR LF line ends, which read as an empty line after every line: end "
            "every line with one CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, "
            "section 8)");
  }
  if ((warnings & kByteOrderMark) != 0) {
    explain("warning: " + file +
            " starts with a UTF-8 byte order mark, which is read as part of its first "
            "line: drop it, for example with sed '1s/^\\xEF\\xBB\\xBF//' (see formats.md, "
            "section 8)");
  }
  if ((warnings & kUtf8Text) != 0) {
    explain("warning: " + file +
            " reads as UTF-8, not Shift-JIS, so its Japanese takes three bytes a character "
            "and fields shift: convert it with iconv -f UTF-8 -t CP932 (see formats.md, "
            "section 8)");
  }
}

}  // namespace tormex
