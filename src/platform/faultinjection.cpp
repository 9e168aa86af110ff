// The fault seam of the test build. The test chooses the fault through the
// environment:
//   TORMEX_FAULT_AT     the number of the call that fails, counted from 1
//   TORMEX_FAULT_MODE   "once", or "always" for that call and every later one
//   TORMEX_FAULT_ERROR  the errno value the failing calls report
//   TORMEX_FAULT_CALLS  a file that receives the number of calls at exit
// Without TORMEX_FAULT_AT no call fails; the calls are counted all the same.
#include "platform/faultinjection.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tormex::platform {

namespace {

long numberFrom(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : 0;
}

// The state of the seam: what to fail and how many calls were made. It
// exists in the test build only.
struct FaultPlan {
  long failAt = numberFrom("TORMEX_FAULT_AT");
  bool always = [] {
    const char* mode = std::getenv("TORMEX_FAULT_MODE");
    return mode != nullptr && std::string(mode) == "always";
  }();
  int error = static_cast<int>(numberFrom("TORMEX_FAULT_ERROR"));
  long calls = 0;

  // The count goes out at exit, past the seam.
  ~FaultPlan() {
    const char* path = std::getenv("TORMEX_FAULT_CALLS");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", calls);
      std::fclose(file);
    }
  }
};

FaultPlan& plan() {
  static FaultPlan instance;
  return instance;
}

}  // namespace

bool injectedFault(int& error) {
  FaultPlan& p = plan();
  const long call = ++p.calls;
  if (p.failAt <= 0 || call < p.failAt || (call > p.failAt && !p.always)) return false;
  error = p.error;
  return true;
}

}  // namespace tormex::platform
