#include "platform/windows/widetext.h"

#include "platform/codepage.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tormex::platform::windows {

namespace {

int size(std::size_t n) { return static_cast<int>(n); }

// A run of text appended in a code page (CP932: without the extra
// characters); false when a character has no form there and no unknown is
// given.
bool appendInCodePage(std::wstring_view text, unsigned codePage, std::optional<char> unknown,
                      std::string& out) {
  if (text.empty()) return true;
  // A character beyond the Basic Multilingual Plane (a surrogate pair) has
  // no form in a code page of CP932's kind: it stands as one unknown
  // character.
  std::wstring characters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                      text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    characters.push_back(pair ? L'\xFFFD' : text[i]);
    if (pair) ++i;
  }
  const std::wstring_view utf16 = characters;
  // No best-fit mapping: a character without its own code must not turn
  // into a look-alike (such as a "\" or a plain letter).
  const char fill[2] = {unknown.value_or('?'), '\0'};
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, utf16.data(),
                                      size(utf16.size()), nullptr, 0, fill, &usedDefault);
  if (n <= 0 || (usedDefault && !unknown)) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, utf16.data(), size(utf16.size()),
                        out.data() + at, n, fill, nullptr);
  return true;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size(utf16.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::optional<std::string> toProgram(std::wstring_view text, std::optional<char> unknown) {
  // The characters that code page 932 lacks but the shared table gives a
  // code go in with that code; the runs between them through the code page.
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = extraCharacterCode(text[i]);
    if (!code) continue;
    if (!appendInCodePage(text.substr(start, i - start), kProgramCodePage, unknown, out)) {
      return std::nullopt;
    }
    out += *code;
    start = i + 1;
  }
  if (!appendInCodePage(text.substr(start), kProgramCodePage, unknown, out)) return std::nullopt;
  return out;
}

std::optional<std::string> toCodePage(std::wstring_view text, unsigned codePage,
                                      std::optional<char> unknown) {
  if (codePage == CP_UTF8) return narrow(text);
  if (codePage == kProgramCodePage) return toProgram(text, unknown);
  std::string out;
  if (!appendInCodePage(text, codePage, unknown, out)) return std::nullopt;
  return out;
}

std::optional<std::wstring> fromProgram(std::string_view cp932) {
  if (cp932.empty()) return std::wstring{};
  const int n = ::MultiByteToWideChar(kProgramCodePage, MB_ERR_INVALID_CHARS, cp932.data(),
                                      size(cp932.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(kProgramCodePage, MB_ERR_INVALID_CHARS, cp932.data(), size(cp932.size()),
                        out.data(), n);
  return out;
}

}  // namespace tormex::platform::windows
