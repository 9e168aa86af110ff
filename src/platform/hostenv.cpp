/*
 * Gives the program an empty environment, whatever the host's own holds.
 */
#include "platform/hostenv.h"

namespace tormex::platform {

std::vector<std::string> programEnvironment() { return {}; }

}  // namespace tormex::platform
