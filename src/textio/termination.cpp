/*
 * Carries a failure from the call that raises it to the words a person reads and the exit status.
 * Failures and the program's own end travel as exceptions up to runProgram, and the add functions
 * of Failure fill in details that are still unset. runProgram catches what body throws, writes the
 * one-line report to the console and the longer explanation line by line, then closes the channels
 * and the console in a fixed order. The message and source file tables behind the report are
 * constant, so the lookups share no changing state.
 */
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
#include "textio/messages.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

struct MessageEntry {
  int code;
  std::string_view text;
};

// The failure list is expanded with a macro that keeps the code and the text and drops the name,
// so a failure added to that list gets its message here without another edit.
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
  // Shown as the first half of the address; a file outside the table shows 0.
  unsigned number;
  std::string_view module;
};

// Module names are padded with blanks to eight characters, and the report prints them with the
// padding. This one also serves files that the table does not list.
constexpr std::string_view kMainModule = "tormex  ";
constexpr std::string_view kSharedModule = "ombrix  ";

// Made by the build from the program's source list, with the numbers kept
// in cmake/source-numbers.cmake.
constexpr SourceFile kSourceFiles[] = {
#include "sourcefiles.inc"
};

std::string_view baseName(std::string_view path) {
  // Both separators count, as the compiler may record a path with either: "src/textio/report.cpp"
  // gives "report.cpp", and a path without one is its own name.
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const SourceFile* sourceFileOf(std::string_view path) {
  const std::string_view file = baseName(path);
  for (const auto& entry : kSourceFiles) {
    // Only the base name is compared, so of two listed files with the same name the first entry
    // would answer for both.
    if (entry.file == file) return &entry;
  }
  return nullptr;
}

}  // namespace

void raiseFailure(FailureCode code, CallSite site) { throw Failure{code, site}; }

void raiseFailure(FailureCode code, std::string reason, CallSite site) {
  Failure failure{code, site};
  // A reason set here stands: addReason later changes nothing unless this one is empty.
  failure.reason = std::move(reason);
  throw failure;
}

void Failure::addPlace(FilePlace where) {
  // The first place with a path wins, so a later caller cannot replace it. A place without a path
  // counts as unset, even if it has a line.
  if (place.hostPath.empty()) place = std::move(where);
}

void Failure::addAction(std::string_view words) {
  if (action.empty()) action = words;
}

void Failure::addNote(FilePlace where, std::string_view words) {
  // Unlike the other details, notes add up; failureExplanation prints them in the order of these
  // calls.
  notes.push_back({std::move(where), std::string(words)});
}

void Failure::addSubject(std::string_view words) {
  if (subject.empty()) subject = words;
}

void Failure::addText(std::string_view bytes) {
  // A flag marks the text as set, not its being empty: an empty text is a finding of its own and
  // is shown as "".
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

// Ending by an exception runs the destructors on the way up to runProgram, which takes the status
// from it and writes no report.
void endProgram() { throw ProgramEnd{kExitNormal}; }

void endAfterMessage() { throw ProgramEnd{kExitMessage}; }

std::string_view failureMessage(int code) {
  const MessageEntry* entry = messageEntryOf(code);
  // A code outside the table still gets a text, so callers need not check isFailureCode first.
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

std::string quotedForPeople(std::string_view cp932) { return quoted(cp932); }

std::string forPeople(std::string_view cp932) { return shownForPeople(cp932); }

std::string placeForPeople(const FilePlace& place) {
  if (place.hostPath.empty()) return {};
  std::string shown = typedPathForPeople(place.hostPath);
  if (place.atEnd || place.line == 0) return shown;
  shown += ':' + std::to_string(place.line);
  if (place.column > 0) shown += ':' + std::to_string(place.column);
  return shown;
}

namespace {

std::string placed(const FilePlace& place, std::string line) {
  const std::string where = placeForPeople(place);
  // The place comes first, as in "data.txt:12: error: ...". Without a path the line stands without
  // a prefix.
  return where.empty() ? line : where + ": " + line;
}

}  // namespace

std::string errorLine(const FilePlace& place, std::string_view words) {
  return placed(place, tr("error: {1}", {words}));
}

std::string warningLine(const FilePlace& place, std::string_view words) {
  return placed(place, tr("warning: {1}", {words}));
}

std::string noteLine(const FilePlace& place, std::string_view words) {
  return placed(place, tr("note: {1}", {words}));
}

namespace {

// The name of a failure for people: the report's English text, which a
// catalogue may translate.
std::string failureNameForPeople(FailureCode code) {
  // There is no default case: a code without a case here falls through to its untranslated report
  // message.
  switch (code) {
    case FailureCode::SyntaxError:
      return tr("Syntax error");
    case FailureCode::IllegalFunctionCall:
      return tr("Illegal function call");
    case FailureCode::Overflow:
      return tr("Overflow");
    case FailureCode::OutOfMemory:
      return tr("Out of memory");
    case FailureCode::TypeMismatch:
      return tr("Type mismatch");
    case FailureCode::OutOfStringSpace:
      return tr("Out of string space");
    case FailureCode::BadFileNameOrNumber:
      return tr("Bad file name or number");
    case FailureCode::FileNotFound:
      return tr("File not found");
    case FailureCode::BadFileMode:
      return tr("Bad file mode");
    case FailureCode::FileAlreadyOpen:
      return tr("File already open");
    case FailureCode::DeviceIoError:
      return tr("Device I/O error");
    case FailureCode::DiskFull:
      return tr("Disk full");
    case FailureCode::InputPastEndOfFile:
      return tr("Input past end of file");
    case FailureCode::BadFileName:
      return tr("Bad file name");
    case FailureCode::TooManyFiles:
      return tr("Too many files");
    case FailureCode::DeviceUnavailable:
      return tr("Device unavailable");
    case FailureCode::PermissionDenied:
      return tr("Permission denied");
    case FailureCode::DiskNotReady:
      return tr("Disk not ready");
    case FailureCode::DiskMediaError:
      return tr("Disk-media error");
    case FailureCode::PathFileAccessError:
      return tr("Path/File access error");
    case FailureCode::PathNotFound:
      return tr("Path not found");
    case FailureCode::ProgramFault:
      return tr("Unprintable error");
  }
  return std::string(failureMessage(static_cast<int>(code)));
}

}  // namespace

// Builds the first line from the inside out: name, end of file, action, then what was met. A type
// mismatch with subject "field 1" and text abc gives: error: Type mismatch: field 1, "abc". The
// reason, the hint and the notes follow, each starting on a new line, which runProgram later
// splits apart.
std::string failureExplanation(const Failure& failure) {
  std::string what = failureNameForPeople(failure.code);
  if (failure.place.atEnd) {
    what = failure.place.line == 0 ? tr("{1} in the empty file", {what})
                                   : tr("{1} after line {2}, at the end of the file",
                                        {what, std::to_string(failure.place.line)});
  }
  // TRANSLATORS: the name of a failure ("Disk full") and what was being
  // done ("while writing it").
  if (!failure.action.empty()) what = tr("{1} {2}", {what, failure.action});
  std::string detail = failure.subject;
  // The text goes through quotedForPeople, so a line break in the data is escaped and cannot split
  // the explanation.
  if (failure.hasText) {
    const std::string text = quotedForPeople(failure.text);
    // TRANSLATORS: what was read ("output column 2, field 1") and its
    // text, quoted.
    detail = detail.empty() ? text : tr("{1}, {2}", {detail, text});
  }
  // TRANSLATORS: the failure, then what it met.
  if (!detail.empty()) what = tr("{1}: {2}", {what, detail});
  std::string lines = errorLine(failure.place, what);
  // The reason and the hint belong to the failure as a whole, so their note lines are given an
  // empty place.
  if (!failure.reason.empty()) lines += "\n" + noteLine({}, failure.reason);
  if (!failure.hint.empty()) lines += "\n" + noteLine({}, failure.hint);
  for (const Note& note : failure.notes) lines += "\n" + noteLine(note.place, note.words);
  return lines;
}

namespace {

// The failure reported for an exception that is no failure of the program's.
Failure programFault(std::string_view what, CallSite site = CallSite::current()) {
  // A foreign exception carries no call site, so the address in the report leads to where it was
  // handled, not to where it was thrown.
  Failure failure{FailureCode::ProgramFault, site};
  // The words of the exception are read as UTF-8 and their control characters escaped, so they
  // stay on one line.
  failure.reason = tr("a fault inside tormex: {1}", {shownForPeople(what, TextKind::Host)});
  failure.hint = tr("please report it, with the settings, template and data of the run");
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
    // The fixed report line goes to the console first, and the explanation follows through
    // explain.
    consoleWriteReport(failureReport(failure.code, failure.site));
    const std::string explanation = failureExplanation(failure);
    // One call of explain for each line. For "ab\ncd" the ends are 2 and 5; the last start, 6, is
    // past the size and stops the loop. An empty explanation would still give one empty line.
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
    // A planned end keeps the status it was thrown with and gets no report.
    status = end.status;
  } catch (const Failure& failure) {
    report(failure);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so it has to be caught before it to be reported
    // as lack of memory and not as a fault of the program.
    Failure failure{FailureCode::OutOfMemory, CallSite::current()};
    failure.reason = tr("the host gave the program no more memory");
    report(failure);
  } catch (const std::exception& fault) {
    report(programFault(fault.what()));
  } catch (...) {
    report(programFault(tr("an exception of no known kind")));
  }
  // The end sequence never raises a second failure: the first report stands.
  closeAllChannelsQuietly();
  // The wait needs a person at both ends: with input or output redirected, a failed run ends
  // without stopping for a key.
  if (status == kExitFailure && consoleInputIsTerminal() && consoleOutputIsTerminal()) {
    consoleWaitForKey();
  }
  consoleFlush();
  // Finishing comes last, since the key wait and the flush still use the console.
  consoleFinish();
  return status;
}

}  // namespace tormex
