// The terminal's character set, and the program's Shift-JIS characters shown
// in it one at a time.
#pragma once

#include <string>
#include <string_view>

namespace tormex::platform {

enum class TerminalCharset { Utf8, ShiftJis };

// The character set that the locale of the environment (LC_ALL, LC_CTYPE,
// LANG) gives the terminal: Shift-JIS when the locale's own set is Shift-JIS
// or CP932, UTF-8 for every other. The program's locale is left as it was.
TerminalCharset terminalCharset();

// Shows single Shift-JIS characters in the terminal's character set, with
// the CP932 table (0x5C and 0x7E stay "\" and "~"; half-width katakana and
// the NEC rows included). It converts whole characters only: whoever feeds
// it keeps a lead byte until its second byte has come.
class TerminalEncoder {
 public:
  explicit TerminalEncoder(TerminalCharset charset, bool takesSequences = true);
  ~TerminalEncoder();
  TerminalEncoder(const TerminalEncoder&) = delete;
  TerminalEncoder& operator=(const TerminalEncoder&) = delete;

  // Appends one character: a single byte, or a lead byte and its second
  // byte. Every byte of a character that does not convert shows as the
  // replacement character (U+FFFD; "?" on a Shift-JIS terminal).
  void appendCharacter(std::string& out, std::string_view character);

  // Appends the visible stand-in of a control byte (0x00 to 0x1F, 0x7F): its
  // Unicode control picture, U+2400 plus the byte, U+2421 for DEL; "?" on a
  // Shift-JIS terminal, which has no such symbols.
  void appendControlPicture(std::string& out, unsigned char c) const;

  // Whether the terminal takes the control sequences for BEL, FF, VT and the
  // cursor moves; where it does not, those bytes show as control pictures.
  bool takesSequences() const { return takesSequences_; }

 private:
  void appendReplacement(std::string& out) const;
  // Converts a double-byte character; false when it has no Unicode form.
  bool convertPair(std::string& out, const char (&pair)[2]);

  TerminalCharset charset_;
  bool takesSequences_ = true;
  // The host's converter: on POSIX the iconv_t from CP932 to UTF-8 (null
  // when the host has none); unused on Windows.
  void* host_;
};

}  // namespace tormex::platform
