#include "shared/locator.h"

#include "shared/environment.h"
#include "shared/lists.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/filespec.h"
#include "textio/numbers.h"
#include "textio/termination.h"

namespace tormex {

namespace {

// " ファイルが見つかりません" (the file cannot be found), with its leading space.
constexpr std::string_view kCannotBeFound =
    "\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1";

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
      failure.addSubject("item " + std::to_string(i) + " of " + std::to_string(items) + " of " +
                         std::string(variable) + ", " + quotedForPeople(item));
      if (item.find(':') != Text::npos && !(item.size() >= 2 && item[1] == ':')) {
        failure.addHint(std::string(variable) + " separates directories with \";\", not \":\"");
      } else if (item.find("/.") != Text::npos || item.find("\\.") != Text::npos ||
                 item.starts_with(".")) {
        failure.addHint("put TORMEX.MEM in a directory that no dot-directory holds");
      }
      throw;
    }
  }
  return false;
}

// The directories of a list as an explanation shows them, in order.
std::string directoriesOf(const Text& list) {
  Single count = 0;
  listItemCount(list, ";", count);
  const Integer items = roundToInteger(count);
  std::string shown;
  for (Integer i = 1; i <= items; ++i) {
    if (i > 1) shown += ", ";
    shown += quotedForPeople(listItem(list, i, ";"));
  }
  return shown.empty() ? "none" : shown;
}

[[noreturn]] void reportNotFound(const Text& line, const std::string& explanation) {
  writeText(toConsole, line, true);
  explain(explanation);
  endAfterMessage();
}

}  // namespace

void locateFile(const Text& fileName, Text& variableName, Text& directory) {
  const Text list = environmentValue(variableName);
  const std::string file = forPeople(fileName);
  if (!list.empty()) {
    if (searchList(list, fileName, directory, forPeople(variableName))) return;
    reportNotFound(
        concatenate(concatenate(concatenate(concatenate("   ", variableName), " "), fileName),
                    kCannotBeFound),
        file + " is in none of the directories of " + forPeople(variableName) +
            ", searched in order: " + directoriesOf(list) +
            " (the current directory and PATH are not searched when it is set)");
  }
  try {
    if (!findFirstFile(fileName).empty()) {
      directory.clear();
      return;
    }
  } catch (Failure& failure) {
    failure.addSubject(file + " in the current directory");
    throw;
  }
  Text pathName = "path";
  const Text path = environmentValue(pathName);
  if (searchList(path, fileName, directory, "PATH")) return;
  reportNotFound(concatenate(concatenate("  ", fileName), kCannotBeFound),
                 file +
                     " is neither in the current directory nor in the directories of PATH, "
                     "searched in order: " +
                     directoriesOf(path) + "; " + forPeople(variableName) +
                     " (unset) would name the directories to search instead");
}

}  // namespace tormex
