#include "conv/settings.h"

namespace tormex {

void readSettings(Settings&) {}

}  // namespace tormex
