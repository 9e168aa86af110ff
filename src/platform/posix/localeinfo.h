// What the environment's locale says about text, asked without changing
// the program's own locale, and where the program's message catalogues
// are. The WebAssembly host, a POSIX host without locale files and without
// a program file of its own, answers the same questions its own way
// (web/localeinfo.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tormex::platform::posix {

// The character set of the locale that LC_ALL, LC_CTYPE or LANG name, as
// nl_langinfo spells it ("UTF-8", "SHIFT_JIS", "EUC-JP"); nothing when that
// locale is not installed.
std::optional<std::string> environmentCodeset();

// The name of the locale that LC_ALL, LC_MESSAGES or LANG name for messages;
// "C" when it is not installed.
std::string environmentMessagesLocale();

// A character set name without case, "-" and "_": "Shift_JIS" is "SHIFTJIS".
std::string canonicalCharsetName(std::string_view name);

// Whether a character set is Shift-JIS in one of its spellings (CP932
// among them).
bool isShiftJisCharset(std::string_view name);

// UTF-8 text for people in the encoding of the environment's locale: as it
// is in a UTF-8 or ASCII locale (one not installed is C), else converted,
// Shift-JIS with the CP932 table; a character that the encoding lacks
// becomes "?".
std::string toLocaleEncoding(std::string_view utf8);

// Whether toLocaleEncoding keeps every character of the text.
bool localeEncodingShows(std::string_view utf8);

// The directory of the running program's file (the catalogues are found
// from there), or nothing.
std::optional<std::string> programDirectory();

}  // namespace tormex::platform::posix
