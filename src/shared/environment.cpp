#include "shared/environment.h"

#include "platform/hostenv.h"

namespace tormex {

std::vector<Text> environmentEntries() { return platform::programEnvironment(); }

// A lookup by name never fails. It passes over an entry without "=", which
// names no variable, and reads on past the 255th entry, since hosts today
// hold more: a lookup through the numbered entries (environmentEntry, 1 to
// 255) would end the program with "Illegal function call" at an entry that
// has nothing to do with the name asked for, or miss a variable the
// environment does hold.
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
