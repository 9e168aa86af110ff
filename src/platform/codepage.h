// Text across the host boundary: the host speaks UTF-8, the program CP932.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tormex::platform {

// Host UTF-8 to CP932; nothing when some part has no CP932 form.
std::optional<std::string> hostToProgram(std::string_view utf8);

// Host UTF-8 to CP932, keeping the bytes of a text that does not convert.
std::string hostToProgramKeeping(std::string_view utf8);

// CP932 to host UTF-8; bytes that do not convert (a lone lead byte) reach
// the host unchanged.
std::string programToHost(std::string_view cp932);

}  // namespace tormex::platform
