// Standard input and output, the terminal and the keyboard.
#pragma once

#include <string_view>

namespace tormex::platform {

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

// Writes every byte to standard output; errors (a closed pipe, a full disk)
// are dropped so that they never stop the conversion.
void writeStandardOutput(std::string_view bytes);

// SIGINT ignored while the program runs; SIGPIPE ignored.
void ignoreBreakKey();
void restoreBreakKey();

// The key wait on a terminal: a short pause, keys typed before discarded,
// one key read without echo, keys typed after discarded, settings restored.
void waitForOneKey();

}  // namespace tormex::platform
