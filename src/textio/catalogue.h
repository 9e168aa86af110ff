// A message catalogue in gettext's compiled form (.mo): the translations of
// one language, by their English text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tormex {

class Catalogue {
 public:
  // Reads the bytes of a .mo file, of either byte order. Nothing when they
  // are not one, or when its text is not UTF-8.
  static std::optional<Catalogue> parse(std::string_view bytes);

  // The translation of a message; nothing when the catalogue lacks it.
  std::optional<std::string_view> find(std::string_view english) const;
  // The form for n of a message with a plural.
  std::optional<std::string_view> findPlural(std::string_view singular, unsigned long long n) const;

  // Every translation, one after the other: to see whether they can be shown.
  std::string allTranslations() const;

 private:
  // The translations by message; for a message with a plural, by its
  // singular, each form ending in a NUL.
  std::unordered_map<std::string, std::string> entries_;
  // The header's "plural=" expression; "n != 1" when it has none.
  std::string pluralRule_ = "n != 1";
};

// The value of a gettext plural expression (C syntax on the variable n:
// ?:, ||, &&, comparisons, + - * / %, !, parentheses); nothing when it
// does not parse.
std::optional<unsigned long long> evaluatePluralRule(std::string_view rule, unsigned long long n);

}  // namespace tormex
