// The fault seam of the test build. The test chooses the fault through the
// environment:
//   TORMEX_FAULT_AT     the number of the call that fails, counted from 1
//   TORMEX_FAULT_MODE   "once", or "always" for that call and every later one
//   TORMEX_FAULT_ERROR  the errno value the failing calls report
//   TORMEX_FAULT_CALLS  a file that receives at exit the number of calls, then
//                       the name of each kind of call that was made to fail,
//                       one a line
//   TORMEX_FAULT_KIND   when set, only calls of this kind ("stat of an
//                       existing name") count toward TORMEX_FAULT_AT and fail
//   TORMEX_FAULT_PATH   when set, only calls on a host path that ends in this
//                       text count toward TORMEX_FAULT_AT and fail
// Without TORMEX_FAULT_AT no call fails; the calls are counted all the same.
#include "platform/faultinjection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tormex::platform {

namespace {

long numberFrom(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : 0;
}

std::string textFrom(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? text : "";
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
  std::string kind = textFrom("TORMEX_FAULT_KIND");
  std::string pathEnd = textFrom("TORMEX_FAULT_PATH");
  long calls = 0;
  long chosenCalls = 0;             // the calls of the chosen kind and path
  std::vector<std::string> failed;  // the kinds of call made to fail, each once

  // The count and the kinds go out at exit, past the seam.
  ~FaultPlan() {
    const char* path = std::getenv("TORMEX_FAULT_CALLS");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", calls);
      for (const std::string& call : failed) std::fprintf(file, "%s\n", call.c_str());
      std::fclose(file);
    }
  }
};

FaultPlan& plan() {
  static FaultPlan instance;
  return instance;
}

}  // namespace

bool injectedFault(int& error, const char* call, const char* path) {
  FaultPlan& p = plan();
  ++p.calls;
  if (!p.kind.empty() && p.kind != call) return false;
  if (!p.pathEnd.empty() && (path == nullptr || !std::string_view(path).ends_with(p.pathEnd))) {
    return false;
  }
  const long number = ++p.chosenCalls;
  if (p.failAt <= 0 || number < p.failAt || (number > p.failAt && !p.always)) return false;
  if (std::find(p.failed.begin(), p.failed.end(), call) == p.failed.end()) {
    p.failed.emplace_back(call);
  }
  error = p.error;
  return true;
}

}  // namespace tormex::platform
