/*
 * Turns a locale name and a colon-separated list into an ordered list of languages; the list, when
 * it has an entry, replaces the locale.
 */
#include "platform/hostlocale.h"

#include <algorithm>

namespace tormex::platform {

namespace {

bool isEnglishOrPlain(std::string_view name) {
  return name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("en");
}

// "ja_JP.UTF-8@modifier" is "ja_JP".
std::string_view withoutCodesetAndModifier(std::string_view name) {
  return name.substr(0, name.find_first_of(".@"));
}

}  // namespace

std::vector<std::string> languagesOf(std::string_view locale, std::string_view languageList) {
  std::vector<std::string> languages;
  if (locale.empty() || isEnglishOrPlain(locale)) return languages;
  std::vector<std::string_view> entries;
  // A missing colon gives npos, which min cuts to the list's size, so the last entry is still
  // taken and end + 1 ends the loop.
  for (std::size_t i = 0; i <= languageList.size();) {
    const std::size_t end = std::min(languageList.find(':', i), languageList.size());
    if (end > i) entries.push_back(languageList.substr(i, end - i));
    i = end + 1;
  }
  if (entries.empty()) entries.push_back(locale);
  for (const std::string_view entry : entries) {
    if (isEnglishOrPlain(entry)) break;
    const std::string_view language = withoutCodesetAndModifier(entry);
    if (language.empty()) continue;
    languages.emplace_back(language);
    // "de_AT" adds "de_AT", then "de"; "_AT" adds only itself, as nothing stands before its "_".
    const std::size_t region = language.find('_');
    if (region != std::string_view::npos && region > 0) {
      languages.emplace_back(language.substr(0, region));
    }
  }
  return languages;
}

}  // namespace tormex::platform
