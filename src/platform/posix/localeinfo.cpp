#include "platform/posix/localeinfo.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>

#include "platform/codepage.h"

namespace tormex::platform::posix {

namespace {

// Sets the category from the environment, hands the locale's name to ask,
// and puts the program's own setting back: nothing else may start to
// depend on the environment's locale.
template <typename Ask>
auto askEnvironmentLocale(int category, Ask ask)
    -> decltype(ask(static_cast<const char*>(nullptr))) {
  const char* current = std::setlocale(category, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  const char* chosen = std::setlocale(category, "");
  auto answer = ask(chosen);
  std::setlocale(category, previous.c_str());
  return answer;
}

}  // namespace

std::optional<std::string> environmentCodeset() {
  return askEnvironmentLocale(LC_CTYPE, [](const char* chosen) -> std::optional<std::string> {
    if (chosen == nullptr) return std::nullopt;
    return std::string(::nl_langinfo(CODESET));
  });
}

std::string environmentMessagesLocale() {
  return askEnvironmentLocale(LC_MESSAGES, [](const char* chosen) {
    return std::string(chosen != nullptr ? chosen : "C");
  });
}

namespace {

// The iconv name of the locale's encoding; empty where UTF-8 goes out as
// it is.
struct LocaleEncoding {
  std::string iconvName;
  bool ascii = false;
};

LocaleEncoding findLocaleEncoding() {
  // A locale that is not installed is C.
  const auto codeset = environmentCodeset();
  if (!codeset) return {"", true};
  const std::string canonical = canonicalCharsetName(*codeset);
  if (canonical == "UTF8") return {};
  // The C locale's ASCII: the text stays UTF-8, as a terminal most likely
  // shows it, but a language of other characters is not chosen.
  if (canonical == "ANSIX3.41968" || canonical == "ASCII" || canonical == "USASCII") {
    return {"", true};
  }
  return {isShiftJisCharset(*codeset) ? std::string("CP932") : *codeset, false};
}

const LocaleEncoding& localeEncoding() {
  static const LocaleEncoding encoding = findLocaleEncoding();
  return encoding;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts with iconv; each character that does not convert is "?" and
// counted in lost.
std::string convert(std::string_view utf8, const std::string& to, std::size_t& lost) {
  lost = 0;
  const iconv_t cd = ::iconv_open(to.c_str(), "UTF-8");
  if (cd == kNoConverter) {
    lost = utf8.size();
    return std::string(utf8);
  }
  std::string out;
  std::string in(utf8);
  char* inPointer = in.data();
  std::size_t inLeft = in.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPointer = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = ::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      const std::size_t skip =
          std::min(utf8SequenceLength(static_cast<unsigned char>(*inPointer)), inLeft);
      inPointer += skip;
      inLeft -= skip;
      out += '?';
      ++lost;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* outPointer = buffer;
  std::size_t outLeft = sizeof buffer;
  ::iconv(cd, nullptr, nullptr, &outPointer, &outLeft);
  out.append(buffer, sizeof buffer - outLeft);
  ::iconv_close(cd);
  return out;
}

}  // namespace

std::string toLocaleEncoding(std::string_view utf8) {
  const LocaleEncoding& encoding = localeEncoding();
  if (encoding.iconvName.empty()) return std::string(utf8);
  std::size_t lost = 0;
  return convert(utf8, encoding.iconvName, lost);
}

bool localeEncodingShows(std::string_view utf8) {
  const LocaleEncoding& encoding = localeEncoding();
  if (encoding.ascii) {
    return std::all_of(utf8.begin(), utf8.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  if (encoding.iconvName.empty()) return true;
  std::size_t lost = 0;
  convert(utf8, encoding.iconvName, lost);
  return lost == 0;
}

std::optional<std::string> programDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::nullopt;
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace tormex::platform::posix
