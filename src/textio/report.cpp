#include "textio/report.h"

#include <cstdio>
#include <string>

namespace tormex {

namespace {

// The source files whose calls can fail: the number that a report's address
// shows for them (the line is the other half) and the module they belong to.
// Files are known by their own name, wherever the source tree stands.
struct SourceFile {
  std::string_view file;
  unsigned number;
  std::string_view module;
};

constexpr std::string_view kMainModule = "tormex  ";
constexpr std::string_view kSharedModule = "ombrix  ";

// Made by the build from the program's source list, with the numbers kept
// in cmake/source-numbers.cmake.
constexpr SourceFile kSourceFiles[] = {
#include "sourcefiles.inc"
};

std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const SourceFile* sourceFileOf(std::string_view path) {
  const std::string_view file = baseName(path);
  for (const auto& entry : kSourceFiles) {
    if (entry.file == file) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view moduleNameOfSource(std::string_view path) {
  const SourceFile* source = sourceFileOf(path);
  return source != nullptr ? source->module : kMainModule;
}

std::string_view moduleNameOf(const CallSite& site) { return moduleNameOfSource(site.file_name()); }

std::string addressOfSource(std::string_view path, std::uint_least32_t line) {
  const SourceFile* source = sourceFileOf(path);
  const unsigned number = source != nullptr ? source->number : 0;
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", number & 0xFFFFu,
                static_cast<unsigned>(line & 0xFFFFu));
  return address;
}

std::string failureReport(FailureCode code, const CallSite& site) {
  std::string report = "\r\n";
  report += failureMessage(static_cast<int>(code));
  report += " in module ";
  report += moduleNameOf(site);
  report += " at address ";
  report += addressOfSource(site.file_name(), site.line());
  report += "\r\n";
  return report;
}

}  // namespace tormex
