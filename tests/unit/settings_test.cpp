#include "conv/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"
#include "textio/channels.h"
#include "textio/report.h"

namespace tormex {
namespace {

using test::TempDir;
using test::WorkingDirectory;

// Lines joined with CR LF, the last one too unless told otherwise.
std::string lines(const std::vector<std::string>& parts, bool finalLineEnd = true) {
  std::string bytes;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bytes += parts[i];
    if (i + 1 < parts.size() || finalLineEnd) bytes += "\r\n";
  }
  return bytes;
}

std::vector<std::string> elevenLines(const std::string& line10, const std::string& line11) {
  return {"; tormex settings", "DATA.TXT", "; output", "RESULT.DAT", "; template", "MODEL",
          "; width",           "8",        "; fields", line10,       line11};
}

class ReadSettings : public ::testing::Test {
 protected:
  ReadSettings() : cwd_(dir_.path()) {
    // Entries the reader must never touch.
    for (const std::size_t i : {0u, 49u, 50u}) {
      settings_.fieldNumbers[i] = 99;
      settings_.defaultTexts[i] = "untouched";
    }
  }
  ~ReadSettings() override { closeAllChannelsQuietly(); }

  // The failure code of reading the given settings file, 0 when none.
  int readFrom(const std::string& bytes) {
    dir_.write("TORMEX.MEM", bytes);
    return read();
  }

  int read() {
    try {
      readSettings(settings_, warnings_);
    } catch (const Failure& failure) {
      // The report names the settings reader, in the main module.
      EXPECT_TRUE(std::string_view(failure.site.file_name()).ends_with("settings.cpp"));
      EXPECT_EQ(moduleNameOf(failure.site), "tormex  ");
      return static_cast<int>(failure.code);
    }
    // Channel 1 is closed again.
    openChannel("TORMEX.MEM", 1, ChannelMode::Input);
    closeChannels({1});
    return 0;
  }

  void expectUntouched() const {
    for (const std::size_t i : {0u, 49u, 50u}) {
      EXPECT_EQ(settings_.fieldNumbers[i], 99);
      EXPECT_EQ(settings_.defaultTexts[i], "untouched");
    }
  }

  TempDir dir_;
  WorkingDirectory cwd_;
  Settings settings_;
  DataWarnings warnings_;
};

TEST_F(ReadSettings, ReadsTheElevenLines) {
  ASSERT_EQ(readFrom(lines(elevenLines("3,1,2", "A,B,C"))), 0);
  EXPECT_EQ(settings_.dataFileName, "DATA.TXT");
  EXPECT_EQ(settings_.outputBaseName, "RESULT.DAT");  // the driver shortens it
  EXPECT_EQ(settings_.templateFileName, "MODEL");
  EXPECT_EQ(settings_.fieldWidth, 8.0f);
  EXPECT_EQ(settings_.fieldNumbers[1], 3);
  EXPECT_EQ(settings_.fieldNumbers[2], 1);
  EXPECT_EQ(settings_.fieldNumbers[3], 2);
  EXPECT_EQ(settings_.fieldNumbers[4], 0);
  EXPECT_EQ(settings_.defaultTexts[3], "C");
  EXPECT_EQ(settings_.defaultTexts[4], "");
  expectUntouched();
}

TEST_F(ReadSettings, FieldNumberItemsRoundTiesToEven) {
  std::string line10 = "7,2.5,3.5,-2.5,7abc,abc,, 1 2 ,\x82\x58";  // ９ full-width
  for (int i = 10; i <= 50; ++i) line10 += "," + std::to_string(i);
  ASSERT_EQ(readFrom(lines(elevenLines(line10, ""))), 0);
  const Integer expected[] = {7, 2, 4, -2, 7, 0, 0, 12, 9};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(settings_.fieldNumbers[i + 1], expected[i]) << "entry " << i + 1;
  }
  EXPECT_EQ(settings_.fieldNumbers[48], 48);  // items after the 48th are ignored
  for (std::size_t i = 1; i <= 48; ++i) EXPECT_EQ(settings_.defaultTexts[i], "");
  expectUntouched();
}

TEST_F(ReadSettings, DefaultTextsKeepTheirBlanksAndQuotes) {
  std::string line11 = "a,, b ,\"q,r\",\x82\xa0";  // あ
  for (int i = 7; i <= 49; ++i) line11 += ",t" + std::to_string(i);
  ASSERT_EQ(readFrom(lines(elevenLines("1", line11))), 0);
  const char* expected[] = {"a", "", " b ", "\"q", "r\"", "\x82\xa0", "t7"};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(settings_.defaultTexts[i + 1], expected[i]) << "entry " << i + 1;
  }
  EXPECT_EQ(settings_.defaultTexts[48], "t48");
  expectUntouched();
}

TEST_F(ReadSettings, ACommaOnAValueLineShiftsTheLinesThatFollow) {
  // What follows the comma of line 2 is taken as line 3; line 3 then gives
  // the output base name, and so on, each value one line early.
  ASSERT_EQ(readFrom(lines({"head", "DATA.TXT,X", "OUT.DAT", "; template", "MODEL", "; width", "12",
                            "; fields", "4,5", "d,e", "never read"})),
            0);
  EXPECT_EQ(settings_.dataFileName, "DATA.TXT");
  EXPECT_EQ(settings_.outputBaseName, "OUT.DAT");
  EXPECT_EQ(settings_.templateFileName, "MODEL");
  EXPECT_EQ(settings_.fieldWidth, 12.0f);
  EXPECT_EQ(settings_.fieldNumbers[1], 4);
  EXPECT_EQ(settings_.fieldNumbers[2], 5);
  EXPECT_EQ(settings_.defaultTexts[1], "d");
  EXPECT_EQ(settings_.defaultTexts[2], "e");
}

TEST_F(ReadSettings, ANumberFollowedByBlanksAndTextShiftsToo) {
  // The number field ends at the blank; the text after it is the line 9 read.
  ASSERT_EQ(readFrom(lines({"h", "D", "h", "O", "h", "T", "h", "5 wide", "1,2", "x,y"})), 0);
  EXPECT_EQ(settings_.fieldWidth, 5.0f);
  EXPECT_EQ(settings_.fieldNumbers[1], 1);
  EXPECT_EQ(settings_.defaultTexts[2], "y");
}

TEST_F(ReadSettings, EmptyValueLinesGiveEmptyNames) {
  ASSERT_EQ(readFrom(lines({"h", "", "h", "", "h", "", "h", "", "h", "", ""})), 0);
  EXPECT_EQ(settings_.dataFileName, "");
  EXPECT_EQ(settings_.outputBaseName, "");
  EXPECT_EQ(settings_.templateFileName, "");
  EXPECT_EQ(settings_.fieldWidth, 0.0f);
}

TEST_F(ReadSettings, TrimsUnquotedNamesAndKeepsQuotedOnes) {
  ASSERT_EQ(readFrom(lines({"h", "  DATA.TXT  ", "h", "\" OUT \"", "h", "MODEL\t", "h", "\x82\x57",
                            "h", "", ""})),  // ８ full-width
            0);
  EXPECT_EQ(settings_.dataFileName, "DATA.TXT");
  EXPECT_EQ(settings_.outputBaseName, " OUT ");
  EXPECT_EQ(settings_.templateFileName, "MODEL\t");
  EXPECT_EQ(settings_.fieldWidth, 8.0f);
}

TEST_F(ReadSettings, HowTheFileEnds) {
  const auto ten = elevenLines("1", "a");
  const std::vector<std::string> first10(ten.begin(), ten.begin() + 10);
  auto twelve = ten;
  twelve.push_back("\x1A garbage");
  const std::pair<std::string, int> cases[] = {
      {lines(first10), 62},  // ten lines: line 11 is past the end
      {lines(first10, false), 62},
      {lines(ten, false), 0},  // the eleventh line needs no CR LF
      {lines(twelve), 0},      // the rest is never read
      {lines(ten) + "\x1A", 0},
      {lines({"h", "D", "h", "O", "h", "T", "h"}), 62},  // the number read meets the end
      {"", 62},
      {lines(elevenLines("40000", "a")), 6},  // beyond the Integer range
      {lines(elevenLines("1,-32769", "a")), 6},
  };
  int n = 0;
  for (const auto& [bytes, code] : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << n++);
    EXPECT_EQ(readFrom(bytes), code);
    closeAllChannelsQuietly();
  }
}

TEST_F(ReadSettings, ReadsFromTheSettingsDirectory) {
  dir_.write("CONF/tormex.mem", lines(elevenLines("2", "z")));
  settings_.settingsDirectory = "CONF\\";
  readSettings(settings_, warnings_);
  EXPECT_EQ(settings_.fieldNumbers[1], 2);
  EXPECT_EQ(settings_.defaultTexts[1], "z");
}

TEST_F(ReadSettings, AMissingFileIsFileNotFound) {
  settings_.settingsDirectory = "GONE\\";
  EXPECT_EQ(readFrom(lines(elevenLines("1", "a"))), 76);  // the directory is missing
  settings_.settingsDirectory = "";
  std::filesystem::remove(dir_.path() / "TORMEX.MEM");
  EXPECT_EQ(read(), 53);
}

}  // namespace
}  // namespace tormex
