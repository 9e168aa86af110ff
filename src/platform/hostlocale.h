// The language the user wants messages in, the catalogue that holds them,
// and the encoding of the text written for people (standard error, the
// usage). Text for people reaches this layer as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tormex::platform {

// The languages the user asks for, best first ("ja_JP", "ja"); empty for
// the program's own English. POSIX: the locale that LC_ALL, LC_MESSAGES or
// LANG name, when it is installed and is not C or POSIX, and LANGUAGE
// before it. Windows: LC_ALL, LC_MESSAGES or LANG where one is set, else
// the user's interface language, and LANGUAGE before it in the same way.
std::vector<std::string> messageLanguages();

// The bytes of the compiled catalogue of a language: tormex.mo in
// locale/LANGUAGE/LC_MESSAGES beside the program (the build tree, the
// Windows zip, the npm package; the page's worker holds its own), else in
// ../share/locale/LANGUAGE/LC_MESSAGES (an installed prefix). Nothing when
// neither can be read.
std::optional<std::string> readMessageCatalogue(std::string_view language);

// Whether standard error shows every character of the UTF-8 text as it is:
// a language whose characters the locale's encoding lacks is not chosen.
bool standardErrorShows(std::string_view utf8);

// The languages of a locale name and of a LANGUAGE list (":" between
// entries), by the rules of gettext: nothing for C and POSIX (LANGUAGE then
// counts for nothing); each entry without its ".codeset" and "@modifier",
// and after "ll_CC" its "ll". An entry "C", "POSIX" or "en..." ends the
// list: English is the program's own text.
std::vector<std::string> languagesOf(std::string_view locale, std::string_view languageList);

}  // namespace tormex::platform
