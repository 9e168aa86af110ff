#include "textio/messages.h"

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

}  // namespace

std::string tr(std::string_view english, std::initializer_list<std::string_view> args) {
  return fill(english, args);
}

std::string trn(std::string_view singular, std::string_view plural, unsigned long long n,
                std::initializer_list<std::string_view> args) {
  return fill(n == 1 ? singular : plural, args);
}

}  // namespace tormex
