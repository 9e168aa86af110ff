// Standard input and output, the terminal and the keyboard.
#pragma once

#include <string_view>

namespace tormex::platform {

// Opens /dev/null on standard input, output and error where one is closed,
// so that no file the program opens takes their place: console text written
// to a closed standard output must never land in an output file.
void keepStandardHandlesOpen();

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

// Writes every byte to standard output, waiting for an output that is only
// slow (a non-blocking pipe answering "try again"); errors for good (a closed
// pipe, a full disk) are dropped so that they never stop the conversion.
void writeStandardOutput(std::string_view bytes);
// Text for people, given in UTF-8, on standard error and on standard output
// (the usage), in the encoding of the user's locale: POSIX, the locale's
// character set; Windows, UTF-16 on a console, else the console's output
// code page, or the ANSI code page where there is no console. Written and
// dropped like writeStandardOutput.
void writeStandardError(std::string_view utf8);
void writeStandardOutputForPeople(std::string_view utf8);

// Prepares a terminal on standard output for the console's text: true when
// it takes the control sequences for BEL, FF, VT and the cursor moves.
// finishTerminalOutput puts back what it changed.
bool startTerminalOutput();
void finishTerminalOutput();

// Ignored while the program runs: SIGINT, so the break key has no effect,
// and the two signals a write can raise: SIGPIPE, so a closed pipe behind
// standard output is only a write error, and SIGXFSZ, so a write past the
// file size limit comes back short and is "Disk full", as on a full disk.
// restoreBreakKey puts the SIGINT handling back as it was.
void ignoreBreakKeyAndWriteSignals();
void restoreBreakKey();

// The key wait on the terminal of standard input: a pause of about 0.2 s,
// keys typed before discarded, one key read without echo and without signal
// keys (Ctrl-C is a key), keys typed after discarded. The terminal's
// settings are put back afterwards, and also when SIGTERM or SIGHUP ends the
// program during the wait.
void waitForOneKey();

}  // namespace tormex::platform
