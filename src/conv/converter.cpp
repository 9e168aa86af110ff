#include "conv/converter.h"

namespace tormex {

void convertProfileData(const Settings&) {}

}  // namespace tormex
