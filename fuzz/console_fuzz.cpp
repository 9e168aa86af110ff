// The console's rendering over arbitrary bytes, written in pieces so that a
// double-byte character can be split between two writes. The first byte
// picks the screen (below 128 a terminal: even UTF-8, odd Shift-JIS; from
// 128 on a redirected output) and the length of the pieces; the rest is the
// console text.
//
// Terminal: what must hold for what reaches it: no control byte but CR LF,
// BEL and the cursor and clear sequences (ESC [ H, ESC [ 2 J, ESC [ A/B/C/D);
// on a UTF-8 terminal valid UTF-8 without C1 controls; and, followed by a
// model of the screen that reads only those bytes, no character drawn past
// column 80, and the renderer's own column the model's after every write.
//
// Redirected: every piece (every other one, or each one when the first
// byte is odd) is written as a line with its line end, once through the
// plain line's route (and a plain line also through the route for a line
// known to be plain) and once through the general one, the others as text;
// after every write both screens and what they wrote must be those of a
// model that takes the bytes one at a time.
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "platform/codepage.h"
#include "platform/terminal.h"
#include "textio/console.h"

namespace {

using namespace tormex;

constexpr int kWidth = 80;

// The screen as the terminal keeps it, from the bytes sent to it. The
// column counts from 1; it is 81 after a character in the last column,
// where the next character starts a new line.
struct ScreenModel {
  bool utf8 = true;
  int column = 1;

  void draw(int width) {
    FUZZ_CHECK(column >= 1 && column + width - 1 <= kWidth);
    column += width;
  }

  // Reads the bytes of one write. Every byte must be part of a character,
  // a CR LF, a BEL or one of the sequences.
  void read(std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
      const auto c = static_cast<unsigned char>(out[i]);
      if (c == '\r') {
        FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '\n');
        column = 1;
        i += 2;
      } else if (c == '\a') {
        ++i;
      } else if (c == 0x1B) {
        i += readSequence(out.substr(i));
      } else if (c < 0x20 || c == 0x7F) {
        FUZZ_CHECK(!"a control byte reached the terminal");
      } else if (utf8) {
        i += readUtf8(out.substr(i));
      } else {
        i += readShiftJis(out.substr(i));
      }
    }
  }

  std::size_t readSequence(std::string_view s) {
    for (const std::string_view known :
         {"\x1b[2J", "\x1b[H", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D"}) {
      if (!s.starts_with(known)) continue;
      if (known == "\x1b[H" || known == "\x1b[2J") column = 1;
      if (known == "\x1b[C") {
        FUZZ_CHECK(column < kWidth);
        ++column;
      }
      if (known == "\x1b[D") {
        FUZZ_CHECK(column > 1);
        column = std::min(column, kWidth + 1) - 1;
      }
      return known.size();
    }
    FUZZ_CHECK(!"an escape sequence the terminal must not get");
    return 1;
  }

  // One UTF-8 character: valid, shortest form, no surrogate, no C1 control.
  // ASCII, the control pictures, half-width katakana and U+FFFD take one
  // column; every other character stands for a double-byte one and takes two.
  std::size_t readUtf8(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t length = b0 < 0x80                  ? 1
                         : b0 >= 0xC2 && b0 <= 0xDF ? 2
                         : b0 >= 0xE0 && b0 <= 0xEF ? 3
                         : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                                    : 0;
    FUZZ_CHECK(length != 0 && length <= s.size());
    unsigned codePoint = length == 1 ? b0 : b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[k]);
      FUZZ_CHECK((b & 0xC0) == 0x80);
      codePoint = (codePoint << 6) | (b & 0x3F);
    }
    constexpr unsigned kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    FUZZ_CHECK(codePoint >= kShortest[length] && codePoint <= 0x10FFFF);
    FUZZ_CHECK(codePoint < 0xD800 || codePoint > 0xDFFF);
    FUZZ_CHECK(codePoint < 0x80 || codePoint > 0x9F);
    const bool narrow = codePoint < 0x80 || (codePoint >= 0x2400 && codePoint <= 0x2421) ||
                        (codePoint >= 0xFF61 && codePoint <= 0xFF9F) || codePoint == 0xFFFD;
    draw(narrow ? 1 : 2);
    return length;
  }

  // One Shift-JIS character: a lead byte and a second byte, or one byte
  // that is ASCII, half-width katakana or the "?" of a byte without a form.
  std::size_t readShiftJis(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (platform::isLeadByte(b0)) {
      FUZZ_CHECK(s.size() >= 2 && platform::isTrailByte(static_cast<unsigned char>(s[1])));
      draw(2);
      return 2;
    }
    FUZZ_CHECK(b0 < 0x80 || (b0 >= 0xA1 && b0 <= 0xDF));
    draw(1);
    return 1;
  }
};

// A redirected output byte by byte: every byte goes out as it is, CR and
// LF each as CR LF; a lead byte waits for the next byte, and the pair, or
// the lead byte alone, moves the column when the next byte comes.
struct ByteModel {
  std::string out;
  int column = 1;
  int pendingLead = -1;

  void write(std::string_view bytes) {
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      if (pendingLead >= 0) {
        pendingLead = -1;
        ++column;
        if (platform::isTrailByte(c)) {
          out += ch;
          ++column;
          continue;
        }
      }
      if (c == '\r' || c == '\n') {
        out += "\r\n";
        column = 1;
      } else if (c == '\t') {
        out += ch;
        column = ((column - 1) / 8 + 1) * 8 + 1;
      } else {
        out += ch;
        if (platform::isLeadByte(c)) {
          pendingLead = c;
        } else {
          ++column;
        }
      }
    }
  }

  // A line, and the line end of a write of an empty text with a line end.
  void writeLine(std::string_view bytes) {
    write(bytes);
    if (column > kWidth) write("\r");
    write("\r");
  }
};

// The general route of a line: the text, then one CR or two.
void renderLine(ConsoleScreen& screen, std::string_view bytes, std::string& out) {
  renderConsoleText(screen, bytes, out);
  if (screen.column > kWidth) renderConsoleText(screen, "\r", out);
  renderConsoleText(screen, "\r", out);
}

void checkRedirected(std::string_view text, std::size_t piece, bool everyPieceALine) {
  ConsoleScreen general;
  ConsoleScreen plain;
  ByteModel model;
  std::string generalOut;
  std::string plainOut;
  for (std::size_t at = 0, k = 0; at < text.size(); at += piece, ++k) {
    const std::string_view bytes = text.substr(at, piece);
    if (everyPieceALine || k % 2 == 1) {
      model.writeLine(bytes);
      renderLine(general, bytes, generalOut);
      std::string room(bytes.size() + 4, '\0');
      const ConsoleScreen before = plain;
      const std::size_t length = renderPlainLine(plain, bytes, room.data());
      const bool isPlain = !bytes.empty() && bytes.find_first_of("\r\n\t") == bytes.npos;
      FUZZ_CHECK((length != 0) == isPlain);
      if (length != 0) {
        FUZZ_CHECK(length == bytes.size() + 2 || length == bytes.size() + 4);
        // The route for a line the caller knows is plain gives the same.
        ConsoleScreen known = before;
        std::string knownRoom(bytes.size() + 4, '\0');
        FUZZ_CHECK(renderKnownPlainLine(known, bytes, knownRoom.data()) == length);
        FUZZ_CHECK(knownRoom.compare(0, length, room, 0, length) == 0);
        FUZZ_CHECK(known.column == plain.column && known.pendingLead == plain.pendingLead);
        plainOut.append(room.data(), length);
      } else {
        FUZZ_CHECK(plain.column == before.column && plain.pendingLead == before.pendingLead);
        renderLine(plain, bytes, plainOut);
      }
    } else {
      model.write(bytes);
      renderConsoleText(general, bytes, generalOut);
      renderConsoleText(plain, bytes, plainOut);
    }
    FUZZ_CHECK(generalOut == model.out && plainOut == model.out);
    FUZZ_CHECK(general.column == model.column && plain.column == model.column);
    FUZZ_CHECK(general.pendingLead == model.pendingLead && plain.pendingLead == model.pendingLead);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (size > 4096) return -1;
  if (data[0] >= 128) {
    // Pieces up to 190 bytes, so that lines pass column 80.
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    checkRedirected(text, 1 + data[0] / 2 % 64 * 3, data[0] % 2 == 1);
    return 0;
  }
  const bool utf8 = data[0] % 2 == 0;
  const std::size_t piece = 1 + data[0] / 2 % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  static platform::TerminalEncoder utf8Terminal(platform::TerminalCharset::Utf8);
  static platform::TerminalEncoder shiftJisTerminal(platform::TerminalCharset::ShiftJis);
  ConsoleScreen screen{utf8 ? &utf8Terminal : &shiftJisTerminal};
  ScreenModel model;
  model.utf8 = utf8;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::string out;
    renderConsoleText(screen, text.substr(at, piece), out);
    model.read(out);
    FUZZ_CHECK(screen.column >= 1 && screen.column <= kWidth + 1);
    FUZZ_CHECK(screen.column == model.column);
  }
  std::string out;
  settleConsoleText(screen, out);
  model.read(out);
  FUZZ_CHECK(screen.column == model.column && screen.pendingLead < 0);
  return 0;
}
