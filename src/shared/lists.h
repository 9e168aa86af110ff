// Separated lists: the ","-separated lines of the settings file and the
// ";"-separated directory lists of VELKA and PATH.
#pragma once

#include <string_view>

#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

// Item number index (from 1); empty below 1 or beyond the last item.
Text listItem(std::string_view list, Integer index, std::string_view separator);

// The number of items; a separator at the very end opens no further item.
void listItemCount(std::string_view list, std::string_view separator, Single& count);

}  // namespace tormex
