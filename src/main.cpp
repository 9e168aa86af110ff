// tormex: converts a fixed-width text table into version 2.0 profile data
// files, as its settings file TORMEX.MEM directs. It takes no arguments.
#include "conv/driver.h"
#include "textio/termination.h"

int main() { return tormex::runProgram(tormex::runDriver); }
