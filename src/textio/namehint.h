// A hint for a file name that the DOS name rules refuse, in words for people.
#pragma once

#include <string>
#include <string_view>

namespace tormex {

// What to change in a name (CP932) that holds a ":" after no drive letter,
// or a directory or file whose name starts with a dot (other than "." and
// ".."); empty for any other name.
std::string nameHint(std::string_view name);

}  // namespace tormex
