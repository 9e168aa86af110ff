/*
 * Copies text across the host boundary byte for byte, in both directions.
 */
#include "platform/codepage.h"

namespace tormex::platform {

// The optional always holds a value, whatever the bytes.
std::optional<std::string> hostToProgram(std::string_view utf8) { return std::string(utf8); }
std::string hostToProgramKeeping(std::string_view utf8) { return std::string(utf8); }
std::string programToHost(std::string_view cp932) { return std::string(cp932); }

}  // namespace tormex::platform
