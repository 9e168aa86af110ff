#include "textio/messages.h"

#include "platform/hostlocale.h"
#include "textio/catalogue.h"

namespace tormex {
namespace {

// Replaces {1} to {9} in text by the arguments; any other brace stays.
std::string fill(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < args.size()) {
        out += *(args.begin() + index);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The catalogue of the first language the user asks for that has one and
// whose text standard error can show; nothing for English.
std::optional<Catalogue> loadCatalogue() {
  for (const std::string& language : platform::messageLanguages()) {
    const auto bytes = platform::readMessageCatalogue(language);
    if (!bytes) continue;
    auto catalogue = Catalogue::parse(*bytes);
    if (catalogue && platform::standardErrorShows(catalogue->allTranslations())) return catalogue;
  }
  return std::nullopt;
}

// Read once, when the first message is made: a run that explains nothing
// never looks for it.
const std::optional<Catalogue>& activeCatalogue() {
  static const std::optional<Catalogue> catalogue = loadCatalogue();
  return catalogue;
}

}  // namespace

void prepareMessages() { (void)activeCatalogue(); }

std::string tr(std::string_view english, std::initializer_list<std::string_view> args) {
  const auto& catalogue = activeCatalogue();
  if (catalogue) {
    const auto translation = catalogue->find(english);
    if (translation && !translation->empty()) return fill(*translation, args);
  }
  return fill(english, args);
}

std::string trn(std::string_view singular, std::string_view plural, unsigned long long n,
                std::initializer_list<std::string_view> args) {
  const auto& catalogue = activeCatalogue();
  if (catalogue) {
    const auto translation = catalogue->findPlural(singular, n);
    if (translation && !translation->empty()) return fill(*translation, args);
  }
  return fill(n == 1 ? singular : plural, args);
}

}  // namespace tormex
