#include "conv/driver.h"

#include <algorithm>

#include "conv/converter.h"
#include "conv/settings.h"
#include "shared/locator.h"
#include "textio/channels.h"
#include "textio/filespec.h"
#include "textio/termination.h"

namespace tormex {

namespace {

// "が見つからない" (is not found).
constexpr std::string_view kIsNotFound = "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2";

constexpr std::size_t kMaxBaseNameBytes = 6;

}  // namespace

std::size_t fileNamePartStart(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (isLeadByte(c)) {
      ++i;
    } else if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
    }
  }
  return start;
}

Text deriveOutputBaseName(std::string_view name) {
  const std::size_t start = fileNamePartStart(name);
  std::string_view part = name.substr(start);
  const int dot = findText(part, ".");
  if (dot > 0) part = part.substr(0, static_cast<std::size_t>(dot - 1));
  // Keep at most six bytes, and never the first byte of a double-byte
  // character without its second: a lead byte left at the end would take
  // the "." of ".sr", or a section number's first digit, for its second byte.
  const std::size_t limit = std::min(part.size(), kMaxBaseNameBytes);
  std::size_t keep = 0;
  while (keep < limit) {
    const std::size_t width = isLeadByte(static_cast<unsigned char>(part[keep])) ? 2 : 1;
    if (keep + width > limit) break;
    keep += width;
  }
  return concatenate(name.substr(0, start), part.substr(0, keep));
}

Text deriveTemplateFileName(std::string_view name) {
  const std::size_t start = fileNamePartStart(name);
  const std::string_view part = name.substr(start);
  const int dot = findText(part, ".");
  if (dot == 0) return concatenate(name, ".sr");
  return concatenate(name.substr(0, start + static_cast<std::size_t>(dot - 1)), ".SR");
}

void requireFile(const Text& name) {
  if (!findFirstFile(name).empty()) return;
  writeText(toConsole, concatenate(name, kIsNotFound), true);
  endAfterMessage();
}

void runDriver() {
  Settings settings;
  const Text settingsFileName = "TORMEX.MEM";
  Text variableName = "VELKA";
  locateFile(settingsFileName, variableName, settings.settingsDirectory);
  readSettings(settings);
  requireFile(settings.dataFileName);
  settings.outputBaseName = deriveOutputBaseName(settings.outputBaseName);
  settings.templateFileName = deriveTemplateFileName(settings.templateFileName);
  requireFile(settings.templateFileName);
  convertProfileData(settings);
  endProgram();
}

}  // namespace tormex
