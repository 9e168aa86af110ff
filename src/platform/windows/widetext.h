// UTF-16 at the Win32 interfaces: the layer keeps host names in UTF-8 and
// converts them at each call; the program's CP932 goes through code page 932
// explicitly, never the system's ANSI or console code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tormex::platform::windows {

inline constexpr unsigned kProgramCodePage = 932;

// UTF-8 to UTF-16; a byte that is no UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// UTF-16 to CP932: nothing when a character has no CP932 form, or with "?"
// in its place when unknown is given. The extra characters of codepage.h
// take the codes the shared table gives them.
std::optional<std::string> toProgram(std::wstring_view utf16, std::optional<char> unknown = {});
// UTF-16 to a code page's bytes, in the same way (UTF-8 for CP_UTF8).
std::optional<std::string> toCodePage(std::wstring_view utf16, unsigned codePage,
                                      std::optional<char> unknown = {});
// CP932 to UTF-16; nothing when some byte does not convert.
std::optional<std::wstring> fromProgram(std::string_view cp932);

}  // namespace tormex::platform::windows
