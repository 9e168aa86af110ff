/*
 * Moves the process to a directory, after noting the current one, and returns there on destruction
 * without throwing.
 */
#include "support/workingdirectory.h"

namespace tormex::test {

namespace fs = std::filesystem;

WorkingDirectory::WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
  fs::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

}  // namespace tormex::test
