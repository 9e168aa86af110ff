/*
 * Walks a separated list from its front, dropping each passed item with its separator, and relies
 * on findText giving a 1-based position, or 0 for no match.
 */
#include "shared/lists.h"

namespace tormex {

Text listItem(std::string_view list, Integer index, std::string_view separator) {
  std::string_view rest = list;
  for (Integer i = 1; i <= index; ++i) {
    const int p = findText(rest, separator);
    if (p == 0) return i == index ? Text(rest) : Text{};
    if (i == index) return Text(rest.substr(0, static_cast<std::size_t>(p - 1)));
    rest.remove_prefix(static_cast<std::size_t>(p));
  }
  return {};
}

void listItemCount(std::string_view list, std::string_view separator, Single& count) {
  std::string_view rest = list;
  int n = 0;
  // "a;b;" counts 2: nothing is left after the second ";", so the loop ends.
  while (!rest.empty()) {
    ++n;
    const int p = findText(rest, separator);
    if (p == 0) break;
    rest.remove_prefix(static_cast<std::size_t>(p));
  }
  count = static_cast<Single>(n);
}

}  // namespace tormex
