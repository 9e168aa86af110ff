#include "textio/console.h"

#include <string>

#include "platform/hostconsole.h"
#include "textio/text.h"

namespace tormex {

namespace {

// The console: one per process.
struct Console {
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  int column = 1;
  bool pendingLead = false;  // the last byte written was a lead byte
  std::string buffer;
};

Console console;

constexpr std::size_t kFlushThreshold = 1 << 16;

void flushIfLarge() {
  if (console.buffer.size() >= kFlushThreshold) consoleFlush();
}

void advanceColumn(unsigned char c) {
  if (console.pendingLead) {
    console.pendingLead = false;
    console.column += 2;
    return;
  }
  if (isLeadByte(c)) {
    console.pendingLead = true;
  } else if (c == '\t') {
    console.column = ((console.column - 1) / 8 + 1) * 8 + 1;
  } else {
    ++console.column;
  }
}

}  // namespace

void consoleStart() {
  console.inputIsTerminal = platform::standardInputIsTerminal();
  console.outputIsTerminal = platform::standardOutputIsTerminal();
  platform::ignoreBreakKey();
}

void consoleWrite(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') {
      console.buffer += "\r\n";
      console.column = 1;
      console.pendingLead = false;
    } else {
      console.buffer += ch;
      advanceColumn(c);
    }
  }
  flushIfLarge();
}

void consoleLineEnd() { consoleWrite("\r"); }

int consoleColumn() { return console.column; }

void consoleWriteReport(std::string_view bytes) {
  console.buffer.append(bytes);
  console.column = 1;
  console.pendingLead = false;
  consoleFlush();
}

void consoleFlush() {
  if (console.buffer.empty()) return;
  platform::writeStandardOutput(console.buffer);
  console.buffer.clear();
}

bool consoleInputIsTerminal() { return console.inputIsTerminal; }
bool consoleOutputIsTerminal() { return console.outputIsTerminal; }

void consoleWaitForKey() {
  consoleWriteReport("\r\nHit any key to return to system");
  platform::waitForOneKey();
  consoleWriteReport("\r\n");
}

void consoleFinish() {
  consoleFlush();
  platform::restoreBreakKey();
}

}  // namespace tormex
