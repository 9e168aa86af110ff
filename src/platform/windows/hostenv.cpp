#include "platform/hostenv.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/codepage.h"
#include "platform/windows/widetext.h"
#include "platform/windows/winhost.h"

namespace tormex::platform {

namespace {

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
  // Which letters name drives: the host knows it without asking any drive.
  const DWORD drives = ::GetLogicalDrives();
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
      converted = "PATH=" + windows::dosPathList(std::string_view(converted).substr(5), drives);
    }
    entries.push_back(std::move(converted));
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

std::string hostFormOfPathDirectory(std::string_view dosDirectory) {
  return programToHost(dosDirectory);
}

}  // namespace tormex::platform
