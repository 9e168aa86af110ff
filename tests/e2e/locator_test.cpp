// The search for the settings file and the driver's checks, through runs of
// the built program: every console byte and the exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

// " ファイルが見つかりません" and "が見つからない" in Shift-JIS.
const std::string kCannotBeFound =
    "\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1";
// Unlike the text above it has no leading blank, because it follows the file name directly, as in
// "FROMB.TXT" plus this text. The other one ends the settings file's own line; this one reports a
// data or template file that the settings name.
const std::string kIsNotFound = "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2";

// A complete settings file whose data file is named by dataFile.
std::string settingsNaming(const std::string& dataFile, const std::string& templateFile = "MODEL") {
  return "data\r\n" + dataFile + "\r\nbase\r\nOUT\r\ntemplate\r\n" + templateFile +
         "\r\nwidth\r\n8\r\nfields\r\n1,2\r\nA,B\r\n";
}

// Runs the program in dir, or in subdir below it, with the base environment changed by extraEnv.
// Each entry has the form NAME=value and replaces an entry of the same name.
RunResult runIn(const TempDir& dir, std::vector<std::string> extraEnv,
                const std::string& subdir = "") {
  RunOptions options;
  options.workingDirectory = dir.path() / subdir;
  options.environment = baseEnvironment();
  for (auto& entry : extraEnv) {
    const auto key = entry.substr(0, entry.find('='));
    // The "=" belongs to the comparison: with "PATH=/x" the key is "PATH", and an entry such as
    // "PATHEXT=..." stays. Removing the old entry first leaves one value per name, so the result
    // does not depend on which duplicate would win.
    std::erase_if(options.environment,
                  [&](const std::string& e) { return e.rfind(key + "=", 0) == 0; });
    options.environment.push_back(std::move(entry));
  }
  return runProgram(options);
}

TEST(Locator, NotFoundWithoutVelkaPrintsTheDefaultBranchLine) {
  TempDir dir;
  const auto result = runIn(dir, {});
  EXPECT_EQ(result.output, "  TORMEX.MEM" + kCannotBeFound + "\r\n");
  EXPECT_EQ(result.exitStatus, 1);
  // Neither VELKA nor PATH set at all.
  RunOptions bare;
  bare.workingDirectory = dir.path();
  const auto withoutPath = runProgram(bare);
  EXPECT_EQ(withoutPath.output, "  TORMEX.MEM" + kCannotBeFound + "\r\n");
  EXPECT_EQ(withoutPath.exitStatus, 1);
}

TEST(Locator, NotFoundWithTheMachinesOwnPath) {
  // The real PATH, dot-directories and all, must not make the search fail.
  TempDir dir;
  std::filesystem::create_directories(dir.path() / ".local" / "bin");
  const char* hostPath = std::getenv("PATH");
  // The trailing "::" adds empty items and /no/such/dir one that does not exist; the search has to
  // pass over both and still end in the plain not-found line.
  const auto result = runIn(dir, {"PATH=" + (dir.path() / ".local/bin").string() + ":" +
                                  (hostPath ? hostPath : "/usr/bin") + ":/no/such/dir::"});
  EXPECT_EQ(result.output, "  TORMEX.MEM" + kCannotBeFound + "\r\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(Locator, NotFoundInVelkaPrintsTheVariableBranchLine) {
  TempDir dir;
  dir.write("A/readme.txt", "x");
  dir.write("B/readme.txt", "x");
  // The current directory holds the file, but VELKA is searched alone.
  dir.write("TORMEX.MEM", settingsNaming("NODATA.TXT"));
  for (const std::string velka : {"A;B", "A;B;", " A;B "}) {
    const auto result = runIn(dir, {"VELKA=" + velka});
    EXPECT_EQ(result.output, "   VELKA TORMEX.MEM" + kCannotBeFound + "\r\n") << velka;
    EXPECT_EQ(result.exitStatus, 1);
  }
}

TEST(Locator, FirstVelkaDirectoryThatHoldsTheFileWins) {
  TempDir dir;
  dir.write("A/readme.txt", "x");
  // No data file exists in this test, so the run stops at the data file check, and the name it
  // prints tells which settings file was read. The lower-case name also shows that the match
  // ignores case.
  dir.write("B/tormex.mem", settingsNaming("FROMB.TXT"));
  dir.write("C/TORMEX.MEM", settingsNaming("FROMC.TXT"));
  // An empty item searches the root, and an item ending in "\" gets a
  // second one (B\\tormex.mem is read); b names the directory B.
  for (const std::string velka : {"A;B;C", "A;;B", ";B", "B\\", "A;B\\;C", "b;C"}) {
    const auto result = runIn(dir, {"VELKA=" + velka});
    // The data file name is relative to the current directory, not to B.
    EXPECT_EQ(result.output, "FROMB.TXT" + kIsNotFound + "\r\n") << velka;
    EXPECT_EQ(result.exitStatus, 1);
  }
  // Absolute DOS forms work too.
#ifdef _WIN32
  const std::string absolute = (dir.path() / "C").make_preferred().string();
#else
  // The host's root stands for drive C: here, so /tmp/x/C becomes C:\tmp\x\C.
  std::string absolute = "C:" + (dir.path() / "C").string();
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
#endif
  const auto second = runIn(dir, {"VELKA=" + absolute});
  EXPECT_EQ(second.output, "FROMC.TXT" + kIsNotFound + "\r\n");
}

TEST(Locator, EmptyOrBlankVelkaSearchesTheCurrentDirectoryThenPath) {
  TempDir dir;
  dir.write("here/TORMEX.MEM", settingsNaming("HERE.TXT"));
  dir.write("onpath/TORMEX.MEM", settingsNaming("ONPATH.TXT"));
  for (const std::string velka : {"VELKA=", "VELKA=   "}) {
    // The current directory "here" holds a settings file, so it is read without PATH being needed.
    const auto inCurrent = runIn(dir, {velka}, "here");
    EXPECT_EQ(inCurrent.output, "HERE.TXT" + kIsNotFound + "\r\n") << velka;
#ifdef _WIN32
    const std::string path =
        "PATH=C:\\windows;" + (dir.path() / "onpath\\").make_preferred().string();
#else
    const std::string path = "PATH=/usr/bin:" + (dir.path() / "onpath").string() + "/";
#endif
    // Run from dir itself, which has no TORMEX.MEM, so the search has to go on to PATH; the
    // separator at the end of that item must do no harm.
    const auto onPath = runIn(dir, {velka, path});
    EXPECT_EQ(onPath.output, "ONPATH.TXT" + kIsNotFound + "\r\n") << velka;
    EXPECT_EQ(onPath.exitStatus, 1);
  }
}

TEST(Locator, DirectoryOrDotFileOfThatNameIsNotFound) {
  TempDir dir;
  // One run covers both cases: the directory lies in the current directory, the dot file in the
  // one on PATH.
  std::filesystem::create_directories(dir.path() / "TORMEX.MEM");
  dir.write("sub/.TORMEX.MEM", "x");
  const auto result = runIn(dir, {"PATH=" + (dir.path() / "sub").string()});
  EXPECT_EQ(result.output, "  TORMEX.MEM" + kCannotBeFound + "\r\n");
}

TEST(Locator, BlankBeforeADriveInVelkaIsABadFileNameInTheSharedModule) {
  TempDir dir;
  dir.write("A/readme.txt", "x");
  // A lacks the settings file, so the search reaches the second item, " C:\BIN", whose blank
  // stands before the drive letter.
  const auto result = runIn(dir, {"VELKA=A; C:\\BIN"});
  EXPECT_EQ(maskReportLine(result.output),
            "\r\nBad file name in module ombrix   at address 0020:????\r\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST(Locator, AnotherDriveIsDeviceUnavailable) {
  TempDir dir;
  // A drive other than C: ends the run with a runtime error and status 255, not with the not-found
  // line and status 1.
  const auto result = runIn(dir, {"VELKA=D:\\TOOLS"});
  EXPECT_EQ(maskReportLine(result.output),
            "\r\nDevice unavailable in module ombrix   at address 0020:????\r\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST(Driver, ReportsTheDataFileFirstThenTheDerivedTemplateName) {
  struct Case {
    std::vector<std::string> files;
    std::string templateLine;
    std::string output;
  };
  // In the first row both files are missing and only the data file is reported. "MODEL" gains
  // ".sr", while the extension of "MODEL.OLD" is replaced by ".SR", so the existing MODEL.OLD does
  // not count. A directory in the name is kept as written.
  const Case cases[] = {
      {{}, "MODEL", "DATA.TXT" + kIsNotFound + "\r\n"},
      {{"DATA.TXT"}, "MODEL", "MODEL.sr" + kIsNotFound + "\r\n"},
      {{"DATA.TXT", "MODEL.OLD"}, "MODEL.OLD", "MODEL.SR" + kIsNotFound + "\r\n"},
      {{"DATA.TXT"}, "..\\TPL\\MODEL", "..\\TPL\\MODEL.sr" + kIsNotFound + "\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("TORMEX.MEM", settingsNaming("DATA.TXT", c.templateLine));
    for (const auto& f : c.files) dir.write(f, "");
    const auto result = runIn(dir, {});
    EXPECT_EQ(result.output, c.output) << c.templateLine;
    EXPECT_EQ(result.exitStatus, 1);
    // Nothing is created before the conversion starts.
    EXPECT_EQ(readTree(dir.path()).size(), c.files.size() + 1);
  }
}

TEST(Driver, EmptyTemplateNameIsABadFileName) {
  TempDir dir;
  dir.write("TORMEX.MEM", settingsNaming("DATA.TXT", ""));
  // The data file is checked first, so it must exist for the run to get as far as the empty
  // template name.
  dir.write("DATA.TXT", "");
  const auto result = runIn(dir, {});
  EXPECT_EQ(maskReportLine(result.output),
            "\r\nBad file name in module tormex   at address 0010:????\r\n");
  EXPECT_EQ(result.exitStatus, 255);
}

TEST(Driver, TenLineSettingsFileEndsWithInputPastEndOfFile) {
  TempDir dir;
  std::string settings = settingsNaming("DATA.TXT");
  // Cutting at the start of "A,B" leaves ten whole lines, the tenth still ending in CR LF.
  settings.resize(settings.rfind("A,B"));  // the eleventh line removed
  dir.write("TORMEX.MEM", settings);
  // DATA.TXT is not created, yet the error is about the settings: they are read to the end before
  // the data file is looked for.
  const auto result = runIn(dir, {});
  EXPECT_EQ(maskReportLine(result.output),
            "\r\nInput past end of file in module tormex   at address 0011:????\r\n");
  EXPECT_EQ(result.exitStatus, 255);
}

}  // namespace
}  // namespace tormex::test
