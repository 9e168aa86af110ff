// The process environment as the program sees it.
#pragma once

#include <string>
#include <vector>

namespace tormex::platform {

// Every entry in the host's order, in CP932 where it converts; PATH in DOS
// list form (";" between directories, "\" for "/", unusable ones left out).
// A host whose variable names ignore letter case gives them upper-cased.
std::vector<std::string> programEnvironment();

}  // namespace tormex::platform
