// The console: where every write that names no channel goes. It knows whether
// standard input and output are terminals, keeps the output column, and hands
// the bytes to the host either unchanged (redirected output, each CR and LF
// as CR LF) or rendered for the terminal's screen.
#pragma once

#include <string_view>

namespace tormex {

// Decides, once at start, whether standard input and output are terminals,
// and makes the break key ineffective.
void consoleStart();

// Console text: the bytes of a text or of a picture write. Updates the column.
void consoleWrite(std::string_view bytes);

// The console's line end (one CR, shown as a new line).
void consoleLineEnd();

// The output column, counted from 1.
int consoleColumn();

// Bytes of the failure report and the key prompt: CR LF written as they are.
void consoleWriteReport(std::string_view bytes);

// Writes out what is buffered. Errors of the console are dropped.
void consoleFlush();

bool consoleInputIsTerminal();
bool consoleOutputIsTerminal();

// The key wait after a failure report (both ends terminals): prompt, pause,
// one key, line break.
void consoleWaitForKey();

// Puts back what consoleStart changed.
void consoleFinish();

}  // namespace tormex
