#include "platform/windows/winhost.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tormex::platform::windows {

namespace {

// Errors that mingw-w64's headers lack.
constexpr DWORD kNoSuchDevice = 433;        // ERROR_NO_SUCH_DEVICE
constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

// A medium or device that went away: a pulled USB stick, an ejected card.
bool isGoneDevice(DWORD error) {
  switch (error) {
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_INVALID:
    case ERROR_DEVICE_NOT_CONNECTED:
    case kNoSuchDevice:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return true;
    default:
      return false;
  }
}

// A network drive whose server cannot be reached.
bool isOfflineNetwork(DWORD error) {
  switch (error) {
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_REM_NOT_LIST:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NOT_CONNECTED:
    case ERROR_CONNECTION_UNAVAIL:
    case ERROR_NO_NET_OR_BAD_PATH:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
      return true;
    default:
      return false;
  }
}

std::uint64_t half(const FILE_ID_128& id, std::size_t at) {
  std::uint64_t value = 0;
  std::memcpy(&value, id.Identifier + at, sizeof value);
  return value;
}

std::string upperCaseUtf8(const std::wstring& name) {
  std::wstring upper(name.size(), L'\0');
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(),
                                static_cast<int>(name.size()), upper.data(),
                                static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n > 0) upper.resize(static_cast<std::size_t>(n));
  const std::wstring& text = n > 0 ? upper : name;
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes,
                        nullptr, nullptr);
  return out;
}

// Whether the program could use a directory of PATH: one that the name
// rules accept, with room for a full 8.3 file name below it, on a drive
// letter that names a drive. The host's current directory counts as one
// byte against the length limit wherever it stands, so none is asked for.
bool usableDirectory(const std::string& directory, DWORD drives) {
  const NameDrive drive = nameDrive(directory);
  if (!drive.valid) return false;
  if (drive.letter != 0 && (drives & (DWORD{1} << (drive.letter - 'A'))) == 0) return false;
  NormalizedName name;
  return fullFormOnDrive(directory + "\\FILENAME.EXT", drive.letter != 0 ? drive.letter : 'C',
                         std::vector<std::string>{}, name) == NameStatus::Ok &&
         !name.hasWildcards;
}

}  // namespace

HostStatus listError(DWORD error) {
  if (isGoneDevice(error)) return HostStatus::NotReady;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return HostStatus::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
      return HostStatus::NoHandles;
    case ERROR_ACCESS_DENIED:
      return HostStatus::AccessDenied;
    default:
      return HostStatus::DeviceError;
  }
}

HostStatus openError(DWORD error, bool creating) {
  if (isGoneDevice(error)) return HostStatus::NotReady;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return creating ? HostStatus::PathNotFound : HostStatus::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return HostStatus::PathNotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return HostStatus::SharingConflict;
    case ERROR_WRITE_PROTECT:
      return HostStatus::WriteProtected;
    // No handle or directory entry left: too many files, no system
    // resources, a full disk or quota, a full root directory.
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_CANNOT_MAKE:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return HostStatus::NoHandles;
    default:
      return HostStatus::AccessDenied;
  }
}

HostStatus transferError(DWORD error) {
  if (isGoneDevice(error)) return HostStatus::NotReady;
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return HostStatus::NoSpace;
    // Another program holds the file: a lock, or a mapping of it that
    // forbids cutting it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return HostStatus::SharingConflict;
    case ERROR_WRITE_PROTECT:
      return HostStatus::WriteProtected;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
      return HostStatus::AccessDenied;
    default:
      return HostStatus::DeviceError;
  }
}

const DriveCalls& hostDriveCalls() {
  static const DriveCalls calls{
      [](const wchar_t* root) { return ::GetDriveTypeW(root); },
      [](const wchar_t* root) {
        // A drive without its medium must not make the system ask the user.
        const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS);
        const BOOL answered =
            ::GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
        const DWORD error = answered ? ERROR_SUCCESS : ::GetLastError();
        ::SetErrorMode(previous);
        return error;
      },
  };
  return calls;
}

bool driveIsReady(const DriveCalls& calls, char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  const UINT type = calls.driveType(root);
  if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return false;
  const DWORD error = calls.volumeError(root);
  // Any other refusal (such as access denied) leaves a drive that files
  // may still be reached on.
  return !isGoneDevice(error) && error != ERROR_UNRECOGNIZED_VOLUME && !isOfflineNetwork(error);
}

std::optional<FileIdentity> identityFrom(const OpenFileFacts& facts) {
  if (facts.id) {
    const std::uint64_t low = half(facts.id->FileId, 0);
    const std::uint64_t high = half(facts.id->FileId, 8);
    if (low != 0 || high != 0) return FileIdentity{facts.id->VolumeSerialNumber, low, high, {}};
  }
  if (facts.info) {
    const std::uint64_t index =
        (static_cast<std::uint64_t>(facts.info->nFileIndexHigh) << 32) | facts.info->nFileIndexLow;
    if (index != 0) return FileIdentity{facts.info->dwVolumeSerialNumber, index, 0, {}};
  }
  if (facts.fullName.empty()) return std::nullopt;
  return FileIdentity{0, 0, 0, upperCaseUtf8(facts.fullName)};
}

std::optional<DWORD> followedAttributes(DWORD own, const std::function<TargetFacts()>& target) {
  if ((own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return own;
  const TargetFacts found = target();
  switch (found.error) {
    case ERROR_SUCCESS:
      return found.attributes;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return own & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    default:
      return std::nullopt;
  }
}

std::string dosPathList(std::string_view hostList, DWORD drives) {
  std::string list;
  std::size_t i = 0;
  while (i <= hostList.size()) {
    const std::size_t end = std::min(hostList.find(';', i), hostList.size());
    std::string directory(hostList.substr(i, end - i));
    while (directory.size() > 1 && directory.back() == '\\' &&
           !(directory.size() == 3 && directory[1] == ':')) {
      directory.pop_back();
    }
    if (!directory.empty() && usableDirectory(directory, drives)) {
      if (!list.empty()) list.push_back(';');
      list.append(directory);
    }
    i = end + 1;
  }
  return list;
}

}  // namespace tormex::platform::windows
