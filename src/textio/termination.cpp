#include "textio/termination.h"

#include <array>
#include <cstdio>
#include <new>
#include <string>

#include "textio/channels.h"
#include "textio/console.h"

namespace tormex {

namespace {

struct MessageEntry {
  int code;
  std::string_view text;
};

constexpr std::array<MessageEntry, 21> kMessages{{
    {2, "Syntax error"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

// Source files that make calls which can fail get a number of their own for
// the report's address; the line is the other half.
struct SourceNumber {
  std::string_view file;
  unsigned number;
};

constexpr std::array<SourceNumber, 16> kSourceNumbers{{
    {"main.cpp", 0x01},
    {"driver.cpp", 0x10},
    {"settings.cpp", 0x11},
    {"converter.cpp", 0x12},
    {"writer.cpp", 0x13},
    {"locator.cpp", 0x20},
    {"lists.cpp", 0x21},
    {"environment.cpp", 0x22},
    {"termination.cpp", 0x30},
    {"console.cpp", 0x31},
    {"text.cpp", 0x32},
    {"filespec.cpp", 0x33},
    {"numbers.cpp", 0x34},
    {"channels.cpp", 0x35},
    {"pictures.cpp", 0x36},
    {"testsupport.cpp", 0x7F},
}};

std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void raiseFailure(FailureCode code, CallSite site) { throw Failure{code, site}; }

void endProgram() { throw ProgramEnd{kExitNormal}; }

void endAfterMessage() { throw ProgramEnd{kExitMessage}; }

std::string_view failureMessage(int code) {
  for (const auto& entry : kMessages) {
    if (entry.code == code) return entry.text;
  }
  return "Unprintable error";
}

std::string_view moduleNameOf(const CallSite& site) {
  const std::string_view file = site.file_name();
  if (file.find("/shared/") != std::string_view::npos ||
      file.find("\\shared\\") != std::string_view::npos) {
    return "ombrix  ";
  }
  return "tormex  ";
}

void formatAddress(const CallSite& site, char (&out)[10]) {
  const std::string_view file = baseName(site.file_name());
  unsigned number = 0;
  for (const auto& entry : kSourceNumbers) {
    if (entry.file == file) number = entry.number;
  }
  std::snprintf(out, sizeof out, "%04X:%04X", number & 0xFFFFu, site.line() & 0xFFFFu);
}

std::string failureReport(FailureCode code, const CallSite& site) {
  char address[10];
  formatAddress(site, address);
  std::string report = "\r\n";
  report += failureMessage(static_cast<int>(code));
  report += " in module ";
  report += moduleNameOf(site);
  report += " at address ";
  report += address;
  report += "\r\n";
  return report;
}

int runProgram(void (*body)()) {
  consoleStart();
  int status = kExitNormal;
  bool failed = false;
  const auto report = [&](FailureCode code, const CallSite& site) {
    consoleWriteReport(failureReport(code, site));
    failed = true;
    status = kExitFailure;
  };
  try {
    body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const Failure& failure) {
    report(failure.code, failure.site);
  } catch (const std::bad_alloc&) {
    report(FailureCode::OutOfMemory, CallSite::current());
  }
  // The end sequence never raises a second failure: the first report stands.
  closeAllChannelsQuietly();
  if (failed && consoleInputIsTerminal() && consoleOutputIsTerminal()) {
    consoleWaitForKey();
  }
  consoleFlush();
  consoleFinish();
  return status;
}

}  // namespace tormex
