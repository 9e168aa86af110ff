#include "shared/locator.h"

#include <vector>

#include "platform/hostenv.h"
#include "platform/hostfs.h"
#include "platform/resolver.h"
#include "shared/environment.h"
#include "shared/lists.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/ending.h"
#include "textio/explanation.h"
#include "textio/filespec.h"
#include "textio/messages.h"
#include "textio/namehint.h"
#include "textio/numbers.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

std::string workingDirectoryForPeople() {
  const auto here = platform::currentDirectory();
  return here ? quoted(*here, TextKind::Host) : tr("(which the host cannot tell)");
}

// An environment entry whose name is the variable's in other letter case,
// which the program does not read: "velka", or empty.
std::string variableInOtherCase(const Text& variable) {
  for (const std::string& entry : platform::programEnvironment()) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trimLeft(trimRight(std::string_view(entry).substr(0, equals)));
    if (key != variable && textEquals(upperCase(key), variable)) return forPeople(key);
  }
  return {};
}

// The names of the environment entries that name the variable once the
// blanks around them are dropped, in the environment's order.
std::vector<std::string> entriesNamed(const Text& variable) {
  std::vector<std::string> keys;
  for (const std::string& entry : platform::programEnvironment()) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view key = std::string_view(entry).substr(0, equals);
    if (textEquals(trimLeft(trimRight(key)), variable)) keys.emplace_back(key);
  }
  return keys;
}

// " ファイルが見つかりません" (the file cannot be found), with its leading space.
constexpr std::string_view kCannotBeFound =
    "\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1";

// Whether a list item is a file rather than a directory: worth a note when
// nothing was found.
bool namesAFile(const Text& item) {
  try {
    return !findFirstFile(item).empty();
  } catch (const Failure&) {
    return false;
  }
}

// Searches the items of a ";"-separated directory list in order; true with
// directory set to the first item that holds the file, followed by "\".
// A name that fails names the variable's item.
bool searchList(const Text& list, const Text& fileName, Text& directory,
                std::string_view variable) {
  Single count = 0;
  listItemCount(list, ";", count);
  const Integer items = roundToInteger(count);
  for (Integer i = 1; i <= items; ++i) {
    const Text item = listItem(list, i, ";");
    try {
      if (!findFirstFile(concatenate(concatenate(item, "\\"), fileName)).empty()) {
        directory = concatenate(item, "\\");
        return true;
      }
    } catch (Failure& failure) {
      failure.addSubject(
          tr("item {1} of {2} of {3}, {4}", {std::to_string(i), std::to_string(items),
                                             std::string(variable), quotedForPeople(item)}));
      const std::size_t first = item.find_first_not_of(' ');
      const std::size_t colon = item.find(':');
      if (first != Text::npos && first > 0 && colon == first + 1) {
        failure.addHint(
            tr("the blanks before the drive letter are part of the name: write no "
               "blank around the \";\" between the directories of {1}",
               {std::string(variable)}));
      } else if (colon != Text::npos && colon != 1) {
        failure.addHint(
            tr("{1} separates directories with \";\", not \":\"", {std::string(variable)}));
      } else {
        failure.addHint(nameHint(item));
      }
      throw;
    }
  }
  return false;
}

// The items of a ";"-separated list, in order.
std::vector<Text> itemsOf(const Text& list) {
  Single count = 0;
  listItemCount(list, ";", count);
  const Integer items = roundToInteger(count);
  std::vector<Text> all;
  for (Integer i = 1; i <= items; ++i) all.push_back(listItem(list, i, ";"));
  return all;
}

// The items of a list that are files rather than directories.
std::vector<std::string> filesOf(const Text& list) {
  std::vector<std::string> files;
  for (const Text& item : itemsOf(list)) {
    if (namesAFile(item)) files.push_back(quotedForPeople(item));
  }
  return files;
}

// The directories of a list as an explanation shows them, in order: PATH's
// in the host's own form, VELKA's as the list holds them.
std::string directoriesOf(const Text& list, bool hostList) {
  std::string shown;
  for (const Text& item : itemsOf(list)) {
    if (!shown.empty()) shown += ", ";
    shown += hostList ? quoted(platform::hostFormOfPathDirectory(item), TextKind::Host)
                      : quotedForPeople(item);
  }
  return shown.empty() ? tr("none") : shown;
}

// Notes of what the host said, beyond that the file is not there, where the
// file was looked for: in the directories of a list, or (with no list) in
// the current directory.
void addHostErrorNotes(const Text& fileName, const std::vector<Text>& directories,
                       std::vector<std::string>& notes) {
  std::vector<Text> names;
  for (const Text& directory : directories) {
    names.push_back(concatenate(concatenate(directory, "\\"), fileName));
  }
  if (directories.empty()) names.push_back(fileName);
  for (const Text& name : names) {
    platform::NormalizedName normalized;
    if (platform::fullFormOnHost(name, normalized) != platform::NameStatus::Ok) continue;
    const platform::HostErrorMet met = platform::hostErrorOf(normalized);
    if (met.words.empty()) continue;
    notes.push_back(tr("{1} cannot be looked up: the host said: {2}",
                       {pathForPeople(met.path), shownForPeople(met.words, TextKind::Host)}));
  }
}

[[noreturn]] void reportNotFound(const Text& line, const std::string& explanation,
                                 const std::vector<std::string>& files,
                                 const std::vector<std::string>& notes = {}) {
  writeText(toConsole, line, true);
  explain(errorLine({}, explanation));
  for (const std::string& file : files) {
    explain(noteLine({}, tr("{1} is a file, not a directory", {file})));
  }
  for (const std::string& note : notes) explain(noteLine({}, note));
  endAfterMessage();
}

// A note when more than one environment entry names the variable.
std::vector<std::string> severalEntries(const Text& variable) {
  const std::vector<std::string> keys = entriesNamed(variable);
  if (keys.size() < 2) return {};
  return {
      trn("the environment has {1} entry named {2} with the blanks around it dropped; tormex "
          "reads the first, {3}",
          "the environment has {1} entries named {2} with the blanks around them dropped; "
          "tormex reads the first, {3}",
          keys.size(),
          {std::to_string(keys.size()), forPeople(variable), quotedForPeople(keys.front())})};
}

}  // namespace

void locateFile(const Text& fileName, Text& variableName, Text& directory) {
  const Text list = environmentValue(variableName);
  const std::string file = forPeople(fileName);
  if (!list.empty()) {
    if (searchList(list, fileName, directory, forPeople(variableName))) return;
    std::vector<std::string> notes = severalEntries(variableName);
    addHostErrorNotes(fileName, itemsOf(list), notes);
    reportNotFound(
        concatenate(concatenate(concatenate(concatenate("   ", variableName), " "), fileName),
                    kCannotBeFound),
        tr("{1} is in none of the directories of {2}, searched in order: {3} (the current "
           "directory and PATH are not searched when it is set)",
           {file, forPeople(variableName), directoriesOf(list, false)}),
        filesOf(list), notes);
  }
  try {
    if (!findFirstFile(fileName).empty()) {
      directory.clear();
      return;
    }
  } catch (Failure& failure) {
    failure.addSubject(tr("{1} in the current directory", {file}));
    throw;
  }
  Text pathName = "path";
  const Text path = environmentValue(pathName);
  if (searchList(path, fileName, directory, "PATH")) return;
  const std::string here = workingDirectoryForPeople();
  const std::string variable = forPeople(variableName);
  const std::string otherCase = variableInOtherCase(variableName);
  std::vector<std::string> notes;
  addHostErrorNotes(fileName, {}, notes);
  addHostErrorNotes(fileName, itemsOf(path), notes);
  reportNotFound(
      concatenate(concatenate("  ", fileName), kCannotBeFound),
      otherCase.empty()
          ? tr("{1} is neither in the current directory {2} nor in the directories of PATH, "
               "searched in order: {3}; {4} (unset) would name the directories to search "
               "instead",
               {file, here, directoriesOf(path, true), variable})
          : tr("{1} is neither in the current directory {2} nor in the directories of PATH, "
               "searched in order: {3}; {4} is set, but tormex reads only {5}, in upper case",
               {file, here, directoriesOf(path, true), otherCase, variable}),
      filesOf(path), notes);
}

}  // namespace tormex
