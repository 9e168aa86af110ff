// The console: where every write that names no channel goes. It knows whether
// standard input and output are terminals, keeps the output column, and hands
// the bytes to the host either unchanged (redirected output, each CR and LF
// as CR LF) or rendered for the terminal's 80-column screen.
#pragma once

#include <string>
#include <string_view>

namespace tormex {

namespace platform {
class TerminalEncoder;
}

// The screen that console text goes to and the output column on it: the one
// model of the column, for a terminal and for a redirected output alike.
struct ConsoleScreen {
  // The terminal's encoder; null when standard output is redirected.
  platform::TerminalEncoder* terminal = nullptr;
  // Counted from 1. On a terminal it stands at 81 after a character in the
  // last column, and the next character starts a new line; on a redirected
  // output it goes on counting.
  int column = 1;
  // A lead byte whose second byte has not come yet (-1: none). It can be
  // the last byte of one write and wait for the first byte of the next.
  int pendingLead = -1;
};

inline constexpr int kScreenWidth = 80;

// Appends to out what shows console text on the screen and moves the
// column. Redirected: the bytes unchanged, CR and LF each as CR LF.
// Terminal: the 80-column rules, Shift-JIS in the terminal's character set,
// CR and LF as a new line, BEL, VT, FF and 0x1C to 0x1F as their ANSI forms,
// every other control byte as a visible symbol. Returns whether a line ended.
bool renderConsoleText(ConsoleScreen& screen, std::string_view bytes, std::string& out);

// A line and then a line end, as rendering the line, a CR when it leaves
// the column beyond 80, and a CR make them, where the line is plain text on
// a redirected output: not empty, no CR, LF or TAB in it. Puts the bytes
// into out, which has room for the line and 4 bytes, and returns their
// length; for any other line returns 0 and leaves the screen as it was
// (out may have been written to).
std::size_t renderPlainLine(ConsoleScreen& screen, std::string_view bytes, char* out);
// The same for a line that the caller knows holds no CR, LF or TAB: the
// bytes are copied without the look for them.
std::size_t renderKnownPlainLine(ConsoleScreen& screen, std::string_view bytes, char* out);

// Shows a lead byte that is still waiting for its second byte, as a
// character of its own: before a report, and at the end.
void settleConsoleText(ConsoleScreen& screen, std::string& out);

// Decides, once at start, whether standard input and output are terminals,
// and makes the break key ineffective.
void consoleStart();

// Console text: the bytes of a text or of a picture write. Updates the column.
void consoleWrite(std::string_view bytes);

// The console's line end (one CR, shown as a new line).
void consoleLineEnd();

// Console text and then a line end, as consoleWrite and a write of an empty
// text with a line end: a column beyond 80 gets a line end of its own
// first.
void consoleWriteLine(std::string_view bytes);
// The same for a line that the caller knows holds no CR, LF or TAB.
void consoleWritePlainLine(std::string_view bytes);

// The output column, counted from 1.
int consoleColumn();

// Bytes of the failure report and the key prompt, written out at once. A
// redirected output gets them as they are; on a terminal each CR LF is one
// new line.
void consoleWriteReport(std::string_view bytes);

// Writes out what is buffered. Errors of the console are dropped.
void consoleFlush();

bool consoleInputIsTerminal();
bool consoleOutputIsTerminal();

// The key wait after a failure report (both ends terminals): prompt, pause,
// one key, line break.
void consoleWaitForKey();

// Text for people beside the console of the DOS program: the usage on
// standard output, and lines on standard error, which the DOS program never
// used (each gets "tormex: " in front and a line end). The console's
// buffered bytes are written out first, so that on a shared terminal the
// lines come in the order they were made.
void writeUsage(std::string_view text);
void explain(std::string_view line);
// The usage on standard error, after a command line the program refuses.
void writeUsageToError(std::string_view text);

// Puts back what consoleStart changed.
void consoleFinish();

}  // namespace tormex
