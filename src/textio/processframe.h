// The process frame: what runs around the program's body, from the console's
// start to the exit status.
#pragma once

namespace tormex {

// Runs body with the program's start and end around it: sets up the console,
// catches the end, every failure and every other exception (a report as for
// a failure), writes the report and its explanation, runs the end sequence
// (closes every channel, waits for a key where the console asks for it) and
// returns the exit status.
int runProgram(void (*body)());

}  // namespace tormex
