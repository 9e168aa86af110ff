// The locale of the WebAssembly host. Its C library has no locale files and
// takes any name, so the locale is read from the environment as a POSIX C
// library reads it (LC_ALL, then the category's variable, then LANG), and a
// locale is there when the JavaScript engine knows its language and its
// character set is one this host writes: UTF-8, Shift-JIS (with the CP932
// table of codepage.cpp) or EUC-JP. C and POSIX always are; any other locale
// counts as C.
#include "platform/posix/localeinfo.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"

namespace tormex::platform::posix {

namespace {

// clang-format off
EM_JS(int, engineKnowsLanguage, (const char* tag), {
  try {
    return Intl.Collator.supportedLocalesOf([UTF8ToString(tag)]).length > 0 ? 1 : 0;
  } catch (e) {
    return 0;
  }
});
EM_JS(int, hostProgramDirectory, (char* out, int size), {
  const directory = Module['tormexProgramDirectory'];
  if (typeof directory !== 'string' || directory.length === 0) return 0;
  stringToUTF8(directory, out, size);
  return lengthBytesUTF8(directory);
});
// clang-format on

enum class Charset { Ascii, Utf8, ShiftJis, EucJp };

// The locale's name for a category: the first of LC_ALL, the category's
// variable and LANG that is set and not empty, else "C".
std::string localeName(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// The character set of a locale name ("ja_JP.UTF-8", "C.UTF-8"), or nothing
// when this host has no such locale. A name without a character set is
// UTF-8, as the C library takes it.
std::optional<Charset> charsetOf(const std::string& name) {
  if (name == "C" || name == "POSIX") return Charset::Ascii;
  const std::size_t dot = name.find('.');
  const std::size_t modifier = name.find('@');
  std::string language = name.substr(0, std::min(dot, modifier));
  const std::string codeset =
      dot < modifier
          ? name.substr(dot + 1, modifier == std::string::npos ? modifier : modifier - dot - 1)
          : "UTF-8";
  const std::string canonical = canonicalCharsetName(codeset);
  std::optional<Charset> charset;
  if (canonical == "UTF8") charset = Charset::Utf8;
  if (isShiftJisCharset(codeset)) charset = Charset::ShiftJis;
  if (canonical == "EUCJP") charset = Charset::EucJp;
  if (!charset) return std::nullopt;
  if (language == "C") return charset == Charset::Utf8 ? charset : std::nullopt;
  std::replace(language.begin(), language.end(), '_', '-');
  if (language.empty() || engineKnowsLanguage(language.c_str()) == 0) return std::nullopt;
  return charset;
}

// The character set of the locale for characters (C when it is not there).
Charset localeCharset() {
  static const Charset charset = charsetOf(localeName("LC_CTYPE")).value_or(Charset::Ascii);
  return charset;
}

// The EUC-JP bytes of a CP932 character: the 94 rows of the double-byte
// codes (lead bytes 0x81 to 0x9F and 0xE0 to 0xEA, two rows each; NEC's row
// 13 among them, as eucJP-ms has it) and the half-width katakana; nothing
// for the rows that CP932 adds beyond them.
std::optional<std::string> eucJpOf(std::string_view cp932) {
  const auto lead = static_cast<unsigned char>(cp932[0]);
  if (cp932.size() == 1) {
    if (lead < 0x80) return std::string(cp932);
    if (lead >= 0xA1 && lead <= 0xDF) return std::string{'\x8E', cp932[0]};
    return std::nullopt;
  }
  if (lead > 0xEA) return std::nullopt;
  const auto trail = static_cast<unsigned char>(cp932[1]);
  int row = 2 * (lead <= 0x9F ? lead - 0x81 : lead - 0xC1);
  int cell = 0;
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x9F;
  } else {
    cell = trail - (trail >= 0x80 ? 0x41 : 0x40);
  }
  return std::string{static_cast<char>(0xA1 + row), static_cast<char>(0xA1 + cell)};
}

// UTF-8 text in the locale's character set, character by character; one
// that the set lacks (or a malformed sequence) is "?" and counted in lost.
std::string encode(std::string_view utf8, Charset charset, std::size_t& lost) {
  lost = 0;
  if (charset == Charset::Utf8 || charset == Charset::Ascii) {
    if (charset == Charset::Ascii) {
      lost = static_cast<std::size_t>(std::count_if(
          utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    }
    return std::string(utf8);
  }
  std::string out;
  while (!utf8.empty()) {
    const std::size_t n =
        std::min(utf8SequenceLength(static_cast<unsigned char>(utf8[0])), utf8.size());
    std::optional<std::string> bytes = hostToProgram(utf8.substr(0, n));
    if (bytes && charset == Charset::EucJp) bytes = eucJpOf(*bytes);
    if (bytes) {
      out += *bytes;
    } else {
      out += '?';
      ++lost;
    }
    utf8.remove_prefix(n);
  }
  return out;
}

}  // namespace

std::optional<std::string> environmentCodeset() {
  const auto charset = charsetOf(localeName("LC_CTYPE"));
  if (!charset) return std::nullopt;
  switch (*charset) {
    case Charset::Ascii:
      return "ANSI_X3.4-1968";
    case Charset::Utf8:
      return "UTF-8";
    case Charset::ShiftJis:
      return "SHIFT_JIS";
    case Charset::EucJp:
      return "EUC-JP";
  }
  return std::nullopt;
}

std::string environmentMessagesLocale() {
  const std::string name = localeName("LC_MESSAGES");
  return charsetOf(name) ? name : "C";
}

std::string toLocaleEncoding(std::string_view utf8) {
  std::size_t lost = 0;
  return encode(utf8, localeCharset(), lost);
}

bool localeEncodingShows(std::string_view utf8) {
  std::size_t lost = 0;
  encode(utf8, localeCharset(), lost);
  return lost == 0;
}

std::optional<std::string> programDirectory() {
  std::string directory(4096, '\0');
  const int n = hostProgramDirectory(directory.data(), static_cast<int>(directory.size()));
  if (n <= 0 || static_cast<std::size_t>(n) >= directory.size()) return std::nullopt;
  directory.resize(static_cast<std::size_t>(n));
  return directory;
}

}  // namespace tormex::platform::posix
