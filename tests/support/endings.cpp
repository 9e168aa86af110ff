// A program that ends as its one argument says, through runProgram: so that
// a test sees every way out of the program, each with its report and status,
// also those that the program's own input cannot reach.
#include <cstring>
#include <new>

#include "textio/ending.h"
#include "textio/extended.h"
#include "textio/failure.h"
#include "textio/processframe.h"
#include "textio/wideint.h"

namespace {

const char* way = "";

void endAsAsked() {
  using namespace tormex;
  if (std::strcmp(way, "end") == 0) endProgram();
  if (std::strcmp(way, "message") == 0) endAfterMessage();
  if (std::strcmp(way, "failure") == 0) raiseFailure(FailureCode::Overflow);
  if (std::strcmp(way, "memory") == 0) throw std::bad_alloc();
  if (std::strcmp(way, "scaling") == 0) Extended::scaledByPowerOfTen(1, 309);
  if (std::strcmp(way, "capacity") == 0) BigUnsigned(1).multiplyByPowerOfTen(1000);
  if (std::strcmp(way, "unknown") == 0) throw 7;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) way = argv[1];
  return tormex::runProgram(endAsAsked);
}
