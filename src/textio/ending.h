// How program code ends the program without a failure, and the exit
// statuses of every way it ends.
#pragma once

namespace tormex {

// Exit statuses: a normal end, an end after one of the program's own
// messages, a command line with an option the program does not have, an
// end after a failure report.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitMessage = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailure = 255;

// Thrown by endProgram and endAfterMessage; caught once, in runProgram.
struct ProgramEnd {
  int status;
};

[[noreturn]] inline void endProgram() { throw ProgramEnd{kExitNormal}; }
[[noreturn]] inline void endAfterMessage() { throw ProgramEnd{kExitMessage}; }

}  // namespace tormex
