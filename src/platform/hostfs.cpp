/*
 * Answers as a host without usable files: each operation with a status returns DeviceError, the
 * working directory is nothing and a search finds an empty string. Output arguments stay
 * untouched, so got and written are not even zeroed.
 */
#include "platform/hostfs.h"

namespace tormex::platform {

std::optional<std::string> currentDirectory() { return std::nullopt; }
HostStatus resolveFile(const NormalizedName&, ResolvedFile&) { return HostStatus::DeviceError; }
HostStatus openForInput(const ResolvedFile&, int&) { return HostStatus::DeviceError; }
HostStatus openForOutput(const ResolvedFile&, int&) { return HostStatus::DeviceError; }
HostStatus cutToEmpty(int) { return HostStatus::DeviceError; }
HostStatus readBlock(int, char*, std::size_t, std::size_t&) { return HostStatus::DeviceError; }
HostStatus writeBlock(int, const char*, std::size_t, std::size_t&) { return HostStatus::DeviceError; }
HostStatus closeFile(int) { return HostStatus::DeviceError; }
std::string findFirstMatch(const NormalizedName&) { return {}; }

}  // namespace tormex::platform
