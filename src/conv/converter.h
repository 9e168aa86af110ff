// The conversion of a text data file into version 2.0 profile data files.
#pragma once

#include "conv/driver.h"
#include "conv/warnings.h"

namespace tormex {

// Reads the header part of settings.templateFileName, then writes one output
// file per section of settings.dataFileName (blank lines separate sections):
// outputBaseName.sr, then outputBaseName followed by the section number.
// Every record line also goes to the console. Returns with every file closed;
// ends the program after its own message for a template it cannot use or a
// section name that does not fit. What the data holds that is read but not
// as meant goes to warnings.
void convertProfileData(const Settings& settings, DataWarnings& warnings);

}  // namespace tormex
