/*
 * Builds the text that people read on standard error, from single error, warning and note lines up
 * to the explanation of a whole failure. A place is turned into a prefix first, and the translated
 * kind and words follow it. A failure's sentence grows from the inside out, each step wrapping the
 * previous result in a translatable pattern, before it becomes an error line with notes below it.
 * Nothing is printed or kept here; each call returns a new string.
 */
#include "textio/explanation.h"

#include <string>

#include "textio/messages.h"
#include "textio/quoting.h"

namespace tormex {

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
  // Without a file name the line starts directly with its kind, with no stray ": " before it.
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
  // A code without a case above gets the text of failureMessage, which does not pass through tr
  // here.
  return std::string(failureMessage(static_cast<int>(code)));
}

}  // namespace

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
  // The flag decides, not the text's length, so an empty text that was read is still shown.
  if (failure.hasText) {
    const std::string text = quotedForPeople(failure.text);
    // TRANSLATORS: what was read ("output column 2, field 1") and its
    // text, quoted.
    detail = detail.empty() ? text : tr("{1}, {2}", {detail, text});
  }
  // TRANSLATORS: the failure, then what it met.
  if (!detail.empty()) what = tr("{1}: {2}", {what, detail});
  std::string lines = errorLine(failure.place, what);
  // The line break goes before each note, so the result never gains one at its end.
  if (!failure.reason.empty()) lines += "\n" + noteLine({}, failure.reason);
  if (!failure.hint.empty()) lines += "\n" + noteLine({}, failure.hint);
  for (const Note& note : failure.notes) lines += "\n" + noteLine(note.place, note.words);
  return lines;
}

}  // namespace tormex
