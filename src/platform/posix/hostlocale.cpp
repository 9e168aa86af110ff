// The POSIX side of the message language: gettext's reading of the
// environment, and the catalogue found from the program's own directory.
#include "platform/hostlocale.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/localeinfo.h"

namespace tormex::platform {

namespace {

// Nothing when the file cannot be opened or a read fails, so a partly read file is never returned;
// an empty file gives an empty string.
std::optional<std::string> readWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::vector<std::string> messageLanguages() {
  const char* languageList = std::getenv("LANGUAGE");
  return languagesOf(posix::environmentMessagesLocale(),
                     languageList != nullptr ? languageList : "");
}

std::optional<std::string> readMessageCatalogue(std::string_view language) {
  const auto directory = posix::programDirectory();
  if (!directory) return std::nullopt;
  const std::string below = "/" + std::string(language) + "/LC_MESSAGES/tormex.mo";
  // For "de" and a program in /opt/t/bin, /opt/t/bin/locale/de/LC_MESSAGES/tormex.mo is tried
  // first, then /opt/t/bin/../share/locale/de/LC_MESSAGES/tormex.mo; the second also serves when
  // the first exists but cannot be read.
  for (const char* locales : {"/locale", "/../share/locale"}) {
    if (auto bytes = readWholeFile(*directory + locales + below)) return bytes;
  }
  return std::nullopt;
}

// Judges by the locale's encoding, not the stream: in an ASCII locale one byte of 0x80 or above
// gives false.
bool standardErrorShows(std::string_view utf8) { return posix::localeEncodingShows(utf8); }

}  // namespace tormex::platform
