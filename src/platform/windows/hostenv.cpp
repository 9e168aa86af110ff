#include "platform/hostenv.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "platform/windows/widetext.h"

namespace tormex::platform {

namespace {

// Whether the program could use a directory of PATH: one that the name
// rules accept, with room for a full 8.3 file name below it.
bool usableDirectory(const std::string& directory) {
  NormalizedName name;
  return normalizeName(directory + "\\FILENAME.EXT", name) == NameStatus::Ok && !name.hasWildcards;
}

// PATH is a DOS list already; the directories the program could not use are
// left out, and so is a "\" closing one below the root.
std::string dosPathList(std::string_view hostList) {
  std::string list;
  std::size_t i = 0;
  while (i <= hostList.size()) {
    const std::size_t end = std::min(hostList.find(';', i), hostList.size());
    std::string directory(hostList.substr(i, end - i));
    while (directory.size() > 1 && directory.back() == '\\' &&
           !(directory.size() == 3 && directory[1] == ':')) {
      directory.pop_back();
    }
    if (!directory.empty() && usableDirectory(directory)) {
      if (!list.empty()) list.push_back(';');
      list.append(directory);
    }
    i = end + 1;
  }
  return list;
}

// Windows compares variable names without regard to letter case (stock
// Windows spells PATH "Path"), and DOS, whose SET upper-cased every name,
// had them in capitals: the program sees each name so.
void upperCaseName(std::string& entry) {
  const std::size_t end = std::min(entry.find('='), entry.size());
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(entry[i]);
    if (isLeadByte(c)) {
      ++i;  // a double-byte character, whose second byte may be a letter
    } else if (c >= 'a' && c <= 'z') {
      entry[i] = static_cast<char>(c - 0x20);
    }
  }
}

}  // namespace

std::vector<std::string> programEnvironment() {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text = entry;
    entry += text.size() + 1;
    // Entries such as "=C:=C:\work" are the host's own record of each
    // drive's current directory, no variables.
    if (text.starts_with(L'=')) continue;
    // A character with no CP932 form is seen as "?".
    std::string converted = windows::toProgram(text, '?').value_or(std::string{});
    upperCaseName(converted);
    if (converted.starts_with("PATH=")) {
      converted = "PATH=" + dosPathList(std::string_view(converted).substr(5));
    }
    entries.push_back(std::move(converted));
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace tormex::platform
