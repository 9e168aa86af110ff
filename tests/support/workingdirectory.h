// What the tests and the fuzz targets share, without GoogleTest: a scope
// in which the process works in another directory.
#pragma once

#include <filesystem>

namespace tormex::test {

// Changes the working directory for its scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace tormex::test
