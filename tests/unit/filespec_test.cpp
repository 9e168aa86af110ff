/*
 * Checks how DOS-style file specs are turned into full names and matched against host files. The
 * first two tests call fullFileNameText directly, once for accepted text and once for text that
 * must raise a failure carrying the caller's line. The fixture then builds a temporary directory
 * mixing ordinary files with entries a search has to skip, and findFirstFile is run on it through
 * relative, wildcard and absolute specs. Relative specs depend on the process working directory,
 * so those tests enter the prepared directory before searching.
 */
#include "textio/filespec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/testsupport.h"

namespace tormex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WorkingDirectory;

using test::failureOf;

TEST(NormalizeFileSpec, GivesTheFullForm) {
  TempDir dir;
  fs::create_directory(dir.path() / "lower");
  WorkingDirectory cwd(dir.path() / "lower");
  // The working directory part is expected in its host case, so "lower" stays lower case here
  // while the typed name comes back in capitals.
  std::string here = "C:" + dir.path().string() + "\\lower\\";
  for (char& c : here) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(detail::fullFileNameText("result.dat"), here + "RESULT.DAT");
  EXPECT_EQ(detail::fullFileNameText(""), here);
  EXPECT_EQ(detail::fullFileNameText("c:/tools//tormex.mem"), "C:\\TOOLS\\TORMEX.MEM");
  // The parent step cancels "a" and leaves the root; the next test shows that "\.." with nothing
  // left to cancel is an error.
  EXPECT_EQ(detail::fullFileNameText("\\a\\.."), "C:\\");
}

TEST(NormalizeFileSpec, RaisesAtTheCallersSite) {
  const struct {
    const char* fileSpec;
    FailureCode code;
  } cases[] = {
      {"a+b", FailureCode::BadFileName},       {"\\..", FailureCode::BadFileName},
      {"\\a.b.c", FailureCode::BadFileName},   {"\\.hidden", FailureCode::BadFileName},
      {"D:x", FailureCode::DeviceUnavailable}, {"1:x", FailureCode::DeviceUnavailable},
  };
  for (const auto& c : cases) {
    // Captured on its own line and passed explicitly, so a site taken inside the lambda or the
    // library would give a different line and fail the checks below.
    const CallSite here = CallSite::current();
    const auto failure = failureOf([&] { detail::fullFileNameText(c.fileSpec, here); });
    EXPECT_EQ(failure, c.code) << c.fileSpec;
    EXPECT_EQ(failure.site.line(), here.line()) << c.fileSpec;
    const auto found = failureOf([&] { findFirstFile(c.fileSpec, here); });
    EXPECT_EQ(found, c.code) << c.fileSpec;
    EXPECT_EQ(found.site.line(), here.line()) << c.fileSpec;
  }
}

class FindFirstFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // "measurement" and "measurements" both shorten to MEASUREM.ENT, which makes that name
    // ambiguous. "a+b.txt" and "abc.defgh.txt" sort before "b.txt", so *.TXT yields B.TXT only if
    // both are passed over.
    for (const char* name :
         {"data.txt", "verylongname", "measurement", "measurements", "b.txt", "Zeta.DAT", ".hidden",
          "folder/inner.dat", "a+b.txt", "abc.defgh.txt"}) {
      dir.write(name, "x");
    }
    // The host name is UTF-8, while the table spells the same characters in Shift JIS.
    dir.write("\xe5\xa3\xb2\xe4\xb8\x8a.txt", "x");  // 売上.txt
    // Sorts ahead of "Zeta.DAT" in byte order, so a search that failed to skip directories would
    // show up in the *.* row.
    fs::create_directory(dir.path() / "Adir");
    fs::create_directory(dir.path() / "dir.txt");
    fs::create_symlink(dir.path() / "b.txt", dir.path() / "link.txt");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "broken.txt");
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "dirlink.dat");
    ::mkfifo((dir.path() / "pipe.txt").c_str(), 0644);
    dir.write("locked.txt", "x");
    // Write permission is removed only after the content is in place.
    fs::permissions(dir.path() / "locked.txt", fs::perms::owner_read);
  }

  TempDir dir;
};

TEST_F(FindFirstFile, Table) {
  WorkingDirectory cwd(dir.path());
  const std::string tempName = dir.path().filename().string();
  const std::pair<std::string, const char*> cases[] = {
      // DOS forms and case.
      {"data.txt", "DATA.TXT"},
      {"DATA.TXT", "DATA.TXT"},
      {"C:Data.Txt", "DATA.TXT"},
      {"VERYLONG.NAM", "VERYLONG.NAM"},
      {"verylongname", "VERYLONG.NAM"},
      {"MEASUREM.ENT", ""},  // ambiguous: names no file
      {"measurements", "MEASUREM.ENT"},
      {"LOCKED.TXT", "LOCKED.TXT"},  // read-only files are found
      {"link.txt", "LINK.TXT"},
      {"\x94\x84\x8f\xe3.TXT", "\x94\x84\x8f\xe3.TXT"},  // 売上.TXT
      // Wildcards, in byte order of the host names; directories, dot-files,
      // fifos, broken links and names without a DOS form never match.
      {"*.*", "ZETA.DAT"},
      {"*.TXT", "B.TXT"},
      {"D*.TXT", "DATA.TXT"},
      {"DI*.*", ""},
      {"*.DAT", "ZETA.DAT"},
      {"P*.*", ""},
      {"BR*.*", ""},
      {"A*.*", ""},
      {"*", ""},
      {"VERYLONG.*", "VERYLONG.NAM"},
      {"MEASUREM.E?T", "MEASUREM.ENT"},  // a pattern takes the first of the two
      {"\x94\x84*.*", "\x94\x84\x8f\xe3.TXT"},
      {"?.TXT", "B.TXT"},
      // An empty last component searches the directory for any file.
      {"", "ZETA.DAT"},
      {".", "ZETA.DAT"},
      {"C:", "ZETA.DAT"},
      {"folder\\", "INNER.DAT"},
      {"folder\\..", "ZETA.DAT"},
      {"FOLDER\\*.DAT", "INNER.DAT"},
      {"folder\\\\inner.dat", "INNER.DAT"},
      {"DIRLINK.DAT\\inner.dat", "INNER.DAT"},
      {"..\\" + tempName + "\\data.txt", "DATA.TXT"},
      // Names of directories, missing directories and missing files.
      {"folder", ""},
      {"dir.txt", ""},
      {"pipe.txt", ""},
      {"dirlink.dat", ""},
      {"nosuch\\data.txt", ""},
      {"data.txt\\data.txt", ""},
      {"nosuch.txt", ""},
  };
  // A well-formed spec that matches nothing gives empty text, whereas the malformed ones above
  // raise.
  for (const auto& [fileSpec, expected] : cases)
    EXPECT_EQ(findFirstFile(fileSpec), expected) << fileSpec;
}

TEST_F(FindFirstFile, AbsoluteNamesAndADeepWorkingDirectory) {
  std::string fileSpec = "C:" + dir.path().string() + "/DATA.TXT";
  EXPECT_EQ(findFirstFile(fileSpec), "DATA.TXT");

  // The working directory counts as one byte against the length limit.
  fs::path deep = dir.path();
  // Each component adds at least 30 bytes plus a separator, about 630 in all, so the full name
  // passes 600 however short the temporary path is.
  for (int i = 0; i < 20; ++i) deep /= "a-rather-long-directory-name-" + std::to_string(i);
  fs::create_directories(deep);
  test::writeFile(deep / "result.sr", "x");
  WorkingDirectory cwd(deep);
  EXPECT_EQ(findFirstFile("result.sr"), "RESULT.SR");
  EXPECT_GT(detail::fullFileNameText("result.sr").size(), 600u);
}

}  // namespace
}  // namespace tormex
