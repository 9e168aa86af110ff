/*
 * Runs the host file layer against real files, links and pipes in a temporary directory. A DOS
 * spelling goes through fullFormOnHost and resolveFile into a ResolvedFile, which the open
 * functions turn into a descriptor for reading, cutting, writing and closing. Resolution and
 * opening are judged separately: a missing or ambiguous last component still resolves with Ok, and
 * the open then decides what to report. The tests that stand outside the fixture cover writes that
 * run out of room and the current directory.
 */
#include "platform/hostfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/hostconsole.h"
#include "platform/resolver.h"
#include "support/testsupport.h"

namespace tormex::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The DOS spelling of a host path below a temporary directory.
std::string dosName(const fs::path& directory, const std::string& relative) {
  // Joins first and converts after, so slashes in either part become backslashes: "/tmp/t" with
  // "sub" gives "C:\tmp\t\sub". Working byte by byte leaves Shift-JIS names whole, as no trail
  // byte equals '/'.
  std::string text = "C:" + directory.string() + "\\" + relative;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Chains the two look-up steps the tests need. A name that fullFormOnHost refuses is recorded as a
// failure but does not stop the call, so resolveFile still runs on whatever the name then holds.
HostStatus resolve(const std::string& fileSpec, ResolvedFile& file) {
  NormalizedName name;
  EXPECT_EQ(fullFormOnHost(fileSpec, name), NameStatus::Ok) << fileSpec;
  return resolveFile(name, file);
}

// Each test gets a fresh tree whose names collide on purpose. "measurement" and "measurements"
// both shorten to MEASUREM.ENT, and "Case.txt" and "CASE.TXT" differ only in case, so the host
// file system must be case-sensitive.
class HostFs : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"data.txt", "verylongname", "measurement", "measurements", "Readme.Txt", "abcdefghijk",
          "ABCDEFGH.IJK", "Case.txt", "CASE.TXT", "sub/inner.txt"}) {
      // The contents are the file's own name, so a later read shows which file was really opened.
      dir.write(name, name);
    }
    dir.write("\xe5\xa3\xb2\xe4\xb8\x8a.txt", "sales");  // 売上.txt
    fs::create_directory(dir.path() / "folder");
    fs::create_directory(dir.path() / "AB.TXT");  // a directory and a file share...
    dir.write("ab.txt", "file");                  // ...one DOS form
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "linked");
    fs::create_symlink(dir.path() / "data.txt", dir.path() / "alias.txt");
  }

  std::string name(const std::string& relative) const { return dosName(dir.path(), relative); }

  TempDir dir;
};

TEST_F(HostFs, ResolvesOneComponentAtATime) {
  const struct {
    const char* fileSpec;
    const char* host;  // nullptr: nothing matches
    bool ambiguous = false;
  } cases[] = {
      {"data.txt", "data.txt"},
      {"DATA.TXT", "data.txt"},          // ignoring case
      {"VERYLONG.NAM", "verylongname"},  // the one DOS form
      {"verylongname", "verylongname"},  // spelled
      {"MEASUREM.ENT", nullptr, true},   // two share the DOS form
      {"measurements", "measurements"},  // spelled wins
      {"abcdefgh.ijk", "ABCDEFGH.IJK"},  // case beats the shared DOS form
      {"case.txt", nullptr, true},       // two equal ignoring case
      {"CASE.TXT", "CASE.TXT"},
      {"Case.txt", "Case.txt"},
      {"ab.txt", "ab.txt"},
      {"SUB\\INNER.TXT", "sub/inner.txt"},
      {"linked\\inner.txt", "linked/inner.txt"},  // a link to a directory
      {"sub\\\\inner.txt", "sub/inner.txt"},      // empty component
      {"sub\\..\\data.txt", "data.txt"},
      {"alias.txt", "alias.txt"},
      {"\x94\x84\x8f\xe3.TXT", "\xe5\xa3\xb2\xe4\xb8\x8a.txt"},  // 売上.TXT
      {"result", nullptr},
  };
  // The status speaks for the directories on the way and the flags for the last component, which
  // is why even "result" and "MEASUREM.ENT" must give Ok.
  for (const auto& c : cases) {
    ResolvedFile file;
    ASSERT_EQ(resolve(name(c.fileSpec), file), HostStatus::Ok) << c.fileSpec;
    EXPECT_EQ(file.exists, c.host != nullptr) << c.fileSpec;
    EXPECT_EQ(file.ambiguous, c.ambiguous) << c.fileSpec;
    if (c.host != nullptr) {
      // The path keeps a link's own name, as in "alias.txt", while the regular flag describes the
      // file the link leads to.
      EXPECT_EQ(file.hostPath, (dir.path() / c.host).string()) << c.fileSpec;
      EXPECT_TRUE(file.regular) << c.fileSpec;
    }
  }
}

TEST_F(HostFs, DirectoriesOfTheNameMustExist) {
  // Four ways for a leading component to fail: absent, a plain file, a DOS form shared by two
  // files, and a link that leads to a file.
  for (const char* fileSpec : {"nosuch\\x", "data.txt\\x", "MEASUREM.ENT\\x", "alias.txt\\x"}) {
    ResolvedFile file;
    EXPECT_EQ(resolve(name(fileSpec), file), HostStatus::PathNotFound) << fileSpec;
  }
  // A directory component matches directories only: AB.TXT is the directory
  // although ab.txt, a file, has the same DOS form.
  ResolvedFile file;
  // The last component "x" does not exist yet. That is still Ok, with the path where it would be
  // created.
  ASSERT_EQ(resolve(name("ab.TXT\\x"), file), HostStatus::Ok);
  EXPECT_EQ(file.hostPath, (dir.path() / "AB.TXT" / "x").string());
  EXPECT_FALSE(file.exists);
  fs::create_directory(dir.path() / "AB.TXT" / "x");
  ASSERT_EQ(resolve(name("ab.TXT\\x"), file), HostStatus::Ok);
  EXPECT_TRUE(file.exists);
  // A directory as last component counts as existing but not as regular, and the open functions
  // refuse such a file.
  EXPECT_FALSE(file.regular);
}

TEST_F(HostFs, NewFilesKeepTheProgramsCaseIn83Shape) {
  // Only the shape changes, not the case: the ten letters of "abcdefghij" split after the eighth
  // into "abcdefgh.ij". Shift-JIS bytes in the name become UTF-8 on the host.
  const std::pair<const char*, const char*> cases[] = {
      {"result.sr", "result.sr"},
      {"OUTPUT.sr", "OUTPUT.sr"},
      {"abcdefghij", "abcdefgh.ij"},
      {"sub\\New.Dat", "sub/New.Dat"},
      {"\x94\x84\x8f\xe3"
       "1.sr",
       "\xe5\xa3\xb2\xe4\xb8\x8a"
       "1.sr"},  // 売上1.sr
  };
  for (const auto& [fileSpec, host] : cases) {
    ResolvedFile file;
    ASSERT_EQ(resolve(name(fileSpec), file), HostStatus::Ok) << fileSpec;
    EXPECT_FALSE(file.exists) << fileSpec;
    EXPECT_EQ(file.hostPath, (dir.path() / host).string()) << fileSpec;
    int fd = -1;
    // Opening is what creates the file. Resolving alone must leave the directory as it was, as the
    // exists check above shows.
    ASSERT_EQ(openForOutput(file, fd), HostStatus::Ok) << fileSpec;
    EXPECT_EQ(closeFile(fd), HostStatus::Ok);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / host)) << fileSpec;
  }
}

TEST_F(HostFs, RelativeNamesAndClimbingAboveTheWorkingDirectory) {
  test::WorkingDirectory cwd(dir.path() / "sub");
  const std::pair<const char*, const char*> cases[] = {
      {"inner.txt", "sub/inner.txt"},
      {"..\\DATA.TXT", "data.txt"},
      {"..\\linked\\INNER.TXT", "linked/inner.txt"},
  };
  for (const auto& [fileSpec, host] : cases) {
    ResolvedFile file;
    ASSERT_EQ(resolve(fileSpec, file), HostStatus::Ok) << fileSpec;
    EXPECT_TRUE(file.exists) << fileSpec;
    // Canonical paths compare the file reached rather than its spelling, since a relative name may
    // resolve to a path written differently from the expected one.
    EXPECT_EQ(fs::canonical(file.hostPath), fs::canonical(dir.path() / host)) << fileSpec;
  }
}

// Identity belongs to the file, not to its path: a symbolic link and a hard link must both compare
// equal to data.txt, and another file must not.
TEST_F(HostFs, OneFileUnderSeveralNamesHasOneIdentity) {
  fs::create_hard_link(dir.path() / "data.txt", dir.path() / "hard");
  ResolvedFile first, second, third, other;
  ASSERT_EQ(resolve(name("data.txt"), first), HostStatus::Ok);
  ASSERT_EQ(resolve(name("ALIAS.TXT"), second), HostStatus::Ok);
  ASSERT_EQ(resolve(name("HARD"), third), HostStatus::Ok);
  ASSERT_EQ(resolve(name("Readme.txt"), other), HostStatus::Ok);
  EXPECT_EQ(first.identity, second.identity);
  EXPECT_EQ(first.identity, third.identity);
  EXPECT_FALSE(first.identity == other.identity);

  // A file just created has its identity from its handle.
  ResolvedFile created;
  ASSERT_EQ(resolve(name("new.txt"), created), HostStatus::Ok);
  int fd = -1;
  ASSERT_EQ(openForOutput(created, fd), HostStatus::Ok);
  FileIdentity fromHandle;
  // Taken while the descriptor is still open, then compared with the identity that a new look-up
  // by name finds after closing.
  ASSERT_EQ(fileIdentity(fd, fromHandle), HostStatus::Ok);
  closeFile(fd);
  ASSERT_EQ(resolve(name("NEW.TXT"), created), HostStatus::Ok);
  EXPECT_EQ(created.identity, fromHandle);
}

// An ambiguous name counts as NotFound here but as AccessDenied for output. The pipe has no
// writer, so a plain blocking open for reading would hang the test instead of failing it.
TEST_F(HostFs, OpenForInputOnlyRegularFiles) {
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  const std::pair<const char*, HostStatus> cases[] = {
      {"data.txt", HostStatus::Ok},         {"alias.txt", HostStatus::Ok},
      {"folder", HostStatus::AccessDenied}, {"pipe", HostStatus::AccessDenied},
      {"missing", HostStatus::NotFound},    {"MEASUREM.ENT", HostStatus::NotFound},
      {"sub\\", HostStatus::AccessDenied},
  };
  for (const auto& [fileSpec, expected] : cases) {
    ResolvedFile file;
    ASSERT_EQ(resolve(name(fileSpec), file), HostStatus::Ok) << fileSpec;
    int fd = -1;
    EXPECT_EQ(openForInput(file, fd), expected) << fileSpec;
    // A refused open leaves fd at -1, so this part runs just for "data.txt" and its link, which
    // both yield the eight bytes "data.txt".
    if (fd >= 0) {
      char buffer[64];
      std::size_t got = 0;
      EXPECT_EQ(readBlock(fd, buffer, sizeof buffer, got), HostStatus::Ok);
      EXPECT_EQ(std::string(buffer, got), "data.txt");
      // The end of the file is Ok with a count of zero, not an error status.
      EXPECT_EQ(readBlock(fd, buffer, sizeof buffer, got), HostStatus::Ok);
      EXPECT_EQ(got, 0u);
      EXPECT_EQ(closeFile(fd), HostStatus::Ok);
    }
  }
}

TEST_F(HostFs, OpenForOutputRefusals) {
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  dir.write("locked", "keep");
  // Root may open a file for writing whatever its mode, so in a run as root this refusal has to
  // come from the mode bits themselves.
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::group_read);
  // Read-only for the owner but writable for the group: still read-only.
  dir.write("groupwrite", "keep");
  fs::permissions(dir.path() / "groupwrite", fs::perms::owner_read | fs::perms::group_write);
  for (const char* fileSpec : {"locked", "groupwrite", "folder", "pipe", "MEASUREM.ENT", "sub\\"}) {
    ResolvedFile file;
    ASSERT_EQ(resolve(name(fileSpec), file), HostStatus::Ok) << fileSpec;
    int fd = -1;
    EXPECT_EQ(openForOutput(file, fd), HostStatus::AccessDenied) << fileSpec;
    EXPECT_EQ(fd, -1);
  }
  // The refusal must also leave the old contents alone.
  EXPECT_EQ(test::readFile(dir.path() / "locked"), "keep");
}

// Opening an existing file for output does not truncate it; emptying it is a separate step.
// Without cutToEmpty, writing "new" at the start would leave "newa.txt".
TEST_F(HostFs, OpenForOutputKeepsContentsUntilCut) {
  ResolvedFile file;
  ASSERT_EQ(resolve(name("DATA.TXT"), file), HostStatus::Ok);
  int fd = -1;
  ASSERT_EQ(openForOutput(file, fd), HostStatus::Ok);
  EXPECT_EQ(test::readFile(dir.path() / "data.txt"), "data.txt");
  ASSERT_EQ(cutToEmpty(fd), HostStatus::Ok);
  std::size_t written = 0;
  ASSERT_EQ(writeBlock(fd, "new", 3, written), HostStatus::Ok);
  EXPECT_EQ(written, 3u);
  ASSERT_EQ(closeFile(fd), HostStatus::Ok);
  EXPECT_EQ(test::readFile(dir.path() / "data.txt"), "new");
}

TEST_F(HostFs, CreationIsExclusiveAndFollowsTheUmask) {
  ResolvedFile file;
  // This look-up is deliberately outdated by the time of the open: file.exists stays false while
  // another file takes the name, so creation has to fail if the name is taken.
  ASSERT_EQ(resolve(name("late.txt"), file), HostStatus::Ok);
  ASSERT_FALSE(file.exists);
  // Something appears under that name after the look-up: never overwritten.
  dir.write("late.txt", "theirs");
  int fd = -1;
  EXPECT_EQ(openForOutput(file, fd), HostStatus::AccessDenied);
  EXPECT_EQ(test::readFile(dir.path() / "late.txt"), "theirs");

  const mode_t previous = ::umask(027);
  ASSERT_EQ(resolve(name("masked.txt"), file), HostStatus::Ok);
  // The status is asserted after the umask is put back, because a failing ASSERT_EQ returns at
  // once and the umask belongs to the whole process.
  const HostStatus status = openForOutput(file, fd);
  ::umask(previous);
  ASSERT_EQ(status, HostStatus::Ok);
  closeFile(fd);
  struct stat info;
  ASSERT_EQ(::stat((dir.path() / "masked.txt").c_str(), &info), 0);
  // Read and write for everyone, 0666, less the masked bits 027 leaves 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(HostFsWrite, FullDiskIsNoSpace) {
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  // Starts at a value other than zero so that the check below proves writeBlock sets the count
  // even when it fails. Every write to /dev/full fails for lack of space.
  std::size_t written = 7;
  EXPECT_EQ(writeBlock(fd, "abc", 3, written), HostStatus::NoSpace);
  EXPECT_EQ(written, 0u);
  ::close(fd);
}

TEST(HostFsWrite, ShortWriteReportsWhatWasTaken) {
  TempDir dir;
  const std::string path = (dir.path() / "limited").string();
  // The file size limit holds for the whole process, so the write runs in a
  // child that reports through its exit status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Assertion failures recorded in the child would never reach the parent, hence the exit status.
  // Leaving by _exit also skips destructors, so the child's copy of dir does not clean up while
  // the parent still needs the file.
  if (child == 0) {
    // As the program runs: the write comes back short instead of the signal.
    ignoreBreakKeyAndWriteSignals();
    // Of the 512 bytes the first call can place 100, so it reports NoSpace together with written
    // == 100. The second call starts at the limit and places none.
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(512, 'x');
    std::size_t written = 0;
    const HostStatus first = writeBlock(fd, block.data(), block.size(), written);
    std::size_t more = 0;
    const HostStatus second = writeBlock(fd, block.data(), block.size(), more);
    ::_exit(first == HostStatus::NoSpace && written == 100 && second == HostStatus::NoSpace &&
                    more == 0
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal, such as the one for exceeding the size limit, fails here rather
  // than at the exit code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(path), 100u);
}

TEST(HostFsDirectory, CurrentDirectoryIsTheHostsOwn) {
  TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  // Compared with what the host reports, not with dir.path(), because the two can differ when the
  // temporary path contains a link.
  EXPECT_EQ(currentDirectory(), std::optional<std::string>(fs::current_path().string()));
}

}  // namespace
}  // namespace tormex::platform
