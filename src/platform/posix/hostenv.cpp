#include "platform/hostenv.h"

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"
#include "platform/hostfs.h"

extern char** environ;

namespace tormex::platform {

namespace {

// Whether every component of a host directory has a DOS form ("." and ".."
// aside): a host name holding "\" or ":" would otherwise be read as two
// components, or as a drive, once its "/" became "\".
bool everyComponentHasDosForm(std::string_view hostDirectory) {
  std::size_t i = 0;
  while (i < hostDirectory.size()) {
    const std::size_t end = std::min(hostDirectory.find('/', i), hostDirectory.size());
    const std::string_view component = hostDirectory.substr(i, end - i);
    if (!component.empty() && component != "." && component != ".." && !dosFormOf(component)) {
      return false;
    }
    i = end + 1;
  }
  return true;
}

// One host directory of PATH in DOS form, or nothing when the program could
// not use it: no CP932 form, a component the name rules refuse, a wildcard,
// or a name too long to hold a full 8.3 file name below it (so that a
// search for a file along the list never fails on the length limit).
std::optional<std::string> dosDirectory(std::string_view hostDirectory) {
  while (hostDirectory.size() > 1 && hostDirectory.back() == '/') hostDirectory.remove_suffix(1);
  if (hostDirectory.empty() || !everyComponentHasDosForm(hostDirectory)) return std::nullopt;
  auto converted = hostToProgram(hostDirectory);
  if (!converted) return std::nullopt;
  std::string& directory = *converted;
  for (char& c : directory) {
    // "/" never is the second byte of a double-byte character.
    if (c == '/') c = '\\';
  }
  NormalizedName name;
  if (fullFormOnHost(directory + "\\FILENAME.EXT", name) != NameStatus::Ok || name.hasWildcards) {
    return std::nullopt;
  }
  return std::move(directory);
}

std::string dosPathList(std::string_view hostList) {
  std::string list;
  std::size_t i = 0;
  while (i <= hostList.size()) {
    const std::size_t end = std::min(hostList.find(':', i), hostList.size());
    if (const auto directory = dosDirectory(hostList.substr(i, end - i))) {
      if (!list.empty()) list.push_back(';');
      list.append(*directory);
    }
    i = end + 1;
  }
  return list;
}

}  // namespace

std::vector<std::string> programEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.starts_with("PATH=")) {
      entries.push_back("PATH=" + dosPathList(text.substr(5)));
    } else {
      entries.push_back(hostToProgramKeeping(text));
    }
  }
  return entries;
}

std::string hostFormOfPathDirectory(std::string_view dosDirectory) {
  std::string directory(dosDirectory);
  for (std::size_t i = 0; i < directory.size(); ++i) {
    const auto c = static_cast<unsigned char>(directory[i]);
    if (isLeadByte(c)) {
      ++i;  // a "\" here is the second byte of a character
    } else if (c == '\\') {
      directory[i] = '/';
    }
  }
  return programToHost(directory);
}

}  // namespace tormex::platform
