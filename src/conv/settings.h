// The settings file TORMEX.MEM.
#pragma once

#include "conv/driver.h"
#include "conv/warnings.h"

namespace tormex {

// Reads the eleven lines of the settings file in settings.settingsDirectory
// on channel 1 and closes it. A field width that is not a number and
// lines after the eleventh that are not blank go to warnings.
void readSettings(Settings& settings, DataWarnings& warnings);

}  // namespace tormex
