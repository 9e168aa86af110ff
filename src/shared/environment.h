// Environment variables by name.
#pragma once

#include "textio/text.h"

namespace tormex {

// Upper-cases name in place, then returns the trimmed value of the first
// entry whose trimmed key equals it, or the empty text.
Text environmentValue(Text& name);

}  // namespace tormex
