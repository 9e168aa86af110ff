#include "platform/hostfs.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostthreads.h"
#include "platform/resolver.h"
#include "platform/windows/widetext.h"
#include "platform/windows/winhost.h"

namespace tormex::platform {

namespace {

using windows::narrow;
using windows::openError;
using windows::transferError;
using windows::widen;

// File handles travel through the layer's interface as int. Windows keeps
// kernel handle values within 32 bits (so that 32-bit and 64-bit programs
// can share them), so the value fits and sign-extends back unchanged.
int toDescriptor(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}
HANDLE toHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }

// The host path for a Win32 call. A path beyond the classic limit goes as an
// extended-length path; the layer's paths are always full, with "\" only.
std::wstring hostCall(const std::string& path) {
  std::wstring wide = widen(path);
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) return wide;
  if (wide.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

bool isDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool isRegular(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// What the host's attributes say about an entry. A hidden or system file
// does not match a search, as on DOS.
EntryFacts factsFrom(DWORD attributes) {
  return {isDirectory(attributes), isRegular(attributes),
          (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0};
}

// The entries of a host directory, "." and ".." left out, with what their
// attributes say. An unreadable directory lists nothing; status tells why.
HostStatus listDirectory(const std::string& directory, std::vector<HostEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(hostCall(directory + "\\*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // An empty root has no entries at all.
    return error == ERROR_FILE_NOT_FOUND ? HostStatus::Ok : windows::listError(error);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A symbolic link's attributes are its own: what it counts as is asked
    // for when the entry matters.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entries.push_back({narrow(name), std::nullopt});
    } else {
      entries.push_back({narrow(name), factsFrom(found.dwFileAttributes)});
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return HostStatus::Ok;
}

// Opens an entry for nothing but its facts, following links.
HANDLE openForFacts(const std::string& path) {
  return ::CreateFileW(hostCall(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the target of a link is.
windows::TargetFacts targetOf(const std::string& path) {
  const HANDLE handle = openForFacts(path);
  if (handle == INVALID_HANDLE_VALUE) return {::GetLastError(), 0};
  BY_HANDLE_FILE_INFORMATION info;
  // A target that opens but will not say what it is is there all the same.
  windows::TargetFacts target{ERROR_ACCESS_DENIED, 0};
  if (::GetFileInformationByHandle(handle, &info)) target = {ERROR_SUCCESS, info.dwFileAttributes};
  ::CloseHandle(handle);
  return target;
}

// The host's words for an error code ("Access is denied"), without the
// full stop and line end of the system's text.
std::string errorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string said = length > 0 ? windows::narrow(std::wstring_view(text, length))
                                : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!said.empty() &&
         (said.back() == '\n' || said.back() == '\r' || said.back() == '.' || said.back() == ' ')) {
    said.pop_back();
  }
  return said;
}

// The attributes of an entry, those of a link's target for a link. When
// there are none, error holds the host's words for why, unless it is that
// there is no such entry (or no such directory, or no name the host can hold).
std::optional<DWORD> attributesOf(const std::string& path, std::string& error) {
  DWORD failure = ERROR_SUCCESS;
  std::optional<DWORD> attributes;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(hostCall(path).c_str(), GetFileExInfoStandard, &data)) {
    failure = ::GetLastError();
  } else {
    attributes = windows::followedAttributes(data.dwFileAttributes, [&] {
      const windows::TargetFacts target = targetOf(path);
      failure = target.error;
      return target;
    });
  }
  if (!attributes && failure != ERROR_FILE_NOT_FOUND && failure != ERROR_PATH_NOT_FOUND &&
      failure != ERROR_INVALID_NAME) {
    error = errorText(failure);
  }
  return attributes;
}

// The device names that every directory holds: CON, PRN, AUX, NUL, COM1 to
// COM9 and LPT1 to LPT9, with or without an extension.
bool isDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

// The full name of an open file, as the host has it.
std::wstring fullNameOf(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n =
        ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

// The identity of an open file (see windows::identityFrom); path, when
// given, stands in when the host cannot even tell the file's full name.
std::optional<FileIdentity> identityOfOpen(HANDLE handle, const std::string& path = {}) {
  windows::OpenFileFacts facts;
  FILE_ID_INFO id;
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) facts.id = id;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info)) facts.info = info;
  if (auto identity = windows::identityFrom(facts)) return identity;
  facts.fullName = fullNameOf(handle);
  if (facts.fullName.empty()) facts.fullName = widen(path);
  return windows::identityFrom(facts);
}

// What an existing entry is: its kind, and for a regular file its identity
// (so that short names and hard links of one file are one file).
void describeFrom(const std::string& path, DWORD attributes, ResolvedFile& out) {
  out.exists = true;
  out.regular = isRegular(attributes);
  out.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  out.hidden = !factsFrom(attributes).searchable;
  if (!out.regular) return;
  const HANDLE handle = openForFacts(path);
  if (handle != INVALID_HANDLE_VALUE) {
    if (auto identity = identityOfOpen(handle, path)) out.identity = std::move(*identity);
    ::CloseHandle(handle);
  }
  // The file's name stands for it where nothing else can.
  if (out.identity == FileIdentity{}) {
    if (auto named = windows::identityFrom({{}, {}, widen(path)})) out.identity = std::move(*named);
  }
}

// Opens an existing file and checks that what was opened is a file on a disk
// (something may have taken its place since it was resolved).
HostStatus openRegular(const ResolvedFile& file, bool output, int& fd) {
  const DWORD access = output ? GENERIC_WRITE : GENERIC_READ;
  // Input allows others to read and write; output allows them to read.
  const DWORD share = output ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE handle = ::CreateFileW(hostCall(file.hostPath).c_str(), access, share, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return openError(::GetLastError(), false);
  BY_HANDLE_FILE_INFORMATION info;
  HostStatus status = HostStatus::Ok;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      !isRegular(info.dwFileAttributes)) {
    status = HostStatus::AccessDenied;
  } else if (output && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    status = HostStatus::AccessDenied;
  }
  if (status != HostStatus::Ok) {
    ::CloseHandle(handle);
    return status;
  }
  fd = toDescriptor(handle);
  return HostStatus::Ok;
}

// The working directory split into its root ("X:" or "\\server\share") and
// the components below it.
struct HostDirectory {
  std::string root;
  std::vector<std::string> components;
};

std::optional<HostDirectory> splitHostPath(std::string path) {
  if (path.starts_with("\\\\?\\UNC\\")) {
    path = "\\\\" + path.substr(8);
  } else if (path.starts_with("\\\\?\\")) {
    path = path.substr(4);
  }
  HostDirectory out;
  std::size_t rest = 0;
  if (path.size() >= 2 && path[1] == ':') {
    out.root = path.substr(0, 2);
    rest = 2;
  } else if (path.starts_with("\\\\")) {
    // \\server\share: the root is the share.
    const std::size_t server = path.find('\\', 2);
    if (server == std::string::npos) return std::nullopt;
    const std::size_t share = std::min(path.find('\\', server + 1), path.size());
    out.root = path.substr(0, share);
    rest = share;
  } else {
    return std::nullopt;
  }
  while (rest < path.size()) {
    const std::size_t end = std::min(path.find('\\', rest), path.size());
    if (end > rest) out.components.push_back(path.substr(rest, end - rest));
    rest = end + 1;
  }
  return out;
}

std::optional<std::string> fullPathOf(const wchar_t* name) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n =
        ::GetFullPathNameW(name, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

}  // namespace

std::optional<std::string> currentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

NameStatus fullFormOnHost(std::string_view fileSpec, NormalizedName& out) {
  out = NormalizedName{};
  const NameDrive drive = nameDrive(fileSpec);
  if (!drive.valid) return NameStatus::DeviceUnavailable;
  const auto working = currentDirectory();
  const auto here = working ? splitHostPath(*working) : std::nullopt;
  // The current drive is the working directory's. A working directory on a
  // share makes the share the current drive: a name without a letter
  // resolves on it (its full form shows C:, as the program needs a letter),
  // while a letter, C: included, always names that host drive.
  const bool onShare = here && here->root.starts_with("\\\\");
  char current = 'C';
  if (here && !onShare) current = static_cast<char>(here->root[0] & ~0x20);
  const char letter = drive.letter != 0 ? drive.letter : current;
  const bool onCurrentDrive = onShare ? drive.letter == 0 : letter == current;

  std::optional<HostDirectory> base;
  if (onCurrentDrive && here) {
    base = here;
  } else {
    if (!windows::driveIsReady(windows::hostDriveCalls(), letter)) {
      return NameStatus::DeviceUnavailable;
    }
    // "X:" alone is that drive's current directory, as the host keeps it.
    const wchar_t name[] = {static_cast<wchar_t>(letter), L':', L'\0'};
    if (const auto full = fullPathOf(name)) base = splitHostPath(*full);
    if (!base) base = HostDirectory{std::string{letter, ':'}, {}};
  }
  std::optional<std::vector<std::string>> directory;
  if (base) directory = base->components;
  const NameStatus status = fullFormOnDrive(fileSpec, letter, directory, out);
  if (base) out.hostRoot = base->root;
  return status;
}

HostStatus cutToEmpty(int fd) {
  const HANDLE handle = toHandle(fd);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
    return transferError(::GetLastError());
  }
  return HostStatus::Ok;
}

HostStatus readBlock(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!::ReadFile(toHandle(fd), buffer + got, wanted, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      return transferError(error);
    }
    if (n == 0) break;
    got += n;
  }
  return HostStatus::Ok;
}

HostStatus writeBlock(int fd, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 30));
    if (!::WriteFile(toHandle(fd), data + written, wanted, &n, nullptr)) {
      return transferError(::GetLastError());
    }
    written += n;
    // A file on a disk takes less than it was given only when the disk is
    // full.
    if (n < wanted) {
      ::SetLastError(ERROR_DISK_FULL);
      return HostStatus::NoSpace;
    }
  }
  return HostStatus::Ok;
}

bool isWindowsHost() { return true; }

std::string hostErrorText() { return errorText(::GetLastError()); }

HostStatus closeFile(int fd) {
  if (::CloseHandle(toHandle(fd))) return HostStatus::Ok;
  return transferError(::GetLastError());
}

HostStatus fileIdentity(int fd, FileIdentity& out) {
  auto identity = identityOfOpen(toHandle(fd));
  if (!identity) return HostStatus::DeviceError;
  out = std::move(*identity);
  return HostStatus::Ok;
}

// The host's side of resolving names: "\\" between components, below the
// name's drive or share; the host's own lookup ignores letter case (and
// knows its short names); device names stand in every directory.
namespace host {

char separator() { return '\\'; }

std::optional<std::string> root(const NormalizedName& name) {
  if (name.hostRoot.empty()) return std::nullopt;
  return name.hostRoot;
}

bool lookupIgnoresCase() { return true; }
bool namesDevice(std::string_view dosName) { return isDeviceName(dosName); }

EntryLookup factsOf(const std::string& path) {
  EntryLookup found;
  if (const auto attributes = attributesOf(path, found.hostError)) {
    found.facts = factsFrom(*attributes);
  }
  return found;
}

HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) {
  return listDirectory(directory, entries);
}

std::string describe(const std::string& path, ResolvedFile& out) {
  std::string error;
  if (const auto attributes = attributesOf(path, error)) describeFrom(path, *attributes, out);
  return error;
}

HostStatus openExisting(const ResolvedFile& file, bool output, int& fd) {
  return openRegular(file, output, fd);
}

HostStatus create(const ResolvedFile& file, int& fd) {
  const HANDLE handle =
      ::CreateFileW(hostCall(file.hostPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return openError(::GetLastError(), true);
  fd = toDescriptor(handle);
  return HostStatus::Ok;
}

}  // namespace host

}  // namespace tormex::platform

namespace tormex::platform {

bool openSideFile(const std::string& hostPath, SideFile& file) {
  const HANDLE handle =
      ::CreateFileW(hostCall(hostPath).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      !isRegular(info.dwFileAttributes)) {
    ::CloseHandle(handle);
    return false;
  }
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

bool readSideFile(const SideFile& file, std::uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& got) {
  got = 0;
  while (got < size) {
    OVERLAPPED at{};
    const std::uint64_t from = offset + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer + got, wanted, &n, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  return true;
}

void closeSideFile(SideFile& file) {
  if (file.handle != -1) ::CloseHandle(reinterpret_cast<HANDLE>(file.handle));
  file.handle = -1;
}

}  // namespace tormex::platform
