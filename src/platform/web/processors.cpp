#include "platform/hostthreads.h"

namespace tormex::platform {

// The WebAssembly build has no threads: everything runs on the one thread.
unsigned usableProcessors() { return 1; }

}  // namespace tormex::platform
