// The lines that standard error shows people: errors, warnings and notes in
// the form editors read, and the explanation of a failure.
#pragma once

#include <string>
#include <string_view>

#include "textio/failure.h"

namespace tormex {

// A place as an explanation line starts with it: "DATA.TXT:3:9", "DATA.TXT:3",
// "DATA.TXT", or empty for no file.
std::string placeForPeople(const FilePlace& place);

// One line for standard error in the form editors read, without "tormex: "
// and its line end: the place, then the kind ("error", "warning", "note")
// and the words.
std::string errorLine(const FilePlace& place, std::string_view words);
std::string warningLine(const FilePlace& place, std::string_view words);
std::string noteLine(const FilePlace& place, std::string_view words);

// What standard error says after the report, lines without their "tormex: "
// and line end: the error line (the place, the message, what failed and
// the text), then a note each for the reason, the hint and every further
// place.
std::string failureExplanation(const Failure& failure);

}  // namespace tormex
