// The three ways the program ends: the normal end, the end after one of the
// program's own one-line messages, and a failure with its English report.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace tormex {

// Where a failing call was made. Every operation that can fail takes one as
// its last argument, defaulted to its caller's location, and passes it down,
// so the report names the program code that made the call.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// Compilers whose library has no std::source_location yet (clang 14 with
// libstdc++, as the fuzz build uses): the same two facts from the older
// builtins, which also take the caller's location as default arguments.
class CallSite {
 public:
  static constexpr CallSite current(const char* file = __builtin_FILE(),
                                    std::uint_least32_t line = __builtin_LINE()) noexcept {
    return CallSite(file, line);
  }
  constexpr CallSite() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  constexpr CallSite(const char* file, std::uint_least32_t line) noexcept
      : file_(file), line_(line) {}
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};
#endif

enum class FailureCode : std::uint8_t {
  SyntaxError = 2,
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// Thrown by raiseFailure; caught once, in runProgram.
struct Failure {
  FailureCode code;
  CallSite site;
};

// Thrown by endProgram and endAfterMessage; caught once, in runProgram.
struct ProgramEnd {
  int status;
};

// Exit statuses: a normal end, an end after one of the program's own
// messages, an end after a failure report.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitMessage = 1;
inline constexpr int kExitFailure = 255;

[[noreturn]] void raiseFailure(FailureCode code, CallSite site = CallSite::current());
[[noreturn]] void endProgram();
[[noreturn]] void endAfterMessage();

// The English text of a code; "Unprintable error" for a code without one.
std::string_view failureMessage(int code);

// The eight-character module name and the "SSSS:LLLL" address that a report
// shows for a call site.
std::string_view moduleNameOf(const CallSite& site);
// The module of a source file, by its path: "ombrix  " for the shared
// routines, "tormex  " for every other file.
std::string_view moduleNameOfSource(std::string_view path);
void formatAddress(const CallSite& site, char (&out)[10]);

// The whole report line, CR LF before and after.
std::string failureReport(FailureCode code, const CallSite& site);

// Runs body with the program's start and end around it: sets up the console,
// catches the end and every failure, writes the report, closes every channel,
// waits for a key where the console asks for it, and returns the exit status.
int runProgram(void (*body)());

}  // namespace tormex
