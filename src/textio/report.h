// The report line of a failure, as the console shows it: its message, the
// module and the address of the call site.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/failure.h"

namespace tormex {

// The eight-character module name and the "SSSS:LLLL" address that a report
// shows for a call site.
std::string_view moduleNameOf(const CallSite& site);
// The module of a source file, by its path: "ombrix  " for the shared
// routines, "tormex  " for every other file.
std::string_view moduleNameOfSource(std::string_view path);
// The address of a line of a source file, by its path: the file's number and
// the line, four upper-case hexadecimal digits each (the line's low 16 bits).
std::string addressOfSource(std::string_view path, std::uint_least32_t line);

// The whole report line, CR LF before and after.
std::string failureReport(FailureCode code, const CallSite& site);

}  // namespace tormex
