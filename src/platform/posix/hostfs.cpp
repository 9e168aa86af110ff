#include "platform/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/faultinjection.h"
#include "platform/hostthreads.h"
#include "platform/resolver.h"

namespace tormex::platform {

namespace {

// The host's file calls. Each one is a point where the test build can make
// the call fail (injectedFault); in every other build they are the calls
// themselves.
bool faultHere(const char* call, const char* path = nullptr) {
  int error = 0;
  if (!injectedFault(error, call, path)) return false;
  errno = error;
  return true;
}

// A close, named for the seam by what the file is open for: the program
// needs the close of a file it wrote, and does without that of one it read.
const char* closeCall(int fd) {
  if constexpr (kFaultSeam) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY ? "close of an input"
                                                         : "close of an output";
  }
  return "close";
}

// A stat, named for the seam by whether the name is there: the answer to a
// stat of a missing name is the same when the call fails.
const char* statCall(const char* path) {
  if constexpr (kFaultSeam) {
    struct stat info;
    return ::stat(path, &info) == 0 ? "stat of an existing name" : "stat of a missing name";
  }
  return "stat";
}

// A read, named for the seam apart from the others when it is one at the end
// of the settings file: past its eleven lines the program looks only for
// lines to warn about.
const char* readCall(int fd) {
  if constexpr (kFaultSeam) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    struct stat info;
    if (length > 0 && ::fstat(fd, &info) == 0 && ::lseek(fd, 0, SEEK_CUR) >= info.st_size) {
      const std::string_view name(path, static_cast<std::size_t>(length));
      const std::string_view file = name.substr(name.find_last_of('/') + 1);
      if (file.size() == 10 && ::strncasecmp(file.data(), "tormex.mem", 10) == 0) {
        return "read at the end of the settings file";
      }
    }
  }
  return "read";
}

int hostOpen(const char* path, int flags, mode_t mode) {
  return faultHere("open", path) ? -1 : ::open(path, flags, mode);
}
ssize_t hostRead(int fd, void* buffer, std::size_t size) {
  return faultHere(readCall(fd)) ? -1 : ::read(fd, buffer, size);
}
ssize_t hostWrite(int fd, const void* data, std::size_t size) {
  return faultHere("write") ? -1 : ::write(fd, data, size);
}
int hostClose(int fd) {
  // A failing close still gives the descriptor back, as the host's does.
  if (faultHere(closeCall(fd))) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}
int hostTruncate(int fd) { return faultHere("truncate") ? -1 : ::ftruncate(fd, 0); }
off_t hostRewind(int fd) { return faultHere("rewind") ? -1 : ::lseek(fd, 0, SEEK_SET); }
int hostStat(const char* path, struct stat* info) {
  return faultHere(statCall(path), path) ? -1 : ::stat(path, info);
}
int hostFstat(int fd, struct stat* info, const char* call = "fstat") {
  return faultHere(call) ? -1 : ::fstat(fd, info);
}
DIR* hostOpenDirectory(const char* path) {
  return faultHere("open of a directory", path) ? nullptr : ::opendir(path);
}
// Null at the end of the directory (errno untouched) or on an error (errno set).
dirent* hostReadDirectory(DIR* dir) {
  return faultHere("read of a directory") ? nullptr : ::readdir(dir);
}
char* hostWorkingDirectory(char* buffer, std::size_t size) {
  return faultHere("working directory") ? nullptr : ::getcwd(buffer, size);
}

// Stats a path, links followed. When that fails, error holds the host's
// words for why, unless it is that there is no such entry.
bool statPath(const std::string& path, struct stat& info, std::string& error) {
  if (hostStat(path.c_str(), &info) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR) error = std::strerror(errno);
  return false;
}

FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

HostStatus openError(int error, bool creating) {
  switch (error) {
    case ENOENT:
      return creating ? HostStatus::PathNotFound : HostStatus::NotFound;
    case ENOTDIR:
      return HostStatus::PathNotFound;
    case EROFS:
      return HostStatus::WriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENXIO:
    case ENAMETOOLONG:
    case ELOOP:
      return HostStatus::AccessDenied;
    case EMFILE:
    case ENFILE:
    case EDQUOT:
      return HostStatus::NoHandles;
    case ENOSPC:
      return creating ? HostStatus::NoHandles : HostStatus::DeviceError;
    case EAGAIN:
    case ETXTBSY:
      return HostStatus::SharingConflict;
    default:
      return HostStatus::DeviceError;
  }
}

// The entries of a host directory, "." and ".." left out. An unreadable
// directory lists nothing; status tells why.
HostStatus listDirectory(const std::string& directory, std::vector<HostEntry>& entries) {
  entries.clear();
  DIR* dir = hostOpenDirectory(directory.empty() ? "/" : directory.c_str());
  // A directory opens as a file is created: a missing one is a path not
  // found.
  if (dir == nullptr) return openError(errno, true);
  for (;;) {
    errno = 0;
    const dirent* entry = hostReadDirectory(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The kind is asked for by name when it matters, links followed.
    entries.push_back({std::string(name), std::nullopt});
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    // A listing cut short could hide the entry that a name matches, or
    // make an ambiguous name look unique: it lists nothing.
    entries.clear();
    return HostStatus::DeviceError;
  }
  return HostStatus::Ok;
}

HostStatus transferError(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return HostStatus::NoSpace;
    case EROFS:
      return HostStatus::WriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return HostStatus::AccessDenied;
    case EAGAIN:
    case ETXTBSY:
      return HostStatus::SharingConflict;
    default:
      return HostStatus::DeviceError;
  }
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = hostOpen(path, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Opens an existing file and checks that what was opened is a regular file
// (something may have taken its place since it was resolved). Opening does
// not wait for a fifo or a device.
HostStatus openRegular(const ResolvedFile& file, int flags, int& fd) {
  const int opened = openRetrying(file.hostPath.c_str(), flags | O_NONBLOCK);
  if (opened < 0) return openError(errno, false);
  struct stat info;
  HostStatus status = HostStatus::Ok;
  if (hostFstat(opened, &info) != 0) {
    status = HostStatus::DeviceError;
  } else if (!S_ISREG(info.st_mode)) {
    status = HostStatus::AccessDenied;
  } else if ((flags & O_ACCMODE) != O_RDONLY && (info.st_mode & S_IWUSR) == 0) {
    // Read-only is the owner-write bit, for every user, root included.
    status = HostStatus::AccessDenied;
  } else if (::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK) != 0) {
    status = HostStatus::DeviceError;
  }
  if (status != HostStatus::Ok) {
    hostClose(opened);
    return status;
  }
  fd = opened;
  return HostStatus::Ok;
}

}  // namespace

std::optional<std::string> currentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (hostWorkingDirectory(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  std::string path = buffer.data();
  // Linux reports an unreachable directory as "(unreachable)/...".
  if (path.empty() || path.front() != '/') return std::nullopt;
  return path;
}

NameStatus fullFormOnHost(std::string_view fileSpec, NormalizedName& out) {
  // The working directory is asked for only when the name starts in it.
  const NameDrive drive = nameDrive(fileSpec);
  const bool onC = drive.valid && (drive.letter == 0 || drive.letter == 'C');
  if (!onC || !drive.relative) return fullFormOnOneDrive(fileSpec, std::nullopt, out);
  return fullFormOnOneDrive(fileSpec, currentDirectory(), out);
}

HostStatus cutToEmpty(int fd) {
  for (;;) {
    if (hostTruncate(fd) == 0) break;
    if (errno != EINTR) return transferError(errno);
  }
  if (hostRewind(fd) < 0) return transferError(errno);
  return HostStatus::Ok;
}

HostStatus readBlock(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = hostRead(fd, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return transferError(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return HostStatus::Ok;
}

HostStatus writeBlock(int fd, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = hostWrite(fd, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return transferError(errno);
    }
    // A regular file takes less than it was given only when the disk (or
    // the file size limit) is full: the next write then says which.
    if (n == 0) {
      errno = ENOSPC;
      return HostStatus::NoSpace;
    }
    written += static_cast<std::size_t>(n);
  }
  return HostStatus::Ok;
}

HostStatus closeFile(int fd) {
  if (hostClose(fd) == 0 || errno == EINTR) return HostStatus::Ok;
  return transferError(errno);
}

HostStatus fileIdentity(int fd, FileIdentity& out) {
  struct stat info;
  if (hostFstat(fd, &info, "fstat for a file's identity") != 0) return transferError(errno);
  out = identityOf(info);
  return HostStatus::Ok;
}

std::string hostErrorText() { return std::strerror(errno); }

bool isWindowsHost() { return false; }

// The host's side of resolving names: "/" between components, below the
// root "/"; the exact spelling first, letter case counts; no device names.
namespace host {

char separator() { return '/'; }
std::optional<std::string> root(const NormalizedName&) { return std::string{}; }
bool lookupIgnoresCase() { return false; }
bool namesDevice(std::string_view) { return false; }

EntryLookup factsOf(const std::string& path) {
  EntryLookup found;
  struct stat info;
  if (statPath(path, info, found.hostError)) {
    found.facts = EntryFacts{S_ISDIR(info.st_mode), S_ISREG(info.st_mode), true};
  }
  return found;
}

HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) {
  return listDirectory(directory, entries);
}

std::string describe(const std::string& path, ResolvedFile& out) {
  struct stat info;
  std::string error;
  if (!statPath(path, info, error)) return error;
  out.exists = true;
  out.regular = S_ISREG(info.st_mode);
  out.identity = identityOf(info);
  out.readOnly = (info.st_mode & S_IWUSR) == 0;
  return {};
}

HostStatus openExisting(const ResolvedFile& file, bool output, int& fd) {
  return openRegular(file, output ? O_WRONLY : O_RDONLY, fd);
}

HostStatus create(const ResolvedFile& file, int& fd) {
  const int created = openRetrying(file.hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (created < 0) return openError(errno, true);
  fd = created;
  return HostStatus::Ok;
}

}  // namespace host

}  // namespace tormex::platform

namespace tormex::platform {

bool openSideFile(const std::string& hostPath, SideFile& file) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  file.handle = fd;
  file.size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool readSideFile(const SideFile& file, std::uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::pread(static_cast<int>(file.handle), buffer + got, size - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void closeSideFile(SideFile& file) {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  file.handle = -1;
}

}  // namespace tormex::platform
