#include "shared/environment.h"

namespace tormex {

Text environmentValue(Text& name) {
  name = upperCase(name);
  for (const Text& entry : environmentEntries()) {
    const int p = findText(entry, "=");
    if (p == 0) continue;  // an entry without "=" names nothing
    const std::string_view view(entry);
    const Text key = trimLeft(trimRight(view.substr(0, static_cast<std::size_t>(p - 1))));
    if (textEquals(key, name)) return trimLeft(trimRight(view.substr(static_cast<std::size_t>(p))));
  }
  return {};
}

}  // namespace tormex
