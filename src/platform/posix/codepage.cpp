#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace tormex::platform {

namespace {

// The CP932 table keeps 0x5C and 0x7E as "\" and "~" and holds the NEC rows,
// which the plain Shift-JIS table does not.
constexpr const char* kProgramCharset = "CP932";
constexpr const char* kHostCharset = "UTF-8";

// The code of the extra character (codepage.h) that a UTF-8 text starts
// with, and the length of its UTF-8 form; nothing when it starts otherwise.
struct ExtraAtStart {
  std::string_view code;
  std::size_t length;
};
std::optional<ExtraAtStart> extraAtStart(std::string_view utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const auto follows = [&](std::size_t i) { return i < utf8.size() && (byte(i) & 0xC0) == 0x80; };
  if (utf8.empty()) return std::nullopt;
  char32_t c = 0;
  std::size_t length = 0;
  if ((byte(0) & 0xE0) == 0xC0 && follows(1)) {
    c = (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
    length = 2;
  } else if ((byte(0) & 0xF0) == 0xE0 && follows(1) && follows(2)) {
    c = (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 | (byte(2) & 0x3F);
    length = 3;
  }
  const auto code = extraCharacterCode(c);
  if (!code) return std::nullopt;
  return ExtraAtStart{*code, length};
}

// One conversion descriptor for the length of a call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (usable()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of in as it can, appending to out. Returns false at
  // the first byte that does not convert, leaving in at that byte.
  bool convert(std::string_view& in, std::string& out) {
    char buffer[256];
    while (!in.empty()) {
      char* source = const_cast<char*>(in.data());
      std::size_t sourceLeft = in.size();
      char* target = buffer;
      std::size_t targetLeft = sizeof buffer;
      const std::size_t result = ::iconv(cd_, &source, &sourceLeft, &target, &targetLeft);
      out.append(buffer, static_cast<std::size_t>(target - buffer));
      in.remove_prefix(in.size() - sourceLeft);
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        reset();
        return false;
      }
    }
    return flush(out);
  }

 private:
  void reset() { ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

  bool flush(std::string& out) {
    char buffer[16];
    char* target = buffer;
    std::size_t targetLeft = sizeof buffer;
    const std::size_t result = ::iconv(cd_, nullptr, nullptr, &target, &targetLeft);
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    return result != static_cast<std::size_t>(-1);
  }

  iconv_t cd_;
};

}  // namespace

std::optional<std::string> hostToProgram(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  Converter converter(kProgramCharset, kHostCharset);
  if (!converter.usable()) return std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  // The extra characters take the shared table's codes, whatever the
  // host's table holds for them; the runs between them go through iconv.
  std::size_t start = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto extra = extraAtStart(utf8.substr(i));
    if (!extra) continue;
    std::string_view run = utf8.substr(start, i - start);
    if (!converter.convert(run, out)) return std::nullopt;
    out += extra->code;
    i += extra->length - 1;
    start = i + 1;
  }
  std::string_view rest = utf8.substr(start);
  if (!converter.convert(rest, out)) return std::nullopt;
  return out;
}

std::string hostToProgramKeeping(std::string_view utf8) {
  if (auto converted = hostToProgram(utf8)) return std::move(*converted);
  return std::string(utf8);
}

std::string programToHost(std::string_view cp932) {
  if (isAscii(cp932)) return std::string(cp932);
  Converter converter(kHostCharset, kProgramCharset);
  if (!converter.usable()) return std::string(cp932);
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  while (!converter.convert(cp932, out) && !cp932.empty()) {
    // A byte without a UTF-8 form (a lone lead byte, an unassigned code)
    // goes to the host as it is.
    out.push_back(cp932.front());
    cp932.remove_prefix(1);
  }
  return out;
}

}  // namespace tormex::platform
