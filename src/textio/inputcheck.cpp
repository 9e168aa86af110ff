/*
 * Examines the first block of an input file for line ends and encodings that would be misread, and
 * explains each finding with a remedy suited to the host. inputWarnings only computes flags from
 * the bytes and writes nothing; warnAboutInput calls it, returns at once when no flag is set, and
 * otherwise writes one warning per flag. Both take the block from its very start, since the byte
 * order mark and the line number depend on it.
 */
#include "textio/inputcheck.h"

#include <algorithm>
#include <string>

#include "platform/hostfs.h"
#include "textio/console.h"
#include "textio/explanation.h"
#include "textio/messages.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

constexpr std::string_view kByteOrderMarkBytes = "\xEF\xBB\xBF";

// Whether the bytes are UTF-8 holding at least one character of three or
// four bytes: a pair alone proves nothing, since every pair of a UTF-8
// two-byte character is also two Shift-JIS half-width katakana. A character
// cut off by the block's end counts as whole.
bool readsAsUtf8(std::string_view bytes, bool wholeFile) {
  bool multiByte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Utf8Character character = utf8CharacterAt(bytes.substr(i));
    // In a partial block the cut character is no evidence either way, so the characters before it
    // decide. At the end of the whole file it is a broken character, and the text is not UTF-8.
    if (character.cut) return !wholeFile && multiByte;
    if (character.length == 0) return false;
    // The bytes E3 81 82 are one three-byte character and set this; C3 A9, a two-byte one, is
    // valid but leaves it as it was.
    if (character.length >= 3) multiByte = true;
    i += character.length;
  }
  return multiByte;
}

}  // namespace

std::uint8_t inputWarnings(std::string_view block, bool wholeFile) {
  std::uint8_t warnings = 0;
  if (block.starts_with(kByteOrderMarkBytes)) {
    warnings |= kByteOrderMark;
    // The mark is itself a valid three-byte character. Left in place, it would make a plain ASCII
    // file count as UTF-8 text and bring a second warning.
    block.remove_prefix(kByteOrderMarkBytes.size());
  }
  const bool lf = block.find('\n') != std::string_view::npos;
  const bool crLf = block.find("\r\n") != std::string_view::npos;
  // A single CR LF in the block is enough to hold this warning back, even among many bare LFs. CR
  // CR LF contains CR LF, so this flag and the next are never set together.
  if (lf && !crLf) warnings |= kLfLineEnds;
  if (block.find("\r\r\n") != std::string_view::npos) warnings |= kCrCrLfLineEnds;
  if (readsAsUtf8(block, wholeFile)) warnings |= kUtf8Text;
  return warnings;
}

void warnAboutInput(std::string_view hostPath, std::string_view block, bool wholeFile) {
  const std::uint8_t warnings = inputWarnings(block, wholeFile);
  if (warnings == 0) return;
  const FilePlace file{std::string(hostPath)};
  // The name as a PowerShell command between single quotes takes it.
  std::string name = shownForPeople(hostPath, TextKind::Host);
  // Each quote is doubled, so it's becomes it''s. The search goes on two bytes later, past both
  // quotes; one byte later it would meet the same quote again and never end.
  for (std::size_t at = name.find('\''); at != std::string::npos; at = name.find('\'', at + 2)) {
    name.insert(at, 1, '\'');
  }
  // The host decides which commands are offered. One line-end remedy serves two warnings, because
  // its pattern takes any run of CRs before the line end, even none, and leaves one CR.
  const bool windows = platform::isWindowsHost();
  // How to put the file right: commands a user of the host can run.
  const std::string lineEnds =
      windows ? tr("for example in PowerShell with $e = [Text.Encoding]::GetEncoding(932); "
                   "[IO.File]::WriteAllText('{1}', ([IO.File]::ReadAllText('{1}', $e) -replace "
                   "'\\r*\\n', \"`r`n\"), $e)",
                   {name})
              : tr("for example with sed 's/\\r*$/\\r/'");
  if ((warnings & kLfLineEnds) != 0) {
    explain(warningLine(
        file, tr("the file has LF line ends without CR, so it reads as one long line: end every "
                 "line with CR LF, {1} (see formats.md, section 8)",
                 {lineEnds})));
  }
  if ((warnings & kCrCrLfLineEnds) != 0) {
    const std::string_view before = block.substr(0, block.find("\r\r\n"));
    FilePlace first = file;
    first.line = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n') + 1);
    explain(warningLine(
        first, tr("this line ends in CR CR LF, which reads as the line and an empty line after "
                  "it: end every line with one CR LF, {1} (see formats.md, section 8)",
                  {lineEnds})));
  }
  if ((warnings & kByteOrderMark) != 0) {
    explain(warningLine(
        file, windows ? tr("the file starts with a UTF-8 byte order mark, which is read as part "
                           "of its first line: open it in Notepad and save it with the encoding "
                           "ANSI (see formats.md, section 8)")
                      : tr("the file starts with a UTF-8 byte order mark, which is read as part "
                           "of its first line: drop it, for example with sed "
                           "'1s/^\\xEF\\xBB\\xBF//' (see formats.md, section 8)")));
  }
  if ((warnings & kUtf8Text) != 0) {
    explain(warningLine(
        file, windows ? tr("the file reads as UTF-8, not Shift-JIS, so its characters beyond "
                           "ASCII take more bytes than tormex counts and fields shift: open it "
                           "in Notepad and save it with the encoding ANSI on a Japanese Windows "
                           "(see formats.md, section 8)")
                      : tr("the file reads as UTF-8, not Shift-JIS, so its characters beyond "
                           "ASCII take more bytes than tormex counts and fields shift: convert "
                           "it with iconv -f UTF-8 -t CP932 (see formats.md, section 8)")));
  }
}

}  // namespace tormex
