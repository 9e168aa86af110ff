#include <sched.h>
#include <unistd.h>

#include "platform/hostthreads.h"

namespace tormex::platform {

unsigned usableProcessors() {
#if defined(CPU_COUNT)
  // The processors of the program's affinity (taskset, a container's share).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace tormex::platform
