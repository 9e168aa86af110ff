// What the Windows host layer makes of the answers a real Windows machine
// gives and Wine does not: a pulled USB stick, an empty card reader, an
// offline network drive, ReFS and SMB file ids, a dangling symbolic link,
// PATH entries on drives that are not there.
#include "platform/windows/winhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tormex::platform::windows {
namespace {

constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE

TEST(WindowsErrors, EachErrorMeansWhatTheProgramReports) {
  using S = HostStatus;
  const struct {
    DWORD error;
    S list, open, create, transfer;
  } cases[] = {
      // A pulled USB stick: "Disk not ready" (71), not "Device I/O error" (57).
      {ERROR_FILE_INVALID, S::NotReady, S::NotReady, S::NotReady, S::NotReady},
      {ERROR_DEVICE_NOT_CONNECTED, S::NotReady, S::NotReady, S::NotReady, S::NotReady},
      {kNoSuchDevice, S::NotReady, S::NotReady, S::NotReady, S::NotReady},
      {ERROR_NOT_READY, S::NotReady, S::NotReady, S::NotReady, S::NotReady},
      // No resources, a full root directory: "Too many files" (67), not 75.
      {ERROR_NO_SYSTEM_RESOURCES, S::NoHandles, S::NoHandles, S::NoHandles, S::DeviceError},
      {ERROR_CANNOT_MAKE, S::DeviceError, S::NoHandles, S::NoHandles, S::DeviceError},
      // A file another program has mapped cannot be cut: "Permission denied" (70).
      {ERROR_USER_MAPPED_FILE, S::DeviceError, S::SharingConflict, S::SharingConflict,
       S::SharingConflict},
      {ERROR_SHARING_VIOLATION, S::DeviceError, S::SharingConflict, S::SharingConflict,
       S::SharingConflict},
      {ERROR_WRITE_PROTECT, S::DeviceError, S::WriteProtected, S::WriteProtected,
       S::WriteProtected},
      {ERROR_DISK_FULL, S::DeviceError, S::NoHandles, S::NoHandles, S::NoSpace},
      {ERROR_FILE_NOT_FOUND, S::PathNotFound, S::NotFound, S::PathNotFound, S::DeviceError},
      {ERROR_ACCESS_DENIED, S::AccessDenied, S::AccessDenied, S::AccessDenied, S::AccessDenied},
      {ERROR_CRC, S::DeviceError, S::AccessDenied, S::AccessDenied, S::DeviceError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listError(c.error), c.list) << c.error;
    EXPECT_EQ(openError(c.error, false), c.open) << c.error;
    EXPECT_EQ(openError(c.error, true), c.create) << c.error;
    EXPECT_EQ(transferError(c.error), c.transfer) << c.error;
  }
}

TEST(WindowsDrives, OnlyADriveWithItsMediumAndServerIsReady) {
  const struct {
    UINT type;
    DWORD volumeError;
    bool ready;
  } cases[] = {
      {DRIVE_FIXED, ERROR_SUCCESS, true},
      {DRIVE_NO_ROOT_DIR, ERROR_SUCCESS, false},  // the letter names no drive
      {DRIVE_UNKNOWN, ERROR_SUCCESS, false},
      {DRIVE_REMOVABLE, ERROR_NOT_READY, false},            // an empty card reader
      {DRIVE_REMOVABLE, ERROR_NO_MEDIA_IN_DRIVE, false},    // its medium taken out
      {DRIVE_REMOVABLE, ERROR_UNRECOGNIZED_VOLUME, false},  // an unformatted medium
      {DRIVE_REMOVABLE, ERROR_DEVICE_NOT_CONNECTED, false},
      {DRIVE_REMOTE, ERROR_BAD_NETPATH, false},  // an offline network drive
      {DRIVE_REMOTE, ERROR_NETWORK_UNREACHABLE, false},
      {DRIVE_REMOTE, ERROR_NOT_CONNECTED, false},
      {DRIVE_REMOTE, ERROR_SUCCESS, true},
      {DRIVE_REMOTE, ERROR_ACCESS_DENIED, true},  // its files may still be reached
  };
  for (const auto& c : cases) {
    std::wstring asked;
    const DriveCalls calls{[&](const wchar_t* root) {
                             asked = root;
                             return c.type;
                           },
                           [&](const wchar_t*) { return c.volumeError; }};
    EXPECT_EQ(driveIsReady(calls, 'E'), c.ready) << c.type << " " << c.volumeError;
    EXPECT_EQ(asked, L"E:\\");
  }
}

FILE_ID_INFO id128(std::uint64_t volume, std::uint64_t low, std::uint64_t high) {
  FILE_ID_INFO id{};
  id.VolumeSerialNumber = volume;
  std::memcpy(id.FileId.Identifier, &low, 8);
  std::memcpy(id.FileId.Identifier + 8, &high, 8);
  return id;
}

BY_HANDLE_FILE_INFORMATION index64(DWORD volume, std::uint64_t index) {
  BY_HANDLE_FILE_INFORMATION info{};
  info.dwVolumeSerialNumber = volume;
  info.nFileIndexLow = static_cast<DWORD>(index);
  info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
  return info;
}

TEST(WindowsFileIdentity, The128BitIdThenTheIndexThenTheFullName) {
  // Two files on ReFS whose 64-bit indexes are alike: their 128-bit ids differ.
  const auto a = identityFrom({id128(7, 5, 1), index64(7, 5), L"\\\\?\\E:\\A.SR"});
  const auto b = identityFrom({id128(7, 5, 2), index64(7, 5), L"\\\\?\\E:\\B.SR"});
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *identityFrom({id128(7, 5, 1), std::nullopt, L"\\\\?\\E:\\OTHER.SR"}));
  // Where the volume gives no 128-bit id, the 64-bit index.
  EXPECT_EQ(*identityFrom({std::nullopt, index64(7, 9), L"x"}),
            *identityFrom({std::nullopt, index64(7, 9), L"y"}));
  EXPECT_NE(*identityFrom({std::nullopt, index64(7, 9), L"x"}),
            *identityFrom({std::nullopt, index64(8, 9), L"x"}));
  // An SMB server that gives 0 for both: two files on it are told apart by
  // their full names, whatever the case of their letters.
  const auto one = identityFrom({id128(3, 0, 0), index64(3, 0), L"\\\\?\\UNC\\srv\\s\\a.sr"});
  const auto two = identityFrom({id128(3, 0, 0), index64(3, 0), L"\\\\?\\UNC\\srv\\s\\b.sr"});
  const auto again = identityFrom({id128(3, 0, 0), index64(3, 0), L"\\\\?\\UNC\\SRV\\S\\A.SR"});
  ASSERT_TRUE(one && two && again);
  EXPECT_NE(*one, *two);
  EXPECT_EQ(*one, *again);
  EXPECT_EQ(identityFrom({id128(3, 0, 0), index64(3, 0), L""}), std::nullopt);
  EXPECT_EQ(identityFrom({}), std::nullopt);
}

TEST(WindowsLinks, ALinkCountsAsItsTarget) {
  const DWORD link = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
  const struct {
    DWORD own;
    TargetFacts target;
    std::optional<DWORD> counted;
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE, {ERROR_FILE_NOT_FOUND, 0}, FILE_ATTRIBUTE_ARCHIVE},  // no link
      {link, {ERROR_SUCCESS, FILE_ATTRIBUTE_READONLY}, FILE_ATTRIBUTE_READONLY},
      {link | FILE_ATTRIBUTE_DIRECTORY,
       {ERROR_SUCCESS, FILE_ATTRIBUTE_NORMAL},
       FILE_ATTRIBUTE_NORMAL},                          // a directory link to a file
      {link, {ERROR_FILE_NOT_FOUND, 0}, std::nullopt},  // dangling: "File not found"
      {link, {ERROR_PATH_NOT_FOUND, 0}, std::nullopt},
      {link, {ERROR_CANT_RESOLVE_FILENAME, 0}, std::nullopt},    // a loop of links
      {link, {ERROR_ACCESS_DENIED, 0}, FILE_ATTRIBUTE_ARCHIVE},  // there, but not to be asked
  };
  for (const auto& c : cases) {
    bool asked = false;
    const auto counted = followedAttributes(c.own, [&] {
      asked = true;
      return c.target;
    });
    EXPECT_EQ(counted, c.counted) << c.own << " " << c.target.error;
    EXPECT_EQ(asked, (c.own & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
  }
}

TEST(WindowsPath, EntriesAreLeftOutByTheirNamesAndLettersAlone) {
  // Drives C: and D: only. No drive is asked anything: dosPathList has no
  // call to make, so an offline network drive cannot stall the start.
  const DWORD drives = (1u << 2) | (1u << 3);
  EXPECT_EQ(
      dosPathList("C:\\windows;Q:\\gone;d:\\tools;bin;C:\\ok\\;D:\\;;C:\\bad+dir;C:\\a.b.c\\x",
                  drives),
      "C:\\windows;d:\\tools;bin;C:\\ok;D:\\");
  // A letter that is none, a wildcard, no room for a file name below it.
  std::string deep = "C:";
  for (int i = 0; i < 13; ++i) deep += "\\DIRECTOR";
  EXPECT_EQ(dosPathList("1:\\x;C:\\*;" + deep, drives), "");
}

}  // namespace
}  // namespace tormex::platform::windows
