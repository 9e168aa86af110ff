// File names as the program writes them: their full form and the look-up of a file.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosname.h"
#include "textio/failure.h"
#include "textio/text.h"

namespace tormex {

// Why the name rules refused a name, in words for people.
std::string refusalForPeople(const platform::NameRefusal& refusal);

// The full form of a file name (drive, directory and 8.3 components,
// letters upper-cased) with the components that the host layer resolves.
// "Bad file name" or "Device unavailable" otherwise.
platform::NormalizedName fullFileName(std::string_view fileSpec,
                                      CallSite site = CallSite::current());

// For an explanation of a name whose directories do not resolve: the first
// directory that is missing, is a file, has a DOS name that two host
// directories share, or cannot be read; empty when the host finds each.
std::string whyNoDirectory(const platform::NormalizedName& name);

// For an explanation of a name that matches no file: the host path that was
// looked at and why it is no file ("/data/SOKUTEI.TXT does not exist").
std::string whyNoFile(std::string_view fileSpec);

// The bare DOS name of the first ordinary file that matches, or empty.
Text findFirstFile(std::string_view fileSpec, CallSite site = CallSite::current());

namespace detail {
// The full form alone, for the tests and the fuzz target of the name rules.
Text fullFileNameText(std::string_view fileSpec, CallSite site = CallSite::current());
}  // namespace detail

}  // namespace tormex
