#include "platform/hostfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/faultinjection.h"

namespace tormex::platform {

namespace {

// The host's file calls. Each one is a point where the test build can make
// the call fail (injectedFault); in every other build they are the calls
// themselves.
bool faultHere() {
  int error = 0;
  if (!injectedFault(error)) return false;
  errno = error;
  return true;
}

int hostOpen(const char* path, int flags, mode_t mode) {
  return faultHere() ? -1 : ::open(path, flags, mode);
}
ssize_t hostRead(int fd, void* buffer, std::size_t size) {
  return faultHere() ? -1 : ::read(fd, buffer, size);
}
ssize_t hostWrite(int fd, const void* data, std::size_t size) {
  return faultHere() ? -1 : ::write(fd, data, size);
}
int hostClose(int fd) {
  // A failing close still gives the descriptor back, as the host's does.
  if (faultHere()) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return ::close(fd);
}
int hostTruncate(int fd) { return faultHere() ? -1 : ::ftruncate(fd, 0); }
off_t hostRewind(int fd) { return faultHere() ? -1 : ::lseek(fd, 0, SEEK_SET); }
int hostStat(const char* path, struct stat* info) { return faultHere() ? -1 : ::stat(path, info); }
int hostFstat(int fd, struct stat* info) { return faultHere() ? -1 : ::fstat(fd, info); }
DIR* hostOpenDirectory(const char* path) { return faultHere() ? nullptr : ::opendir(path); }
// Null at the end of the directory (errno untouched) or on an error (errno set).
dirent* hostReadDirectory(DIR* dir) { return faultHere() ? nullptr : ::readdir(dir); }
char* hostWorkingDirectory(char* buffer, std::size_t size) {
  return faultHere() ? nullptr : ::getcwd(buffer, size);
}

// The entries of a host directory, "." and ".." left out. An unreadable
// directory lists nothing; status tells why.
HostStatus listDirectory(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = hostOpenDirectory(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        return HostStatus::PathNotFound;
      case EMFILE:
      case ENFILE:
        return HostStatus::NoHandles;
      case EACCES:
      case EPERM:
        return HostStatus::AccessDenied;
      default:
        return HostStatus::DeviceError;
    }
  }
  for (;;) {
    errno = 0;
    const dirent* entry = hostReadDirectory(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    // A listing cut short could hide the entry that a name matches, or
    // make an ambiguous name look unique: it lists nothing.
    names.clear();
    return HostStatus::DeviceError;
  }
  return HostStatus::Ok;
}

std::string childPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path.push_back('/');
  path.append(name);
  return path;
}

bool statPath(const std::string& path, struct stat& info) {
  return hostStat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return statPath(path, info) && S_ISDIR(info.st_mode);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 0x20);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 0x20);
    if (x != y) return false;
  }
  return true;
}

enum class Lookup { Found, Missing, Ambiguous, NoHandles };

// Finds the host entry that a program component names in directory: the
// entry spelled as the program spelled it, else the one equal to it ignoring
// case, else the one whose DOS form equals the component. With wantDirectory
// only directories count (links followed). NoHandles when the directory
// cannot be listed for want of a descriptor.
Lookup lookUp(const std::string& directory, const NameComponent& component, bool wantDirectory,
              std::string& hostName) {
  const std::string spelled = programToHost(component.spelled);
  const auto fits = [&](const std::string& name) {
    return !wantDirectory || isDirectory(childPath(directory, name));
  };
  struct stat info;
  if (statPath(childPath(directory, spelled), info) && (!wantDirectory || S_ISDIR(info.st_mode))) {
    hostName = spelled;
    return Lookup::Found;
  }
  std::vector<std::string> names;
  if (listDirectory(directory, names) == HostStatus::NoHandles) return Lookup::NoHandles;
  std::sort(names.begin(), names.end());

  const std::string* match = nullptr;
  int matches = 0;
  for (const auto& name : names) {
    if (equalIgnoringCase(name, spelled) && fits(name)) {
      match = &name;
      ++matches;
    }
  }
  if (matches == 1) {
    hostName = *match;
    return Lookup::Found;
  }
  matches = 0;
  for (const auto& name : names) {
    const auto dos = dosFormOf(name);
    if (dos && *dos == component.dos && fits(name)) {
      match = &name;
      ++matches;
    }
  }
  if (matches == 0) return Lookup::Missing;
  if (matches > 1) return Lookup::Ambiguous;
  hostName = *match;
  return Lookup::Found;
}

// The host path of the directories of a name: every component but the last
// (all of them when the last is empty).
HostStatus resolveDirectories(const NormalizedName& name, std::string& directory) {
  directory.clear();
  std::size_t count = name.components.size();
  if (!name.lastIsEmpty && count > 0) --count;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& component = name.components[i];
    if (component.fromHost) {
      directory = childPath(directory, component.host);
      continue;
    }
    std::string hostName;
    const Lookup found = lookUp(directory, component, true, hostName);
    if (found == Lookup::NoHandles) return HostStatus::NoHandles;
    if (found != Lookup::Found) return HostStatus::PathNotFound;
    directory = childPath(directory, hostName);
  }
  return HostStatus::Ok;
}

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void describe(const struct stat& info, ResolvedFile& out) {
  out.exists = true;
  out.regular = S_ISREG(info.st_mode);
  out.identity = identityOf(info);
  out.readOnly = (info.st_mode & S_IWUSR) == 0;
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
HostStatus openExisting(const ResolvedFile& file, int flags, int& fd) {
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

NameStatus normalizeName(std::string_view fileSpec, NormalizedName& out) {
  // The working directory is asked for only when the name starts in it.
  const NameDrive drive = nameDrive(fileSpec);
  const bool onC = drive.valid && (drive.letter == 0 || drive.letter == 'C');
  if (!onC || !drive.relative) return normalizeName(fileSpec, std::nullopt, out);
  return normalizeName(fileSpec, currentDirectory(), out);
}

HostStatus resolveFile(const NormalizedName& name, ResolvedFile& out) {
  out = ResolvedFile{};
  std::string directory;
  const HostStatus status = resolveDirectories(name, directory);
  if (status != HostStatus::Ok) return status;
  struct stat info;
  if (name.lastIsEmpty) {
    // The name is a directory itself.
    out.hostPath = directory.empty() ? "/" : directory;
    if (statPath(out.hostPath, info)) describe(info, out);
    return HostStatus::Ok;
  }
  if (name.components.empty()) return HostStatus::PathNotFound;
  const auto& last = name.components.back();
  std::string hostName;
  Lookup found = Lookup::Found;
  if (last.fromHost) {
    hostName = last.host;
  } else {
    found = lookUp(directory, last, false, hostName);
    if (found == Lookup::NoHandles) return HostStatus::NoHandles;
  }
  if (found == Lookup::Found) {
    out.hostPath = childPath(directory, hostName);
    if (statPath(out.hostPath, info)) describe(info, out);
    return HostStatus::Ok;
  }
  // Nothing matches: a new file gets the component as the program spelled
  // it, in its 8.3 shape with its letter case kept.
  out.hostPath = childPath(directory, programToHost(last.shaped));
  out.ambiguous = found == Lookup::Ambiguous;
  return HostStatus::Ok;
}

HostStatus openForInput(const ResolvedFile& file, int& fd) {
  fd = -1;
  if (!file.exists) return HostStatus::NotFound;
  if (!file.regular) return HostStatus::AccessDenied;
  return openExisting(file, O_RDONLY, fd);
}

HostStatus openForOutput(const ResolvedFile& file, int& fd) {
  fd = -1;
  if (file.ambiguous) return HostStatus::AccessDenied;
  if (file.exists) {
    if (!file.regular) return HostStatus::AccessDenied;
    return openExisting(file, O_WRONLY, fd);
  }
  const int created = openRetrying(file.hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (created < 0) return openError(errno, true);
  fd = created;
  return HostStatus::Ok;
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
  if (hostFstat(fd, &info) != 0) return transferError(errno);
  out = identityOf(info);
  return HostStatus::Ok;
}

std::string hostErrorText() { return std::strerror(errno); }

std::string findFirstMatch(const NormalizedName& name) {
  if (name.components.empty() && !name.lastIsEmpty) return {};
  const bool patternSearch =
      name.lastIsEmpty || name.components.back().dos.find_first_of("*?") != std::string::npos;
  if (!patternSearch) {
    ResolvedFile file;
    if (resolveFile(name, file) != HostStatus::Ok || !file.exists || !file.regular) return {};
    const std::size_t slash = file.hostPath.rfind('/');
    return dosFormOf(std::string_view(file.hostPath).substr(slash + 1)).value_or(std::string{});
  }
  std::string directory;
  if (resolveDirectories(name, directory) != HostStatus::Ok) return {};
  const std::string pattern = name.lastIsEmpty ? "*.*" : name.components.back().dos;
  std::vector<std::string> names;
  if (listDirectory(directory, names) != HostStatus::Ok) return {};
  std::sort(names.begin(), names.end());
  for (const auto& entry : names) {
    const auto dos = dosFormOf(entry);
    if (!dos || !matchesDosPattern(*dos, pattern)) continue;
    struct stat info;
    if (statPath(childPath(directory, entry), info) && S_ISREG(info.st_mode)) return *dos;
  }
  return {};
}

}  // namespace tormex::platform
