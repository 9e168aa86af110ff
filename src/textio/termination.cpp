#include "textio/termination.h"

#include <array>
#include <cstdio>
#include <new>
#include <string>

#include "platform/hostconsole.h"
#include "textio/channels.h"
#include "textio/console.h"

namespace tormex {

namespace {

struct MessageEntry {
  int code;
  std::string_view text;
};

constexpr MessageEntry kMessages[] = {
#define TORMEX_FAILURE_MESSAGE(name, code, text) {code, text},
    TORMEX_FAILURES(TORMEX_FAILURE_MESSAGE)
#undef TORMEX_FAILURE_MESSAGE
};

const MessageEntry* messageEntryOf(int code) {
  for (const auto& entry : kMessages) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// The source files whose calls can fail: the number that a report's address
// shows for them (the line is the other half) and the module they belong to.
// Files are known by their own name, wherever the source tree stands.
struct SourceFile {
  std::string_view file;
  unsigned number;
  std::string_view module;
};

constexpr std::string_view kMainModule = "tormex  ";
constexpr std::string_view kSharedModule = "ombrix  ";

constexpr std::array<SourceFile, 15> kSourceFiles{{
    {"main.cpp", 0x01, kMainModule},
    {"driver.cpp", 0x10, kMainModule},
    {"settings.cpp", 0x11, kMainModule},
    {"converter.cpp", 0x12, kMainModule},
    {"writer.cpp", 0x13, kMainModule},
    {"locator.cpp", 0x20, kSharedModule},
    {"lists.cpp", 0x21, kSharedModule},
    {"environment.cpp", 0x22, kSharedModule},
    {"termination.cpp", 0x30, kMainModule},
    {"console.cpp", 0x31, kMainModule},
    {"text.cpp", 0x32, kMainModule},
    {"filespec.cpp", 0x33, kMainModule},
    {"numbers.cpp", 0x34, kMainModule},
    {"channels.cpp", 0x35, kMainModule},
    {"pictures.cpp", 0x36, kMainModule},
}};

std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const SourceFile* sourceFileOf(std::string_view path) {
  const std::string_view file = baseName(path);
  for (const auto& entry : kSourceFiles) {
    if (entry.file == file) return &entry;
  }
  return nullptr;
}

}  // namespace

void raiseFailure(FailureCode code, CallSite site) { throw Failure{code, site}; }

void endProgram() { throw ProgramEnd{kExitNormal}; }

void endAfterMessage() { throw ProgramEnd{kExitMessage}; }

std::string_view failureMessage(int code) {
  const MessageEntry* entry = messageEntryOf(code);
  return entry != nullptr ? entry->text : "Unprintable error";
}

bool isFailureCode(int code) { return messageEntryOf(code) != nullptr; }

std::string_view moduleNameOfSource(std::string_view path) {
  const SourceFile* source = sourceFileOf(path);
  return source != nullptr ? source->module : kMainModule;
}

std::string_view moduleNameOf(const CallSite& site) { return moduleNameOfSource(site.file_name()); }

std::string addressOfSource(std::string_view path, std::uint_least32_t line) {
  const SourceFile* source = sourceFileOf(path);
  const unsigned number = source != nullptr ? source->number : 0;
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", number & 0xFFFFu,
                static_cast<unsigned>(line & 0xFFFFu));
  return address;
}

std::string failureReport(FailureCode code, const CallSite& site) {
  std::string report = "\r\n";
  report += failureMessage(static_cast<int>(code));
  report += " in module ";
  report += moduleNameOf(site);
  report += " at address ";
  report += addressOfSource(site.file_name(), site.line());
  report += "\r\n";
  return report;
}

int runProgram(void (*body)()) {
  platform::keepStandardHandlesOpen();
  consoleStart();
  int status = kExitNormal;
  const auto report = [&](FailureCode code, const CallSite& site) {
    consoleWriteReport(failureReport(code, site));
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
  if (status == kExitFailure && consoleInputIsTerminal() && consoleOutputIsTerminal()) {
    consoleWaitForKey();
  }
  consoleFlush();
  consoleFinish();
  return status;
}

}  // namespace tormex
