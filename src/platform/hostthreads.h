// What formatting on other threads needs of the host: how many threads can
// run at once, and a handle of their own on the data file, read-only, that
// reads at a given offset. The handle is no channel: nothing the program
// writes or tells depends on it, and the fault seam does not count its
// calls (the lookahead that uses it stops at its first error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tormex::platform {

// The processors the program may run on at once (its affinity, where the
// host tells it); 1 on a host that runs no threads.
unsigned usableProcessors();

struct SideFile {
  std::intptr_t handle = -1;
  std::uint64_t size = 0;  // when opened
};

// Opens the regular file at hostPath for reading; false for anything that
// is not a regular file (a FIFO, a device) and on any error.
bool openSideFile(const std::string& hostPath, SideFile& file);
// Reads up to size bytes from offset; got tells how many (fewer only at the
// file's end). False on an error.
bool readSideFile(const SideFile& file, std::uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& got);
void closeSideFile(SideFile& file);

}  // namespace tormex::platform
