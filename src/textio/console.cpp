#include "textio/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/hostconsole.h"
#include "platform/terminal.h"
#include "textio/controlbytes.h"
#include "textio/text.h"

namespace tormex {

namespace {

constexpr int nextTabStop(int column) { return ((column - 1) / 8 + 1) * 8 + 1; }

constexpr int kWrapColumn = kScreenWidth + 1;

// Terminal: makes room for a character of the given width. One that would
// not fit in the last column leaves a space there; past the last column the
// next line starts.
void beginCell(ConsoleScreen& screen, int width, std::string& out) {
  if (width == 2 && screen.column == kScreenWidth) {
    out += ' ';
    screen.column = kWrapColumn;
  }
  if (screen.column >= kWrapColumn) {
    out += "\r\n";
    screen.column = 1;
  }
}

// One character of one or two bytes. Redirected, its bytes are already out
// except the second byte of a pair (the lead byte waited in the state).
void showCharacter(ConsoleScreen& screen, std::string_view character, std::string& out) {
  const int width = static_cast<int>(character.size());
  if (screen.terminal == nullptr) {
    out += character;
  } else {
    beginCell(screen, width, out);
    screen.terminal->appendCharacter(out, character);
  }
  screen.column += width;
}

void showTab(ConsoleScreen& screen, std::string& out) {
  if (screen.terminal == nullptr) {
    out += '\t';
    screen.column = nextTabStop(screen.column);
    return;
  }
  do {
    showCharacter(screen, " ", out);
  } while ((screen.column - 1) % 8 != 0);
}

void showControlPicture(ConsoleScreen& screen, unsigned char c, std::string& out) {
  beginCell(screen, 1, out);
  screen.terminal->appendControlPicture(out, c);
  ++screen.column;
}

// Terminal: a control byte other than CR, LF and TAB.
void showControl(ConsoleScreen& screen, unsigned char c, std::string& out) {
  if (!screen.terminal->takesSequences()) {
    showControlPicture(screen, c, out);
    return;
  }
  switch (c) {
    case 0x07:  // BEL
      out += '\a';
      break;
    case 0x0B:  // VT: home
      out += "\x1b[H";
      screen.column = 1;
      break;
    case 0x0C:  // FF: clear the screen, home
      out += "\x1b[2J\x1b[H";
      screen.column = 1;
      break;
    case 0x1C:  // right, never past the last column
      if (screen.column < kScreenWidth) {
        out += "\x1b[C";
        ++screen.column;
      }
      break;
    case 0x1D:  // left
      if (screen.column > 1) {
        out += "\x1b[D";
        screen.column = std::min(screen.column, kWrapColumn) - 1;
      }
      break;
    case 0x1E:  // up
      out += "\x1b[A";
      break;
    case 0x1F:  // down
      out += "\x1b[B";
      break;
    default:  // shown, never sent: data cannot drive the terminal
      showControlPicture(screen, c, out);
      break;
  }
}

// The bytes that end a run of redirected output: CR, LF and TAB.
constexpr bool endsRun(unsigned char c) {
  return c <= '\r' && (c == '\r' || c == '\n' || c == '\t');
}

// The position of the first CR, LF or TAB from i on, or the size. Words of
// eight bytes at a time, four words a step, while none of their bytes is
// below 14; the last bytes in the word that ends with the last byte.
std::size_t runEnd(std::string_view bytes, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const auto below14 = [&](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    return (word - kOnes * 14) & ~word & kHighBits;
  };
  const std::size_t size = bytes.size();
  while (i + 32 <= size && (below14(i) | below14(i + 8) | below14(i + 16) | below14(i + 24)) == 0) {
    i += 32;
  }
  while (i + 8 <= size && below14(i) == 0) i += 8;
  if (i + 8 > size && size >= 8 && below14(size - 8) == 0) return size;
  while (i < size && !endsRun(static_cast<unsigned char>(bytes[i]))) ++i;
  return i;
}

// Whether the bytes hold a CR, LF or TAB. Lines of 16 bytes or more are
// first tested for a byte below 14, sixteen bytes at a time; only a line
// with one is looked at byte by byte.
bool holdsRunEnd(std::string_view bytes) {
  if (bytes.size() >= 16 && !holdsByteBelow<14>(bytes.data(), bytes.size())) return false;
  return runEnd(bytes, 0) != bytes.size();
}

// The same while the bytes are copied to out, in the same blocks.
bool copyHoldingRunEnd(std::string_view bytes, char* out) {
  if (bytes.size() < 16) {
    std::memcpy(out, bytes.data(), bytes.size());
  } else if (!holdsByteBelow<14>(bytes.data(), bytes.size(), out)) {
    return false;
  }
  return runEnd(bytes, 0) != bytes.size();
}

// Redirected: how a run of bytes without CR, LF or TAB moves the column,
// the run being copied whole. A lead byte is counted when the byte after it
// comes, so only the run's end needs a look: the lead-range bytes at its end
// pair up (each is a possible second byte), so an odd number of them leaves
// the last one waiting; any other byte ends a character. The run is not
// empty.
[[gnu::always_inline]] inline void countRun(ConsoleScreen& screen, std::string_view run) {
  std::size_t leads = 0;
  while (leads < run.size() &&
         isLeadByte(static_cast<unsigned char>(run[run.size() - 1 - leads]))) {
    ++leads;
  }
  const bool waitingBefore = screen.pendingLead >= 0;
  if (leads == run.size() && waitingBefore) ++leads;
  const bool waitingAfter = leads % 2 == 1;
  screen.column += static_cast<int>(run.size()) + (waitingBefore ? 1 : 0) - (waitingAfter ? 1 : 0);
  screen.pendingLead = waitingAfter ? static_cast<unsigned char>(run.back()) : -1;
}

// Redirected: the bytes go out as they are, CR and LF each as CR LF, and
// every byte moves the column by one, TAB to the next tab stop.
bool renderRedirected(ConsoleScreen& screen, std::string_view bytes, std::string& out) {
  bool lineEnded = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = runEnd(bytes, i);
    if (end > i) {
      const std::string_view run(bytes.data() + i, end - i);  // i < end <= size
      out += run;
      countRun(screen, run);
      i = end;
    }
    if (i == bytes.size()) break;
    // CR, LF or TAB: a lead byte waiting before it stands alone.
    if (screen.pendingLead >= 0) {
      screen.pendingLead = -1;
      ++screen.column;
    }
    if (bytes[i] == '\t') {
      out += '\t';
      screen.column = nextTabStop(screen.column);
    } else {
      out += "\r\n";
      screen.column = 1;
      lineEnded = true;
    }
    ++i;
  }
  return lineEnded;
}

}  // namespace

bool renderConsoleText(ConsoleScreen& screen, std::string_view bytes, std::string& out) {
  if (screen.terminal == nullptr) return renderRedirected(screen, bytes, out);
  // The terminal: character by character.
  bool lineEnded = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    const auto c = static_cast<unsigned char>(ch);
    if (screen.pendingLead >= 0) {
      const char lead = static_cast<char>(screen.pendingLead);
      screen.pendingLead = -1;
      if (platform::isTrailByte(c)) {
        const char pair[2] = {lead, ch};
        showCharacter(screen, std::string_view(pair, 2), out);
        continue;
      }
      showCharacter(screen, std::string_view(&lead, 1), out);
    }
    if (isLeadByte(c)) {
      screen.pendingLead = c;
    } else if (c == '\r' || c == '\n') {
      out += "\r\n";
      screen.column = 1;
      lineEnded = true;
    } else if (c == '\t') {
      showTab(screen, out);
    } else if (c < 0x20 || c == 0x7F) {
      showControl(screen, c, out);
    } else {
      showCharacter(screen, bytes.substr(i, 1), out);
    }
  }
  return lineEnded;
}

namespace {

// After a plain line's bytes were copied to out: its line end, and the
// length of both.
[[gnu::always_inline]] inline std::size_t endPlainLine(ConsoleScreen& screen,
                                                       std::string_view bytes, char* out) {
  const std::size_t n = bytes.size();
  std::memcpy(out + n, "\r\n\r\n", 4);
  countRun(screen, bytes);
  const std::size_t length = n + (screen.column > kScreenWidth ? 4 : 2);
  screen.column = 1;
  screen.pendingLead = -1;
  return length;
}

}  // namespace

std::size_t renderPlainLine(ConsoleScreen& screen, std::string_view bytes, char* out) {
  if (screen.terminal != nullptr || bytes.empty() || copyHoldingRunEnd(bytes, out)) return 0;
  return endPlainLine(screen, bytes, out);
}

std::size_t renderKnownPlainLine(ConsoleScreen& screen, std::string_view bytes, char* out) {
  if (screen.terminal != nullptr || bytes.empty()) return 0;
  std::memcpy(out, bytes.data(), bytes.size());
  return endPlainLine(screen, bytes, out);
}

void settleConsoleText(ConsoleScreen& screen, std::string& out) {
  if (screen.pendingLead < 0) return;
  const char lead = static_cast<char>(screen.pendingLead);
  screen.pendingLead = -1;
  if (screen.terminal != nullptr) {
    showCharacter(screen, std::string_view(&lead, 1), out);
  } else {
    ++screen.column;  // its byte is out already
  }
}

namespace {

// A redirected output is written in blocks of this size; a terminal at
// every line end as well. The buffer has room beyond it for a short write.
constexpr std::size_t kFlushThreshold = 1 << 16;
constexpr std::size_t kBufferSize = kFlushThreshold + 512;

// The console: one per process. Standard output is a terminal exactly when
// there is an encoder.
struct Console {
  bool inputIsTerminal = false;
  std::unique_ptr<platform::TerminalEncoder> encoder;
  ConsoleScreen screen;
  // What the renderer makes of one write, on its way to the buffer.
  std::string rendered;
  // The bytes not yet written out: buffer[0, used).
  std::size_t used = 0;
  char buffer[kBufferSize];
};

Console console;

// Appends bytes to the buffer. When they do not fit, what is buffered is
// written out first, and bytes that would not fit even then go out at once.
void bufferBytes(std::string_view bytes) {
  if (console.used + bytes.size() > kBufferSize) {
    consoleFlush();
    if (bytes.size() > kBufferSize) {
      platform::writeStandardOutput(bytes);
      return;
    }
  }
  if (bytes.empty()) return;  // an empty text may have no storage at all
  std::memcpy(console.buffer + console.used, bytes.data(), bytes.size());
  console.used += bytes.size();
}

// Console text through the renderer into the buffer; returns whether a
// line ended.
bool render(std::string_view bytes) {
  console.rendered.clear();
  const bool lineEnded = renderConsoleText(console.screen, bytes, console.rendered);
  bufferBytes(console.rendered);
  return lineEnded;
}

void settle() {
  console.rendered.clear();
  settleConsoleText(console.screen, console.rendered);
  bufferBytes(console.rendered);
}

}  // namespace

void consoleStart() {
  console.inputIsTerminal = platform::standardInputIsTerminal();
  if (platform::standardOutputIsTerminal()) {
    const bool sequences = platform::startTerminalOutput();
    console.encoder =
        std::make_unique<platform::TerminalEncoder>(platform::terminalCharset(), sequences);
  } else {
    console.encoder.reset();
  }
  console.screen = ConsoleScreen{console.encoder.get()};
  platform::ignoreBreakKeyAndWriteSignals();
}

void consoleWrite(std::string_view bytes) {
  if (console.encoder == nullptr && !bytes.empty() && !holdsRunEnd(bytes)) {
    // Redirected, bytes without CR, LF or TAB: as they are.
    bufferBytes(bytes);
    countRun(console.screen, bytes);
  } else if (render(bytes) && consoleOutputIsTerminal()) {
    consoleFlush();
    return;
  }
  if (console.used >= kFlushThreshold) consoleFlush();
}

void consoleLineEnd() {
  if (console.encoder != nullptr) {
    consoleWrite("\r");
    return;
  }
  // Redirected, what a CR does without the scan: a lead byte waiting
  // stands alone, and the line ends.
  console.screen.pendingLead = -1;
  console.screen.column = 1;
  bufferBytes("\r\n");
  if (console.used >= kFlushThreshold) consoleFlush();
}

namespace {

// A line and its line end, the line known to hold no CR, LF or TAB when
// knownPlain is set.
[[gnu::always_inline]] inline void writeLine(std::string_view bytes, bool knownPlain) {
  const std::size_t n = bytes.size();
  if (n + 4 <= kBufferSize) {
    if (console.used + n + 4 > kBufferSize) consoleFlush();
    char* const out = console.buffer + console.used;
    const std::size_t length = knownPlain ? renderKnownPlainLine(console.screen, bytes, out)
                                          : renderPlainLine(console.screen, bytes, out);
    if (length != 0) {
      console.used += length;
      if (console.used >= kFlushThreshold) consoleFlush();
      return;
    }
  }
  consoleWrite(bytes);
  if (console.screen.column > kScreenWidth) consoleLineEnd();
  consoleLineEnd();
}

}  // namespace

void consoleWriteLine(std::string_view bytes) { writeLine(bytes, false); }

void consoleWritePlainLine(std::string_view bytes) { writeLine(bytes, true); }

int consoleColumn() { return console.screen.column; }

void consoleWriteReport(std::string_view bytes) {
  settle();
  if (consoleOutputIsTerminal()) {
    // Each CR LF of the report is one new line on the screen.
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        render(bytes.substr(start, i + 1 - start));
        start = i + 2;
        ++i;
      }
    }
    render(bytes.substr(start));
  } else {
    bufferBytes(bytes);
    const std::size_t lastBreak = bytes.find_last_of("\r\n");
    if (lastBreak == std::string_view::npos) {
      console.screen.column += static_cast<int>(bytes.size());
    } else {
      console.screen.column = static_cast<int>(bytes.size() - lastBreak);
    }
  }
  consoleFlush();
}

void consoleFlush() {
  if (console.used == 0) return;
  platform::writeStandardOutput(std::string_view(console.buffer, console.used));
  console.used = 0;
}

bool consoleInputIsTerminal() { return console.inputIsTerminal; }
bool consoleOutputIsTerminal() { return console.encoder != nullptr; }

void consoleWaitForKey() {
  consoleWriteReport("\r\nHit any key to return to system");
  platform::waitForOneKey();
  consoleWriteReport("\r\n");
}

void writeUsage(std::string_view text) {
  consoleFlush();
  platform::writeStandardOutputForPeople(text);
}

void writeUsageToError(std::string_view text) {
  consoleFlush();
  platform::writeStandardError(text);
}

void explain(std::string_view line) {
  consoleFlush();
  std::string text = "tormex: ";
  text += line;
  text += '\n';
  platform::writeStandardError(text);
}

void consoleFinish() {
  settle();
  consoleFlush();
  if (console.encoder) platform::finishTerminalOutput();
  platform::restoreBreakKey();
}

}  // namespace tormex
