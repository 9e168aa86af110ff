#include "platform/dosname.h"

namespace tormex::platform {

NameStatus normalizeName(std::string_view, NormalizedName&) { return NameStatus::BadFileName; }
std::optional<std::string> dosFormOf(std::string_view) { return std::nullopt; }
bool matchesDosPattern(std::string_view, std::string_view) { return false; }

}  // namespace tormex::platform
