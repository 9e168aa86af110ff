// The WebAssembly side of the message language: the locale as this host
// reads it (localeinfo.cpp), and the catalogue found in the program's
// directory that the JavaScript start-up names: under Node.js the one of
// tormex.js (node.js), in the page's worker the in-memory folder that holds
// the catalogues built into the worker (worker.js).
#include "platform/hostlocale.h"

#include <emscripten.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/posix/localeinfo.h"

namespace tormex::platform {

namespace {

// clang-format off
EM_JS(int, hostProgramDirectory, (char* out, int size), {
  const directory = Module['tormexProgramDirectory'];
  if (typeof directory !== 'string' || directory.length === 0) return 0;
  stringToUTF8(directory, out, size);
  return lengthBytesUTF8(directory);
});
// clang-format on

std::optional<std::string> programDirectory() {
  std::string directory(4096, '\0');
  const int n = hostProgramDirectory(directory.data(), static_cast<int>(directory.size()));
  if (n <= 0 || static_cast<std::size_t>(n) >= directory.size()) return std::nullopt;
  directory.resize(static_cast<std::size_t>(n));
  return directory;
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

}  // namespace

std::vector<std::string> messageLanguages() {
  const char* languageList = std::getenv("LANGUAGE");
  return languagesOf(posix::environmentMessagesLocale(),
                     languageList != nullptr ? languageList : "");
}

std::optional<std::string> readMessageCatalogue(std::string_view language) {
  const auto directory = programDirectory();
  if (!directory) return std::nullopt;
  const std::string below = "/" + std::string(language) + "/LC_MESSAGES/tormex.mo";
  for (const char* locales : {"/locale", "/../share/locale"}) {
    if (auto bytes = readWholeFile(*directory + locales + below)) return bytes;
  }
  return std::nullopt;
}

bool standardErrorShows(std::string_view utf8) { return posix::localeEncodingShows(utf8); }

}  // namespace tormex::platform
