#include "shared/locator.h"

#include "shared/environment.h"
#include "shared/lists.h"
#include "textio/channels.h"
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
bool searchList(const Text& list, const Text& fileName, Text& directory) {
  Single count = 0;
  listItemCount(list, ";", count);
  const Integer items = roundToInteger(count);
  for (Integer i = 1; i <= items; ++i) {
    const Text item = listItem(list, i, ";");
    if (!findFirstFile(concatenate(concatenate(item, "\\"), fileName)).empty()) {
      directory = concatenate(item, "\\");
      return true;
    }
  }
  return false;
}

[[noreturn]] void reportNotFound(const Text& line) {
  writeText(toConsole, line, true);
  endAfterMessage();
}

}  // namespace

void locateFile(const Text& fileName, Text& variableName, Text& directory) {
  const Text list = environmentValue(variableName);
  if (!list.empty()) {
    if (searchList(list, fileName, directory)) return;
    reportNotFound(concatenate(
        concatenate(concatenate(concatenate("   ", variableName), " "), fileName), kCannotBeFound));
  }
  if (!findFirstFile(fileName).empty()) {
    directory.clear();
    return;
  }
  Text pathName = "path";
  if (searchList(environmentValue(pathName), fileName, directory)) return;
  reportNotFound(concatenate(concatenate("  ", fileName), kCannotBeFound));
}

}  // namespace tormex
