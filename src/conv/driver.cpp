/*
 * Takes a run from the settings file to the conversion, and answers the command line before that.
 * runDriver owns the one Settings and the one DataWarnings, and passes both by reference through
 * convert. There the steps build on each other: the settings are read, the data file is checked,
 * the output and template names are rewritten in place, the template is checked, and only then
 * does convertProfileData start. answerArguments stands apart from this path and uses no settings;
 * its empty result means that the run may go on.
 */
#include "conv/driver.h"

#include <algorithm>

#include "conv/converter.h"
#include "conv/settings.h"
#include "shared/locator.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/ending.h"
#include "textio/explanation.h"
#include "textio/filespec.h"
#include "textio/messages.h"
#include "textio/namehint.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

// "が見つからない" (is not found).
constexpr std::string_view kIsNotFound = "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2";

// Counted in bytes, so three double-byte characters fill it. A drive or directory in front of the
// name does not count.
constexpr std::size_t kMaxBaseNameBytes = 6;

// The version line, then the copyright and the licence, as GNU tools give them.
constexpr std::string_view kVersion =
    "tormex " TORMEX_VERSION
    "\n"
    "Copyright (c) 2026 the tormex authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The --help text, in the user's language.
std::string usage() {
  return tr(
      "Usage: tormex\n"
      "\n"
      "Converts a text table of fixed-width fields into version 2.0 profile data\n"
      "files (*.sr), one per section of the table, as the settings file TORMEX.MEM\n"
      "directs. tormex takes no arguments and asks nothing: every name and value\n"
      "comes from TORMEX.MEM, and the files it reads and writes are Shift-JIS text\n"
      "with CR LF line ends.\n"
      "\n"
      "TORMEX.MEM is looked for in the directories listed in VELKA, separated by\n"
      "\";\" (not \":\"); when VELKA is unset or blank, in the current directory\n"
      "and then along PATH.\n"
      "\n"
      "Exit status:\n"
      "  0    the conversion finished\n"
      "  1    stopped after one of the program's own (Japanese) messages: a file\n"
      "       was not found, the template cannot be used, or a file name is too long\n"
      "  2    an option tormex does not have (such as --hlep): nothing was done\n"
      "  255  stopped after a failure report (an English line on standard output)\n"
      "Why a run stopped is explained on standard error.\n"
      "\n"
      "  -h, --help, /?   show this text\n"
      "  -V, --version    show the version\n"
      "\n"
      "More: man tormex; formats.md and faults.md in share/doc/tormex.\n");
}

}  // namespace

// One pass moves start behind each separator it meets, so the last one decides. "C:\DATA\IN.TXT"
// begins with start 2 for the drive, moves to 3 and then to 8, where "IN.TXT" begins. A name that
// ends in a separator gives its own size, and so an empty file-name part.
std::size_t fileNamePartStart(std::string_view name) {
  // A drive is a ":" as the second byte; a ":" anywhere else is a byte of
  // the name.
  std::size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  for (std::size_t i = start; i < name.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up are negative; the cast gives isLeadByte the
    // value from 0 to 255.
    const auto c = static_cast<unsigned char>(name[i]);
    if (isLeadByte(c)) {
      // Steps over the second byte, which in Shift-JIS can be 0x5C, the code of "\". If the lead
      // byte is the last byte, this simply ends the loop.
      ++i;
    } else if (c == '\\' || c == '/') {
      start = i + 1;
    }
  }
  return start;
}

Text deriveOutputBaseName(std::string_view name) {
  const std::size_t start = fileNamePartStart(name);
  std::string_view part = name.substr(start);
  // The position counts from 1, and 0 means no ".". A plain search is enough here, because a
  // Shift-JIS second byte is 0x40 or above and so cannot be "." (0x2E).
  const int dot = findText(part, ".");
  if (dot > 0) part = part.substr(0, static_cast<std::size_t>(dot - 1));
  // Keep at most six bytes, and never the first byte of a double-byte
  // character without its second: a lead byte left at the end would take
  // the "." of ".sr", or a section number's first digit, for its second byte.
  const std::size_t limit = std::min(part.size(), kMaxBaseNameBytes);
  std::size_t keep = 0;
  while (keep < limit) {
    const std::size_t width = isLeadByte(static_cast<unsigned char>(part[keep])) ? 2 : 1;
    // With five single bytes followed by a double-byte character, keep is 5 and 5 + 2 exceeds 6,
    // so the result has five bytes.
    if (keep + width > limit) break;
    keep += width;
  }
  return concatenate(name.substr(0, start), part.substr(0, keep));
}

// Searching only the file-name part leaves a "." in a directory alone: "DIR.1\MODEL" becomes
// "DIR.1\MODEL.sr". The first "." counts, so "A.B.C" becomes "A.SR". An empty name becomes ".sr".
Text deriveTemplateFileName(std::string_view name) {
  const std::size_t start = fileNamePartStart(name);
  const std::string_view part = name.substr(start);
  const int dot = findText(part, ".");
  if (dot == 0) return concatenate(name, ".sr");
  // dot counts from 1 within part, so start is added to get back to a length within name.
  return concatenate(name.substr(0, start + static_cast<std::size_t>(dot - 1)), ".SR");
}

void requireFile(const Text& name, const RequiredFile& required) {
  try {
    // A match returns at once. No match falls through to the message below, while a Failure thrown
    // by the search goes to the handler.
    if (!findFirstFile(name).empty()) return;
  } catch (Failure& failure) {
    failure.addPlace(required.place);
    failure.addSubject(required.what);
    if (required.emptyName) {
      failure.reason =
          tr("the name on this settings line is empty, so it is only the \".sr\" "
             "that a name without an extension gets");
    } else {
      failure.addHint(nameHint(name));
      for (const Note& note : required.notes) failure.addNote(note.place, note.words);
    }
    // Rethrows the same object, which was caught by reference, so the place, subject and notes
    // added here travel with it.
    throw;
  }
  writeText(toConsole, concatenate(name, kIsNotFound), true);
  explain(errorLine(required.place, tr("{1} {2} names no file: {3}",
                                       {required.what, quotedForPeople(name), whyNoFile(name)})));
  for (const Note& note : required.notes) explain(noteLine(note.place, note.words));
  endAfterMessage();
}

std::optional<int> answerArguments(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return std::nullopt;
  // This loop looks at all the arguments before unknown options are considered, so "--hlep --help"
  // still gives the help and kExitNormal. Between help and version, the one given first wins.
  for (const std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      writeUsage(usage());
      return kExitNormal;
    }
    if (argument == "--version" || argument == "-V") {
      writeUsage(kVersion);
      return kExitNormal;
    }
  }
  // A long option the program does not have is a mistake to point out
  // before anything is touched; other arguments stay ignored, as DOS batch
  // files may pass some.
  for (const std::string_view argument : arguments) {
    // A bare "--" is not longer than 2 bytes, so it counts as ignored, as does a short option such
    // as "-x".
    if (argument.starts_with("--") && argument.size() > 2) {
      explain(errorLine({}, tr("unknown option {1}", {quoted(argument, TextKind::Host)})));
      writeUsageToError(usage());
      return kExitUsage;
    }
  }
  explain(noteLine({}, tr("arguments ignored: tormex takes none and reads its settings from "
                          "TORMEX.MEM (see tormex --help)")));
  return std::nullopt;
}

namespace {

void convert(Settings& settings, DataWarnings& warnings) {
  const Text settingsFileName = "TORMEX.MEM";
  Text variableName = "VELKA";
  locateFile(settingsFileName, variableName, settings.settingsDirectory);
  readSettings(settings, warnings);
  // The place can be asked for only after readSettings, which reads the settings lines that it
  // refers to.
  RequiredFile data{tr("the text data file"), settingsItemPlace(settings, 2), {}};
  addSettingsNotes(data.notes, settings, 2);
  requireFile(settings.dataFileName, data);
  settings.outputBaseName = deriveOutputBaseName(settings.outputBaseName);
  // Kept before the next line overwrites the name: the note below quotes what the settings gave,
  // and the test for an empty name needs it too, since the derived name holds at least ".sr".
  const Text givenTemplate = settings.templateFileName;
  settings.templateFileName = deriveTemplateFileName(settings.templateFileName);
  RequiredFile model{tr("the template"), settingsItemPlace(settings, 6), {}};
  addSettingsNotes(model.notes, settings, 6);
  model.emptyName = givenTemplate.empty();
  model.notes.push_back(
      {{},
       tr("settings line 6 gives {1}: a template name gets \".sr\", or its extension "
          "becomes \".SR\"",
          {quotedForPeople(givenTemplate)})});
  // Comes after the data file's check, so when both files are missing only the data file is
  // reported. The notes must be complete by now, as requireFile may not return.
  requireFile(settings.templateFileName, model);
  convertProfileData(settings, warnings);
}

}  // namespace

void runDriver() {
  Settings settings;
  // Told when the run ends, however it ends.
  DataWarnings warnings;
  try {
    convert(settings, warnings);
  } catch (...) {
    warnings.tell();
    throw;
  }
  // The normal way out; the handler above tells the warnings only when convert throws. This call
  // and endProgram stay outside the try, so nothing they throw can reach that handler and have the
  // warnings told twice.
  warnings.tell();
  endProgram();
}

}  // namespace tormex
