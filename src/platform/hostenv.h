// The process environment as the program sees it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tormex::platform {

// Every entry in the host's order, in CP932 where it converts; PATH in DOS
// list form (";" between directories, "\" for "/", unusable ones left out).
// A host whose variable names ignore letter case gives them upper-cased.
std::vector<std::string> programEnvironment();

// A directory of PATH as the program sees it (CP932, DOS separators), in
// the host's own form for people (UTF-8, the host's separators).
std::string hostFormOfPathDirectory(std::string_view dosDirectory);

}  // namespace tormex::platform
