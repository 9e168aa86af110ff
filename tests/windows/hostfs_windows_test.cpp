// The Windows host's files and names under Wine: drive letters, device
// names, the read-only and hidden attributes, sharing, long working
// directories, CP932 names on the host and the environment's PATH.
#include "platform/hostfs.h"

#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/hostenv.h"
#include "platform/resolver.h"
#include "support/testsupport.h"

namespace tormex::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WorkingDirectory;

// A bad status is recorded with EXPECT, not ASSERT, because ASSERT cannot be used in a function
// that returns a value. The caller therefore goes on with whatever the name holds, and later
// failures may only be consequences of this one.
NormalizedName normalized(const std::string& fileSpec) {
  NormalizedName name;
  EXPECT_EQ(fullFormOnHost(fileSpec, name), NameStatus::Ok) << fileSpec;
  return name;
}

// Takes a name through the full chain: full form, resolution against the host, then the open. If
// resolution fails, its status comes back and fd is left as the caller set it, so a test must not
// close fd unless the result was Ok.
HostStatus openOutput(const std::string& fileSpec, int& fd) {
  ResolvedFile file;
  const HostStatus resolved = resolveFile(normalized(fileSpec), file);
  if (resolved != HostStatus::Ok) return resolved;
  return openForOutput(file, fd);
}

// The same chain for reading. Both helpers return one HostStatus, so a test that needs to know
// whether resolution or the open refused has to call the two steps itself, as the device name test
// does.
HostStatus openInput(const std::string& fileSpec, int& fd) {
  ResolvedFile file;
  const HostStatus resolved = resolveFile(normalized(fileSpec), file);
  if (resolved != HostStatus::Ok) return resolved;
  return openForInput(file, fd);
}

// A drive letter that Wine gives no drive.
char missingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  // Bit 0 of the mask is A:, so Y: is bit 24. The search runs from Y down to E, and 0 means that
  // all of these letters are taken, which the caller has to check before it builds a name.
  for (char letter = 'Y'; letter > 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return letter;
  }
  return 0;
}

TEST(WindowsNames, DrivesAreTheHostsDrives) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  const std::string cwd = fs::current_path().string();
  // This takes the temporary directory to be on a lettered drive. On a share the first character
  // would be a backslash and the comparisons below would fail.
  const char current = cwd[0];
  NormalizedName name;
  ASSERT_EQ(fullFormOnHost("data.txt", name), NameStatus::Ok);
  const std::string root{current, ':', '\\'};
  EXPECT_EQ(name.text.substr(0, 3), root);
  EXPECT_EQ(name.drive, current);
  // Wine's Z: is the host's root.
  ASSERT_EQ(fullFormOnHost("z:\\tmp\\x.txt", name), NameStatus::Ok);
  EXPECT_EQ(name.text, "Z:\\TMP\\X.TXT");
  const char missing = missingDrive();
  ASSERT_NE(missing, 0);
  // One name is relative to the drive's own current directory and the other starts at its root.
  // Neither has a full form when the drive is missing, and a digit in place of the letter ends
  // with the same status.
  const std::string relative{missing, ':', 'x'};
  const std::string absolute{missing, ':', '\\', 'x'};
  EXPECT_EQ(fullFormOnHost(relative, name), NameStatus::DeviceUnavailable);
  EXPECT_EQ(fullFormOnHost(absolute, name), NameStatus::DeviceUnavailable);
  EXPECT_EQ(fullFormOnHost("1:x", name), NameStatus::DeviceUnavailable);
}

// In a working directory sub of the share: what names without and with a
// drive letter reach.
void expectShareIsTheCurrentDrive(const std::string& sub) {
  const auto found = [](const std::string& fileSpec) {
    ResolvedFile file;
    return resolveFile(normalized(fileSpec), file) == HostStatus::Ok && file.exists;
  };
  // Resolution is Ok for a file that does not exist as long as its directory does, so X.TXT need
  // not be there. The lambda above also asks for file.exists.
  const auto directoryFound = [](const std::string& fileSpec) {
    ResolvedFile file;
    return resolveFile(normalized(fileSpec), file) == HostStatus::Ok;
  };
  // Relative names, and names from the root without a letter, are on the share.
  EXPECT_EQ(normalized("HERE.TXT").hostRoot, "\\\\tormex\\share");
  EXPECT_TRUE(found("HERE.TXT"));
  EXPECT_TRUE(found("\\" + sub + "\\HERE.TXT"));
  // Without a letter the root is that of the share, which is expected to hold no WINDOWS
  // directory. The same path with C: in front resolves below.
  EXPECT_FALSE(directoryFound("\\WINDOWS\\X.TXT"));
  // A drive letter, C: included, names that host drive.
  EXPECT_EQ(normalized("C:\\WINDOWS\\X.TXT").hostRoot, "C:");
  EXPECT_TRUE(directoryFound("C:\\WINDOWS\\X.TXT"));
  EXPECT_TRUE(directoryFound("c:\\windows\\system32\\"));
  EXPECT_FALSE(found("C:\\" + sub + "\\HERE.TXT"));
}

TEST(WindowsNames, AShareAsWorkingDirectoryIsADriveOfItsOwn) {
  // \\tormex\share is a directory that cmake/wine-run.sh gives Wine as a share.
  const fs::path share = L"\\\\tormex\\share";
  ASSERT_TRUE(fs::is_directory(share)) << "the test share is missing";
  // The share outlives the test and may serve several runs at once, so the process id keeps their
  // directories apart.
  const std::string sub = "tormex-test-" + std::to_string(::GetCurrentProcessId());
  fs::create_directories(share / sub);
  test::writeFile(share / sub / "HERE.TXT", "share");
  {
    // The inner block ends the stay in this directory before remove_all, since Windows does not
    // delete a directory that is some process's working directory.
    WorkingDirectory here(share / sub);
    expectShareIsTheCurrentDrive(sub);
  }
  fs::remove_all(share / sub);
}

TEST(WindowsFiles, DeviceNamesAreNeverOpened) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  for (const char* device : {"CON", "nul", "PRN.TXT", "aux.sr", "COM1", "lpt9.x", "Com3.dat"}) {
    ResolvedFile file;
    // Resolving a device name succeeds and marks it as existing but not regular. The refusal comes
    // only from the open calls, with or without an extension on the name.
    ASSERT_EQ(resolveFile(normalized(device), file), HostStatus::Ok) << device;
    EXPECT_TRUE(file.exists) << device;
    EXPECT_FALSE(file.regular) << device;
    int fd = -1;
    EXPECT_EQ(openForOutput(file, fd), HostStatus::AccessDenied) << device;
    EXPECT_EQ(openForInput(file, fd), HostStatus::AccessDenied) << device;
  }
  // Names that only begin like a device are files.
  int fd = -1;
  // Device numbers have one digit, so COM10 is an ordinary file name although it begins with COM1.
  ASSERT_EQ(openOutput("CONSOLE.TXT", fd), HostStatus::Ok);
  closeFile(fd);
  ASSERT_EQ(openOutput("COM10", fd), HostStatus::Ok);
  closeFile(fd);
  EXPECT_TRUE(fs::exists(dir.path() / "CONSOLE.TXT"));
}

TEST(WindowsFiles, ReadOnlyRefusesOutputButNotInput) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  const fs::path path = dir.write("locked.txt", "abc");
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  int fd = -1;
  // The upper-case spelling finds locked.txt, so the refusal comes from the attribute and not from
  // a failed lookup.
  EXPECT_EQ(openOutput("LOCKED.TXT", fd), HostStatus::AccessDenied);
  ASSERT_EQ(openInput("LOCKED.TXT", fd), HostStatus::Ok);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(readBlock(fd, buffer, sizeof buffer, got), HostStatus::Ok);
  EXPECT_EQ(std::string(buffer, got), "abc");
  // After the close the attribute is cleared, because Windows refuses to delete a read-only file
  // and the temporary directory has to go.
  closeFile(fd);
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, HiddenAndSystemFilesDoNotMatchASearchButOpen) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  const fs::path hidden = dir.write("a.txt", "hidden");
  const fs::path system = dir.write("b.txt", "system");
  dir.write("c.txt", "plain");
  ASSERT_TRUE(::SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW(system.c_str(), FILE_ATTRIBUTE_SYSTEM));
  // a.txt and b.txt are passed over because of their attributes, leaving c.txt. The result is the
  // bare name in upper case, and an empty string stands for no match, even when the pattern is the
  // exact name of a hidden file.
  EXPECT_EQ(findFirstMatch(normalized("*.TXT")), "C.TXT");
  EXPECT_EQ(findFirstMatch(normalized("A.TXT")), "");
  EXPECT_EQ(findFirstMatch(normalized("B.TXT")), "");
  int fd = -1;
  ASSERT_EQ(openInput("a.txt", fd), HostStatus::Ok);
  closeFile(fd);
}

TEST(WindowsFiles, AFileHeldByAnotherProgramIsASharingConflict) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  const fs::path path = dir.write("held.sr", "x");
  int fd = -1;
  {
    // Another program holds the file open for writing, allowing others to
    // read (a spreadsheet, say): output is refused, input allowed.
    const HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openOutput("HELD.SR", fd), HostStatus::SharingConflict);
    // Windows checks sharing in both directions: the holder has write access, so this open
    // succeeds only because openForInput itself allows others to write.
    ASSERT_EQ(openInput("HELD.SR", fd), HostStatus::Ok);
    closeFile(fd);
    ::CloseHandle(held);
  }
  {
    // Held for itself alone: both are refused.
    const HANDLE held =
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A share mode of 0 lets nobody else in, whatever access is asked for.
    EXPECT_EQ(openOutput("HELD.SR", fd), HostStatus::SharingConflict);
    EXPECT_EQ(openInput("HELD.SR", fd), HostStatus::SharingConflict);
    ::CloseHandle(held);
  }
  ASSERT_EQ(openOutput("HELD.SR", fd), HostStatus::Ok);
  // While we write, others may read but not write.
  const HANDLE reader =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  // The reader has to offer FILE_SHARE_WRITE because fd already has write access. Without it the
  // open would fail through the reader's own share mode and say nothing about ours.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
  const HANDLE writer =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  // This handle offers every sharing that fd needs, so the refusal can only come from
  // openForOutput not sharing write access.
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  closeFile(fd);
}

TEST(WindowsFiles, ACreatedFileKeepsTheSpelledCaseInItsShape) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  int fd = -1;
  ASSERT_EQ(openOutput("abcdefghij", fd), HostStatus::Ok);
  std::size_t written = 0;
  EXPECT_EQ(writeBlock(fd, "data", 4, written), HostStatus::Ok);
  closeFile(fd);
  // Ten characters without a dot are cut into eight for the name and the rest for the extension:
  // abcdefghij becomes abcdefgh.ij.
  EXPECT_EQ(test::readFile(dir.path() / "abcdefgh.ij"), "data");
  // Found again by its DOS form, and replaced in place.
  ASSERT_EQ(openOutput("ABCDEFGH.IJ", fd), HostStatus::Ok);
  EXPECT_EQ(cutToEmpty(fd), HostStatus::Ok);
  closeFile(fd);
  EXPECT_EQ(test::readFile(dir.path() / "abcdefgh.ij"), "");
}

TEST(WindowsFiles, TwoNamesOfOneFileAreOneFile) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  const fs::path path = dir.write("one.txt", "x");
  // A hard link gives one file two directory entries. Equal identities for ONE.TXT and two.txt
  // therefore cannot come from comparing paths.
  fs::create_hard_link(path, dir.path() / "two.txt");
  ResolvedFile one, two, three;
  ASSERT_EQ(resolveFile(normalized("ONE.TXT"), one), HostStatus::Ok);
  ASSERT_EQ(resolveFile(normalized("two.txt"), two), HostStatus::Ok);
  ASSERT_EQ(resolveFile(normalized(".\\One.Txt"), three), HostStatus::Ok);
  EXPECT_EQ(one.identity, two.identity);
  EXPECT_EQ(one.identity, three.identity);
  int fd = -1;
  ASSERT_EQ(openForInput(one, fd), HostStatus::Ok);
  FileIdentity opened;
  EXPECT_EQ(fileIdentity(fd, opened), HostStatus::Ok);
  // The identity read from the open descriptor has to match the one found by name before the open,
  // or the two could not be compared with each other.
  EXPECT_EQ(opened, one.identity);
  closeFile(fd);
}

TEST(WindowsFiles, ADeepWorkingDirectoryNeverFails) {
  TempDir dir;
  fs::path deep = dir.path();
  while (deep.native().size() < 400) deep /= "directory-of-a-long-name";
  std::error_code error;
  fs::create_directories(fs::path(L"\\\\?\\" + deep.native()), error);
  ASSERT_FALSE(error) << error.message();
  // The prefixed form is tried first and the plain one only if that fails. When both fail the test
  // is skipped, since the host then cannot provide the situation at all.
  if (!::SetCurrentDirectoryW((L"\\\\?\\" + deep.native()).c_str()) &&
      !::SetCurrentDirectoryW(deep.c_str())) {
    GTEST_SKIP() << "this host keeps no working directory that long";
  }
  int fd = -1;
  ASSERT_EQ(openOutput("result.sr", fd), HostStatus::Ok);
  std::size_t written = 0;
  EXPECT_EQ(writeBlock(fd, "deep", 4, written), HostStatus::Ok);
  closeFile(fd);
  ASSERT_EQ(openInput("RESULT.SR", fd), HostStatus::Ok);
  closeFile(fd);
  EXPECT_EQ(findFirstMatch(normalized("*.SR")), "RESULT.SR");
  ::SetCurrentDirectoryW(dir.path().c_str());
}

TEST(WindowsNames, HostNamesInCp932) {
  TempDir dir;
  WorkingDirectory here(dir.path());
  test::writeFile(dir.path() / fs::u8path("\xe5\xa3\xb2\xe4\xb8\x8a.txt"), "sales");  // 売上.txt
  test::writeFile(dir.path() / fs::u8path("caf\xc3\xa9.dat"), "x");  // café.dat: no CP932 form
  // In CP932 the two characters are 94 84 and 8F E3. Only the extension changes to upper case. The
  // é of the other file has no CP932 code, so that file does not match even *.DAT.
  EXPECT_EQ(findFirstMatch(normalized("*.TXT")), "\x94\x84\x8f\xe3.TXT");
  EXPECT_EQ(findFirstMatch(normalized("*.DAT")), "");
  int fd = -1;
  ASSERT_EQ(openInput("\x94\x84\x8f\xe3.TXT", fd), HostStatus::Ok);
  closeFile(fd);
  // A file the program names in Shift-JIS appears on the host in Unicode.
  ASSERT_EQ(openOutput("\x94\x84\x8f\xe3\x31.sr", fd), HostStatus::Ok);  // 売上1.sr
  closeFile(fd);
  // The digit 1 is written as \x31 because a hex escape takes in every hex digit after it: \x8a1
  // would be read as one oversized character.
  EXPECT_TRUE(fs::exists(dir.path() / fs::u8path("\xe5\xa3\xb2\xe4\xb8\x8a\x31.sr")));
}

TEST(WindowsNames, AWaveDashFromAMacIsTheFullWidthTilde) {
  // a〜b.txt, named on a Mac with U+301C, which code page 932 lacks: its DOS
  // form has 81 60, so the settings' A～B.TXT finds it, as on POSIX.
  TempDir dir;
  WorkingDirectory here(dir.path());
  // The literal is split before the b, which is a hex digit and would otherwise become part of the
  // \x9c escape. The literals with \x60 are split in the same way.
  test::writeFile(dir.path() / fs::u8path("a\xe3\x80\x9c"
                                          "b.txt"),
                  "wave");
  EXPECT_EQ(findFirstMatch(normalized("A*.TXT")),
            "A\x81\x60"
            "B.TXT");
  int fd = -1;
  ASSERT_EQ(openInput("A\x81\x60"
                      "B.TXT",
                      fd),
            HostStatus::Ok);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(readBlock(fd, buffer, sizeof buffer, got), HostStatus::Ok);
  // The DOS name stands for U+FF5E but the file on disk has U+301C, so reading its content shows
  // that the open went through the real host name.
  EXPECT_EQ(std::string(buffer, got), "wave");
  closeFile(fd);
}

TEST(WindowsEnvironment, PathIsADosListOfUsableDirectories) {
  // Windows limits a variable's value to 32767 characters, so with the closing null any PATH fits.
  wchar_t saved[32768];
  const DWORD n = ::GetEnvironmentVariableW(L"PATH", saved, 32768);
  ::SetEnvironmentVariableW(L"PATH", L"C:\\windows;;Z:\\bad+dir;C:\\a.b.c\\x;C:\\ok\\;Z:\\");
  ::SetEnvironmentVariableW(L"TORMEXTEST", L"caf\u00e9 \u58f2\u301c\u2212");
  // The snapshot is taken between setting and restoring the variables, and the checks come
  // afterwards, so a failed check cannot leave the altered PATH to later tests.
  const auto entries = programEnvironment();
  if (n > 0) ::SetEnvironmentVariableW(L"PATH", saved);
  ::SetEnvironmentVariableW(L"TORMEXTEST", nullptr);
  bool sawPath = false;
  bool sawValue = false;
  for (const auto& entry : entries) {
    EXPECT_NE(entry.front(), '=') << entry;  // the drives' own directories are no variables
    if (entry.starts_with("PATH=")) {
      sawPath = true;
      EXPECT_EQ(entry, "PATH=C:\\windows;C:\\ok;Z:\\");
    }
    if (entry.starts_with("TORMEXTEST=")) {
      sawValue = true;
      // é has no CP932 code and becomes a question mark. U+301C and U+2212 are mapped to 81 60 and
      // 81 7C instead of being lost.
      EXPECT_EQ(entry, "TORMEXTEST=caf? \x94\x84\x81\x60\x81\x7c");
    }
  }
  // The comparisons in the loop run only for entries that are present, so these flags make a
  // missing variable fail too.
  EXPECT_TRUE(sawPath);
  EXPECT_TRUE(sawValue);
}

}  // namespace
}  // namespace tormex::platform
