// Environment variables by name.
#pragma once

#include <vector>

#include "textio/text.h"

namespace tormex {

// Every entry of the environment in the host's order, however many there are.
std::vector<Text> environmentEntries();

// Upper-cases name in place, then returns the trimmed value of the first
// entry whose trimmed key equals it, or the empty text.
Text environmentValue(Text& name);

}  // namespace tormex
