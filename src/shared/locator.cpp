#include "shared/locator.h"

namespace tormex {

void locateFile(const Text&, Text&, Text& directory) { directory.clear(); }

}  // namespace tormex
