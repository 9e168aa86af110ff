// What the tests share: temporary directories, file bytes, and runs of the
// built program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/workingdirectory.h"
#include "textio/failure.h"

namespace tormex::test {

// A fresh directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file below the directory, making its directories.
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// The lines of a text file that are not empty, without their CR LF or LF.
std::vector<std::string> readLines(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Every regular file below root, by relative path, with its bytes.
std::map<std::string, std::string> readTree(const std::filesystem::path& root);

struct RunResult {
  int exitStatus = -1;  // the exit status, or -1 when ended by a signal
  int signal = 0;       // the signal that ended it, if any
  std::string output;   // every byte written to standard output
  std::string errors;   // every byte written to standard error
};

struct RunOptions {
  std::filesystem::path workingDirectory;
  // The whole environment of the run; nothing is inherited.
  std::vector<std::string> environment;
  // Bytes given on standard input (a pipe); nothing when absent (/dev/null).
  std::optional<std::string> input;
  // A limit on the size of files the run may write (RLIMIT_FSIZE). SIGXFSZ
  // keeps its default action, as under a user's shell.
  std::optional<long> fileSizeLimit;
  // A limit on the number of open files (RLIMIT_NOFILE). Every run starts
  // with standard input, output and error alone open.
  std::optional<long> openFileLimit;
  // Start the program with standard output, or standard input, closed.
  bool closedOutput = false;
  bool closedInput = false;
  // Standard output a pipe whose write end is non-blocking, first read half
  // a second after the start: a slow reader that answers "try again".
  bool slowNonBlockingOutput = false;
  // Seconds after which the run is ended (SIGALRM), so that a hang fails.
  std::optional<unsigned> timeLimitSeconds;
  std::string program = TORMEX_BINARY;
  // The arguments after the program name.
  std::vector<std::string> arguments;
};

RunResult runProgram(const RunOptions& options);

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The standard handles of a run that the test drives itself: descriptors of
// the test's, put in place in the child; -1 starts the program with that
// handle closed.
struct StandardHandles {
  int input = -1;
  int output = -1;
  int error = -1;
};

// Starts the program in a child process with the given standard handles and
// nothing else open, in options' working directory, with its environment,
// arguments and limits, every signal at its default action. With a
// controlling terminal, the child starts a session of its own on it.
// Returns the child's process id; the caller waits for it.
pid_t startProgram(const RunOptions& options, const StandardHandles& handles,
                   int controllingTerminal = -1);
#endif

// Whether the programs run under qemu-user (a cross build). There the
// environment a program gets is qemu's reading of it (a name given twice
// comes once, and the order may differ), and the running program's file is no busy executable of
// the host's (qemu maps it), so the tests about those skip.
constexpr bool kUnderEmulator =
#ifdef TORMEX_EMULATOR
    true;
#else
    false;
#endif

// The built program and the source tree.
inline const char* tormexBinary() { return TORMEX_BINARY; }
inline std::filesystem::path sourceDir() { return TORMEX_SOURCE_DIR; }

// The lines joined, each followed by CR LF.
std::string crLfLines(const std::vector<std::string>& lines);

// The template of the four-column conversion that the end-to-end tests
// share, in the writer's own layout (H3, H12 and H24 at 0, two pair values),
// so that its 19 lines are exactly the header part of every output file:
// column 2 numeric ("#####.##"), the others whole-text fields, fields of
// eight bytes in the layout, one note line. Made from
// tests/e2e/model-header.txt, the header of the end-to-end cases' outputs.
const std::vector<std::string>& fourColumnTemplateLines();

// A minimal environment for runs: a PATH without the settings file.
std::vector<std::string> baseEnvironment();

// A run in dir with that environment and the other options as given.
RunResult runInDirectory(const TempDir& dir, RunOptions options = {});

// A failure report's address with its line masked: the line half of every
// "at address SSSS:LLLL" becomes "????", so that it does not change with
// every edit of the code, while the source file's number is compared.
std::string maskReportLine(std::string text);

// What a call raised: the failure's code (0 when the call returned, which
// is no code of the program) and the site the failure names.
struct Raised {
  int code = 0;
  CallSite site;
  bool operator==(int other) const { return code == other; }
  bool operator==(FailureCode other) const { return code == static_cast<int>(other); }
};
std::ostream& operator<<(std::ostream& out, const Raised& raised);

template <typename Call>
Raised failureOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return Raised{static_cast<int>(failure.code), failure.site};
  }
  return Raised{};
}

}  // namespace tormex::test
