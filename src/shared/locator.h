// Finding the directory of a file through a variable's directory list, or
// the current directory and PATH.
#pragma once

#include "textio/text.h"

namespace tormex {

// Returns only when the file was found: directory is then empty (the current
// directory) or the list item followed by "\". Otherwise it writes its
// message line and ends the program.
void locateFile(const Text& fileName, Text& variableName, Text& directory);

}  // namespace tormex
