// The settings file TORMEX.MEM.
#pragma once

#include "conv/driver.h"

namespace tormex {

// Reads the eleven lines of the settings file in settings.settingsDirectory
// on channel 1 and closes it.
void readSettings(Settings& settings);

}  // namespace tormex
