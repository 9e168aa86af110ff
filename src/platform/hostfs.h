// The host file system under DOS names: the full form of a name on the
// host's drives, and reading, writing and closing open files. Resolving a
// name, opening it and searching are in resolver.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dosname.h"

namespace tormex::platform {

enum class HostStatus {
  Ok,
  NotFound,         // the file does not exist (or its name is ambiguous)
  PathNotFound,     // a directory of the name does not exist
  AccessDenied,     // refused: read-only, a directory or device, ambiguous output name
  WriteProtected,   // a write to a read-only file system or write-protected medium
  SharingConflict,  // refused because of a lock
  NoHandles,        // no file handle or directory entry left
  NoSpace,          // the disk is full (or the file size limit reached)
  NotReady,         // the drive is not ready (a medium taken out)
  DeviceError       // any other error of the host
};

// Which file a name or a handle stands for: the device (volume) and the
// file's number on it, up to 128 bits; where the host gives no number, the
// file's full name, compared instead.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t inodeHigh = 0;
  std::string name;
  bool operator==(const FileIdentity&) const = default;
};

// What a normalised name stands for on the host.
struct ResolvedFile {
  std::string hostPath;    // the host path to open, or to create
  bool exists = false;     // an entry matched the last component
  bool regular = false;    // that entry is a regular file (links followed)
  bool ambiguous = false;  // two or more entries share the DOS form
  bool readOnly = false;   // the existing file is write-protected
  bool hidden = false;     // the host hides the existing file from a search
  FileIdentity identity;   // of the existing file
  // Why an entry may have been missed: the host's words for the first error
  // met while a directory was listed or an entry looked up, other than that
  // there is no such entry (empty when none was).
  std::string hostError;
};

// For an explanation: the first directory of a name that does not resolve.
struct MissingDirectory {
  enum class Kind { Missing, File, Ambiguous, HostError };
  Kind kind = Kind::Missing;
  // The host path of the directory that should hold it; for HostError, the
  // host path that the host gave its error for (that directory, or the
  // entry looked up in it).
  std::string parent;
  std::string component;  // the component as the program spelled it (CP932)
  std::string hostError;  // for HostError
};
MissingDirectory findMissingDirectory(const NormalizedName& name);

// Whether the host is Windows, whose words (attributes, tools) differ.
bool isWindowsHost();

std::optional<std::string> currentDirectory();

// The separator between the components of a host path.
char hostSeparator();

// A host path as a person would type it: relative to the working directory
// when the file is below it, else as it is.
std::string relativeToWorkingDirectory(std::string_view hostPath);
// The same for the host path of a name as resolved, without asking the host:
// relative when the name was relative and stays below the working directory.
std::string relativeToWorkingDirectory(const NormalizedName& name, const std::string& hostPath);

// Brings a file name as written (CP932) to its full form on the host's
// drives; a relative name gets the drive's current directory in front.
NameStatus fullFormOnHost(std::string_view fileSpec, NormalizedName& out);

HostStatus cutToEmpty(int fd);
HostStatus readBlock(int fd, char* buffer, std::size_t size, std::size_t& got);
// Writes as much as the host takes; written tells how much.
HostStatus writeBlock(int fd, const char* data, std::size_t size, std::size_t& written);
HostStatus closeFile(int fd);
// The identity of an open file, such as one just created.
HostStatus fileIdentity(int fd, FileIdentity& out);

// The host's own words for the error of the last host call that failed
// ("No space left on device"); asked right after the call, before any other.
std::string hostErrorText();

}  // namespace tormex::platform
