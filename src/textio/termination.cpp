#include "textio/termination.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "platform/codepage.h"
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

// Made by the build from the program's source list, with the numbers kept
// in cmake/source-numbers.cmake.
constexpr SourceFile kSourceFiles[] = {
#include "sourcefiles.inc"
};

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

void raiseFailure(FailureCode code, const char* reason, CallSite site) {
  Failure failure{code, site};
  failure.reason = reason;
  throw failure;
}

void Failure::addPlace(std::string_view words) {
  if (place.empty()) place = words;
}

void Failure::addSubject(std::string_view words) {
  if (subject.empty()) subject = words;
}

void Failure::addText(std::string_view bytes) {
  if (hasText) return;
  text = bytes;
  hasText = true;
}

void Failure::addReason(std::string_view words) {
  if (reason.empty()) reason = words;
}

void Failure::addHint(std::string_view words) {
  if (hint.empty()) hint = words;
}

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

namespace {

void appendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
}

// Whether bytes are one whole UTF-8 character of more than one byte.
bool isOneUtf8Character(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() > 3) return false;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length != bytes.size()) return false;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

std::string convertForPeople(std::string_view cp932, bool quoted) {
  std::string out;
  for (std::size_t i = 0; i < cp932.size();) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    if (c < 0x20 || c == 0x7F) {
      appendEscaped(out, c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (quoted && c == '"') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A double-byte character, or a half-width katakana: shown in UTF-8
    // when it has a form there, else byte by byte.
    const std::size_t n = isLeadByte(c) && i + 1 < cp932.size() ? 2 : 1;
    const std::string converted = platform::programToHost(cp932.substr(i, n));
    // U+FFFD is what some hosts give for bytes without a character.
    if (isOneUtf8Character(converted) && converted != "\xEF\xBF\xBD") {
      out += converted;
    } else {
      for (std::size_t k = 0; k < n; ++k)
        appendEscaped(out, static_cast<unsigned char>(cp932[i + k]));
    }
    i += n;
  }
  return quoted ? "\"" + out + "\"" : out;
}

}  // namespace

std::string quotedForPeople(std::string_view cp932) { return convertForPeople(cp932, true); }

std::string forPeople(std::string_view cp932) { return convertForPeople(cp932, false); }

std::string failureExplanation(const Failure& failure) {
  std::string first(failureMessage(static_cast<int>(failure.code)));
  if (!failure.place.empty()) first += " " + failure.place;
  std::string what = failure.subject;
  if (failure.hasText) {
    if (!what.empty()) what += ", ";
    what += quotedForPeople(failure.text);
  }
  if (!what.empty()) first += ": " + what;
  std::string second = failure.reason;
  if (!failure.hint.empty()) second += second.empty() ? failure.hint : "; " + failure.hint;
  return second.empty() ? first : first + "\n" + second;
}

namespace {

// The failure reported for an exception that is no failure of the program's.
Failure programFault(std::string_view what, CallSite site = CallSite::current()) {
  Failure failure{FailureCode::ProgramFault, site};
  failure.reason = "a fault inside tormex: " + std::string(what);
  failure.hint = "please report it, with the settings, template and data of the run";
  return failure;
}

}  // namespace

int runProgram(void (*body)()) {
  platform::keepStandardHandlesOpen();
  consoleStart();
  int status = kExitNormal;
  // The report, then what standard error says about it: before the key
  // wait, so that a person reads it while the program waits.
  const auto report = [&](const Failure& failure) {
    consoleWriteReport(failureReport(failure.code, failure.site));
    const std::string explanation = failureExplanation(failure);
    for (std::size_t start = 0; start <= explanation.size();) {
      const std::size_t end = std::min(explanation.find('\n', start), explanation.size());
      explain(std::string_view(explanation).substr(start, end - start));
      start = end + 1;
    }
    status = kExitFailure;
  };
  try {
    body();
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const Failure& failure) {
    report(failure);
  } catch (const std::bad_alloc&) {
    Failure failure{FailureCode::OutOfMemory, CallSite::current()};
    failure.reason = "the host gave the program no more memory";
    report(failure);
  } catch (const std::exception& fault) {
    report(programFault(fault.what()));
  } catch (...) {
    report(programFault("an exception of no known kind"));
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
