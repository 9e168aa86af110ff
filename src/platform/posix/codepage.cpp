#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace tormex::platform {

namespace {

// The CP932 table keeps 0x5C and 0x7E as "\" and "~" and holds the NEC rows,
// which the plain Shift-JIS table does not.
constexpr const char* kProgramCharset = "CP932";
constexpr const char* kHostCharset = "UTF-8";

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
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
  if (!converter.convert(utf8, out)) return std::nullopt;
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
