// Failures: the call site that a failing operation takes, the table of
// failure codes and their English texts, and the failure that carries them
// out of the program. Code of every layer above the host may raise one.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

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

// A place in a file, for an explanation: the file's host path and, where
// known, the line and column as an editor counts them (from 1; a lone LF
// ends a line too). atEnd: the place is after the file's last line, and
// line is the number of lines the file has.
struct FilePlace {
  std::string hostPath;  // as people would type it (see relativeToWorkingDirectory); empty: none
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool atEnd = false;
};

// A further line of an explanation, with its own place where it has one.
struct Note {
  FilePlace place;
  std::string words;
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
  FilePlace place;      // where the fault is
  std::string action;   // what was being done to the file: "opening it for writing"
  std::string subject;  // what was read or written there: "output column 2, field 1"
  std::string text;     // the bytes that failed, as read (CP932); shown quoted
  bool hasText = false;
  std::string reason;       // why: "the \"%\" suffix asks for a whole number ..."
  std::string hint;         // what to do about it, where that is clear
  std::vector<Note> notes;  // further places: where the fault was met

  // Each sets its part only when no layer below has set it.
  void addPlace(FilePlace where);
  void addAction(std::string_view words);
  void addSubject(std::string_view words);
  void addText(std::string_view bytes);
  void addReason(std::string_view words);
  void addHint(std::string_view words);
  // Always added, after those added before.
  void addNote(FilePlace where, std::string_view words);
};

[[noreturn]] void raiseFailure(FailureCode code, CallSite site = CallSite::current());
// The same with the reason, a fixed text, already known.
[[noreturn]] void raiseFailure(FailureCode code, std::string reason,
                               CallSite site = CallSite::current());

// The English text of a code; "Unprintable error" for a code without one.
std::string_view failureMessage(int code);
// Whether code is one of the table's.
bool isFailureCode(int code);

}  // namespace tormex
