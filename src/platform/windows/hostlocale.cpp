// The Windows side of the message language: the variables that ported GNU
// programs read, else the user's interface language, and the catalogue
// found beside the program.
#include "platform/hostlocale.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/widetext.h"
#include "platform/windows/winconsole.h"

namespace tormex::platform {

namespace {

// An unset variable, an empty one and one too long for the buffer all come back as the empty
// string, so callers test only for empty.
std::string variable(const wchar_t* name) {
  wchar_t value[512];
  const DWORD n = ::GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
  // On success n leaves out the terminator; for a buffer that is too small it is the size needed,
  // terminator included. A value of 511 characters gives 511 and is kept, one of 512 gives 513 and
  // is dropped.
  if (n == 0 || n >= std::size(value)) return {};
  return windows::narrow(std::wstring_view(value, n));
}

// The user's interface language as a locale name with "_": "ja_JP".
std::string interfaceLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const LCID lcid = MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (::LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  std::string out = windows::narrow(name);
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

// The directory of the program's file, with its "\" at the end.
std::wstring programDirectory() {
  std::wstring path(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A path that does not fit is cut and n equals the buffer size, so the test also rejects a
  // truncated path.
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash + 1);
}

// An empty file gives an empty string, which differs from the nullopt of a file that cannot be
// opened or read.
std::optional<std::string> readWholeFile(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    // An error midway drops the bytes read so far, so a partial catalogue is never returned.
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      ::CloseHandle(file);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  ::CloseHandle(file);
  return bytes;
}

}  // namespace

std::vector<std::string> messageLanguages() {
  std::string locale;
  // The first variable that is not empty wins; an LC_ALL set to nothing falls through to
  // LC_MESSAGES.
  for (const wchar_t* name : {L"LC_ALL", L"LC_MESSAGES", L"LANG"}) {
    locale = variable(name);
    if (!locale.empty()) break;
  }
  if (locale.empty()) locale = interfaceLanguage();
  return languagesOf(locale, variable(L"LANGUAGE"));
}

std::optional<std::string> readMessageCatalogue(std::string_view language) {
  const std::wstring directory = programDirectory();
  if (directory.empty()) return std::nullopt;
  const std::wstring below = L"\\" + windows::widen(language) + L"\\LC_MESSAGES\\tormex.mo";
  // For a program in C:\app\bin and the language "ja", this tries
  // C:\app\bin\locale\ja\LC_MESSAGES\tormex.mo, then the same path below C:\app\share\locale.
  for (const wchar_t* locales : {L"locale", L"..\\share\\locale"}) {
    if (auto bytes = readWholeFile(directory + locales + below)) return bytes;
  }
  return std::nullopt;
}

// A console is written in UTF-16, so the text is not tested there. Otherwise one character without
// a form in the redirected code page makes the answer false, as Japanese text does under code page
// 1252.
bool standardErrorShows(std::string_view utf8) {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (windows::isConsole(windows::hostConsoleCalls(), error)) return true;
  return windows::toCodePage(windows::widen(utf8), windows::redirectedCodePage()).has_value();
}

}  // namespace tormex::platform
