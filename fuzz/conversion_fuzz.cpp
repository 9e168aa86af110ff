// A whole run of the program, in this process, on files made from the
// input, in parts separated by "\n----\n": the output base name (line 4 of
// TORMEX.MEM), the settings from the field width on (lines 8 to 11), the
// template MODEL.sr and the text data file DATA.TXT. The base name gets "O"
// in front and loses every byte that could name another directory ("\",
// "/", ":") or end its line, so no run can write outside its directory or
// over its inputs. What must hold: the exit status is 0, 1 or 255; a failure
// report names one of the program's codes; the input files are never
// changed; only .sr files are added, each starting with the format's first
// line, and a normal end adds at least one; every file handle is closed;
// standard error holds whole UTF-8 lines starting "tormex: ", and any end
// but the normal one explains itself there.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

#include "conv/driver.h"
#include "fuzzsupport.h"
#include "textio/ending.h"
#include "textio/processframe.h"

namespace {

namespace fs = std::filesystem;
using namespace tormex;

constexpr std::string_view kSeparator = "\n----\n";
// The output base, on a line of its own and in no other directory.
std::string baseLine(std::string_view fuzzed) {
  std::string base = "O";
  for (const char c : fuzzed) {
    if (c != '\\' && c != '/' && c != ':' && c != '\r' && c != '\n' && c != '\x1a') base += c;
  }
  return base;
}

// Standard output and the program's standard error go to memory files, so
// that each run's bytes can be read back. libFuzzer's own messages keep the
// real standard error, on a descriptor of their own.
int capturedError = -1;

int captureStandardOutput() {
  const int fd = ::memfd_create("console", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::dup2(fd, STDOUT_FILENO) == STDOUT_FILENO);
  ::close(fd);
  capturedError = ::memfd_create("errors", 0);
  FUZZ_CHECK(capturedError >= 0);
  ::unsetenv("VELKA");
  // The checks read the English words of standard error.
  ::setenv("LC_ALL", "C", 1);
  ::unsetenv("LANGUAGE");
  ::setenv("PATH", "/nonexistent", 1);
  return STDOUT_FILENO;
}

std::string takeBytes(int fd) {
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  FUZZ_CHECK(::ftruncate(fd, 0) == 0);
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  return bytes;
}

std::string takeConsoleBytes() { return takeBytes(STDOUT_FILENO); }

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The kind of a line on standard error: "tormex: [PLACE: ]KIND: WHAT", the
// kind the first of "error", "warning" and "note" that stands as a word of
// its own before a colon; a line without one is an error's.
enum class LineKind { Error, Warning, Note };
LineKind kindOf(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (at != 0 && line[at - 1] != ' ') continue;
    const std::string_view rest = line.substr(at);
    if (rest.starts_with("error: ")) return LineKind::Error;
    if (rest.starts_with("warning: ")) return LineKind::Warning;
    if (rest.starts_with("note: ")) return LineKind::Note;
  }
  return LineKind::Error;
}

// Whole lines, each "tormex: ", UTF-8; an explanation, not only warnings and
// their notes, after any end but the normal one.
void checkErrors(const std::string& errors, int status) {
  FUZZ_CHECK(errors.empty() || errors.back() == '\n');
  FUZZ_CHECK(isUtf8(errors));
  bool explained = false;
  LineKind last = LineKind::Error;
  for (std::size_t start = 0; start < errors.size();) {
    const std::size_t end = errors.find('\n', start);
    const std::string_view line = std::string_view(errors).substr(start, end - start);
    FUZZ_CHECK(line.starts_with("tormex: "));
    const LineKind kind = kindOf(line.substr(8));
    if (kind != LineKind::Note) last = kind;
    if (last == LineKind::Error) explained = true;
    start = end + 1;
  }
  FUZZ_CHECK(explained == (status != kExitNormal));
}

std::string_view nextPart(std::string_view& rest) {
  const std::size_t at = rest.find(kSeparator);
  const std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + kSeparator.size());
  return part;
}

// A report ends the console bytes: CR LF, the message, " in module ", the
// module, " at address ", SSSS:LLLL, CR LF.
void checkReport(std::string_view console) {
  constexpr std::string_view kTail = " at address XXXX:XXXX\r\n";
  FUZZ_CHECK(console.size() >= kTail.size());
  const std::string_view tail = console.substr(console.size() - kTail.size());
  for (std::size_t i = 0; i < kTail.size(); ++i) {
    const char c = tail[i];
    FUZZ_CHECK(kTail[i] == 'X' ? std::isxdigit(static_cast<unsigned char>(c)) &&
                                     !std::islower(static_cast<unsigned char>(c))
                               : c == kTail[i]);
  }
  const std::string_view body = console.substr(0, console.size() - kTail.size());
  const std::size_t start = body.rfind("\r\n");
  FUZZ_CHECK(start != std::string_view::npos);
  const std::string_view line = body.substr(start + 2);
  const std::size_t in = line.rfind(" in module ");
  FUZZ_CHECK(in != std::string_view::npos);
  const std::string_view module = line.substr(in + 11);
  FUZZ_CHECK(module == "tormex  " || module == "ombrix  ");
  const std::string_view message = line.substr(0, in);
  bool known = false;
  for (int code = 1; code < 256; ++code) {
    if (failureMessage(code) == message) {
      known = isFailureCode(code);
    }
  }
  FUZZ_CHECK(known);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int captured = captureStandardOutput();
  (void)captured;
  if (size > 16384) return -1;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string outputBase = baseLine(nextPart(rest));
  const std::string settings = "data\r\nDATA.TXT\r\nbase\r\n" + outputBase +
                               "\r\ntemplate\r\nMODEL\r\nwidth\r\n" + std::string(nextPart(rest));
  const std::string templateBytes(nextPart(rest));
  const std::string dataBytes(rest);

  const fs::path base = tormex::fuzz::scratchDirectory();
  const fs::path run = base / "run";
  fs::remove_all(run);
  fs::create_directory(run);
  const std::map<std::string, std::string> inputs = {
      {"TORMEX.MEM", settings}, {"MODEL.sr", templateBytes}, {"DATA.TXT", dataBytes}};
  for (const auto& [name, bytes] : inputs) tormex::fuzz::writeBytes(run / name, bytes);

  const int descriptors = tormex::fuzz::openDescriptorCount();
  int status = 0;
  {
    const tormex::fuzz::WorkingDirectory inRun(run);
    const int realError = ::dup(STDERR_FILENO);
    FUZZ_CHECK(::dup2(capturedError, STDERR_FILENO) == STDERR_FILENO);
    status = runProgram(runDriver);
    FUZZ_CHECK(::dup2(realError, STDERR_FILENO) == STDERR_FILENO);
    ::close(realError);
  }
  checkErrors(takeBytes(capturedError), status);
  FUZZ_CHECK(tormex::fuzz::openDescriptorCount() == descriptors);

  const std::string console = takeConsoleBytes();
  FUZZ_CHECK(status == kExitNormal || status == kExitMessage || status == kExitFailure);
  if (status == kExitFailure) checkReport(console);

  int outputs = 0;
  for (const auto& entry : fs::directory_iterator(run)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(entry.is_regular_file());
    if (const auto input = inputs.find(name); input != inputs.end()) {
      FUZZ_CHECK(tormex::fuzz::readBytes(entry.path()) == input->second);
      continue;
    }
    FUZZ_CHECK(name.size() > 3 && name.compare(name.size() - 3, 3, ".sr") == 0);
    FUZZ_CHECK(tormex::fuzz::readBytes(entry.path()).rfind("Sorem DATA  Ver 2.0\r\n", 0) == 0);
    ++outputs;
  }
  if (status == kExitNormal) FUZZ_CHECK(outputs > 0);
  return 0;
}
