// The conversion of a text data file into version 2.0 profile data files.
#pragma once

#include "conv/driver.h"

namespace tormex {

void convertProfileData(const Settings& settings);

}  // namespace tormex
