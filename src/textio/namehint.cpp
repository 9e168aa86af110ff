#include "textio/namehint.h"

#include "platform/codepage.h"
#include "textio/messages.h"

namespace tormex {

namespace {

// Whether a component of the name starts with a dot and is more than dots
// alone. The name is walked character by character, so that the second
// byte of a double-byte character is never taken for a separator.
bool hasDotName(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && platform::isLeadByte(static_cast<unsigned char>(name[i]))) {
      ++i;
      continue;
    }
    if (i < name.size() && name[i] != '\\' && name[i] != '/') continue;
    const std::string_view component = name.substr(start, i - start);
    if (component.starts_with(".") && component.find_first_not_of('.') != std::string_view::npos) {
      return true;
    }
    start = i + 1;
  }
  return false;
}

}  // namespace

std::string nameHint(std::string_view name) {
  if (name.find(':') != std::string_view::npos && !(name.size() >= 2 && name[1] == ':')) {
    return tr("a \":\" only ever follows a drive letter");
  }
  if (hasDotName(name)) {
    return tr("move or rename the file so that no name in its path starts with a dot");
  }
  return {};
}

}  // namespace tormex
