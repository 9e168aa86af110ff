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

// Every failure the program reports, with its code and its English text:
// the one table that the codes and the report's messages come from.
#define TORMEX_FAILURES(X)                              \
  X(SyntaxError, 2, "Syntax error")                     \
  X(IllegalFunctionCall, 5, "Illegal function call")    \
  X(Overflow, 6, "Overflow")                            \
  X(OutOfMemory, 7, "Out of memory")                    \
  X(TypeMismatch, 13, "Type mismatch")                  \
  X(OutOfStringSpace, 14, "Out of string space")        \
  X(BadFileNameOrNumber, 52, "Bad file name or number") \
  X(FileNotFound, 53, "File not found")                 \
  X(BadFileMode, 54, "Bad file mode")                   \
  X(FileAlreadyOpen, 55, "File already open")           \
  X(DeviceIoError, 57, "Device I/O error")              \
  X(DiskFull, 61, "Disk full")                          \
  X(InputPastEndOfFile, 62, "Input past end of file")   \
  X(BadFileName, 64, "Bad file name")                   \
  X(TooManyFiles, 67, "Too many files")                 \
  X(DeviceUnavailable, 68, "Device unavailable")        \
  X(PermissionDenied, 70, "Permission denied")          \
  X(DiskNotReady, 71, "Disk not ready")                 \
  X(DiskMediaError, 72, "Disk-media error")             \
  X(PathFileAccessError, 75, "Path/File access error")  \
  X(PathNotFound, 76, "Path not found")

enum class FailureCode : std::uint8_t {
#define TORMEX_FAILURE_CODE(name, code, text) name = code,
  TORMEX_FAILURES(TORMEX_FAILURE_CODE)
#undef TORMEX_FAILURE_CODE
  // A fault of tormex itself (an exception that no failure stands for):
  // outside the table, so its report says "Unprintable error".
  ProgramFault = 0,
};

// Thrown by raiseFailure; caught once, in runProgram. Besides the code and
// the call site of the report, a failure carries what people are told on
// standard error: the code that raises it may say why, and each layer it
// passes on its way out adds what it knows and the layers below did not
// (catch, add, rethrow), so that nothing is worked out unless a failure
// comes. Every text is UTF-8, ready to be shown, except `text`.
struct Failure {
  Failure(FailureCode failureCode, CallSite callSite) : code(failureCode), site(callSite) {}

  FailureCode code;
  CallSite site;
  std::string place;    // where: "in /data/DATA.TXT, line 3", "writing /data/OUT.sr"
  std::string subject;  // what was read or written there: "output column 2, field 1"
  std::string text;     // the bytes that failed, as read (CP932); shown quoted
  bool hasText = false;
  std::string reason;  // why: "the \"%\" suffix asks for a whole number ..."
  std::string hint;    // what to do about it, where that is clear

  // Each sets its part only when no layer below has set it.
  void addPlace(std::string_view words);
  void addSubject(std::string_view words);
  void addText(std::string_view bytes);
  void addReason(std::string_view words);
  void addHint(std::string_view words);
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
// The same with the reason, a fixed text, already known.
[[noreturn]] void raiseFailure(FailureCode code, const char* reason,
                               CallSite site = CallSite::current());
[[noreturn]] void endProgram();
[[noreturn]] void endAfterMessage();

// The English text of a code; "Unprintable error" for a code without one.
std::string_view failureMessage(int code);
// Whether code is one of the table's.
bool isFailureCode(int code);

// The eight-character module name and the "SSSS:LLLL" address that a report
// shows for a call site.
std::string_view moduleNameOf(const CallSite& site);
// The module of a source file, by its path: "ombrix  " for the shared
// routines, "tormex  " for every other file.
std::string_view moduleNameOfSource(std::string_view path);
// The address of a line of a source file, by its path: the file's number and
// the line, four upper-case hexadecimal digits each (the line's low 16 bits).
std::string addressOfSource(std::string_view path, std::uint_least32_t line);

// The whole report line, CR LF before and after.
std::string failureReport(FailureCode code, const CallSite& site);

// What standard error says after the report, one or two lines without
// their "tormex: " and line end: the message, the place, the subject and
// the text; then the reason and the hint.
std::string failureExplanation(const Failure& failure);

// CP932 text for an explanation: in UTF-8, between double quotes, with
// control bytes, double quotes and bytes of no character escaped (\r, \n,
// \t, \", \xNN).
std::string quotedForPeople(std::string_view cp932);
// The same without the quotes, for names: only bytes of no character and
// control bytes escaped.
std::string forPeople(std::string_view cp932);

// Runs body with the program's start and end around it: sets up the console,
// catches the end, every failure and every other exception (a report as for
// a failure), writes the report, closes every channel, waits for a key where
// the console asks for it, and returns the exit status.
int runProgram(void (*body)());

}  // namespace tormex
