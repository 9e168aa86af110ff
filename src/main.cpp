// tormex: converts a fixed-width text table into version 2.0 profile data
// files, as its settings file TORMEX.MEM directs. It takes no arguments; it
// answers --help and --version.
#include <string_view>
#include <vector>

#include "conv/driver.h"
#include "textio/processframe.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto status = tormex::answerArguments(arguments)) return *status;
  return tormex::runProgram(tormex::runDriver);
}
