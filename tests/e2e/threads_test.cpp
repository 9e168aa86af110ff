// Record lines formatted ahead on other threads: runs of the built program
// on data big enough for the lookahead, with several threads and with none
// (TORMEX_THREADS), give the same exit status, the same standard output and
// error and the same files, byte for byte, however the run ends.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

using Tree = std::map<std::string, std::string>;

// Column 2 numeric ("#####.##", field 1), column 3 text (field 2), columns 1
// and 4 default texts; fields of eight bytes.
const std::string kSettings =
    crLfLines({"data", "DATA.TXT", "base", "OUT", "template", "MODEL", "width", "8",
               "fields, then defaults", "0,1,2,0", "P,,,-"});
const std::string kModel = crLfLines(fourColumnTemplateLines());

// About 2.4 MB of record lines: numbers of every form, numeric fields that
// are no number or too wide for the picture, short lines, Shift-JIS text,
// a blank line (a new section) every 40,000 lines; what is put in at a line
// (by its number) replaces that line.
std::string data(const std::map<int, std::string>& put = {}) {
  std::mt19937 random(23);
  const char* const numbers[] = {"   12.5 ", "-3.25   ", "  1E+03 ", " 0.005  ",
                                 "        ", "  7D-02 ", "+42     ", "  -0    "};
  std::string bytes;
  for (int i = 1; i <= 130000; ++i) {
    if (const auto it = put.find(i); it != put.end()) {
      bytes += it->second + "\r\n";
      continue;
    }
    if (i % 40000 == 0) bytes += "\r\n";
    const unsigned pick = random() % 100;
    std::string field = numbers[random() % 8];
    if (pick == 0) field = "  abc   ";  // not a number: a warning
    if (pick == 1) field = " 1234567";  // too wide: "%" and a warning
    std::string text = "T" + std::to_string(random() % 100000);
    if (pick == 2) text = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語
    text.resize(8, ' ');
    std::string line = field + text;
    if (pick == 3) line.resize(12);  // the text field cut short
    if (pick == 4) line.resize(6);   // no text field: the default text
    bytes += line + (i % 3 == 0 ? "\r" : "\r\n");
  }
  return bytes;
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
  Tree after;
};

Outcome run(const std::string& dataBytes, const std::string& threads,
            std::optional<long> fileSizeLimit, const std::string& settings) {
  TempDir dir;
  dir.write("TORMEX.MEM", settings);
  dir.write("MODEL.sr", kModel);
  dir.write("DATA.TXT", dataBytes);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = baseEnvironment();
  options.environment.push_back("TORMEX_THREADS=" + threads);
  options.fileSizeLimit = fileSizeLimit;
  const RunResult result = runProgram(options);
  return {result.exitStatus, result.output, result.errors, readTree(dir.path())};
}

// Returns the run with no thread besides the conversion's.
Outcome expectSameAsAlone(const std::string& dataBytes, int status,
                          std::optional<long> fileSizeLimit = std::nullopt,
                          const std::string& settings = kSettings) {
  const Outcome alone = run(dataBytes, "0", fileSizeLimit, settings);
  EXPECT_EQ(alone.status, status) << alone.errors;
  if (alone.status != status) return alone;
  for (const std::string threads : {"2", "5"}) {
    SCOPED_TRACE("TORMEX_THREADS=" + threads);
    const Outcome ahead = run(dataBytes, threads, fileSizeLimit, settings);
    EXPECT_EQ(ahead.status, alone.status);
    EXPECT_TRUE(ahead.output == alone.output) << "standard output differs";
    EXPECT_EQ(ahead.errors, alone.errors);
    EXPECT_EQ(ahead.after.size(), alone.after.size());
    for (const auto& [name, bytes] : alone.after) {
      EXPECT_TRUE(ahead.after.count(name) && ahead.after.at(name) == bytes) << name << " differs";
    }
  }
  return alone;
}

// Four sections, with warnings about fields that are no numbers and values
// too wide.
TEST(Threads, SectionsAndWarnings) {
  const std::string bytes = data();
  ASSERT_GT(bytes.size(), 2u << 20);
  expectSameAsAlone(bytes, 0);
}

// A column that fails in the middle of the data ("%" asks for a whole
// number): the files before it complete, the console up to the failing
// column, the same explanation.
TEST(Threads, FailureInTheMiddle) { expectSameAsAlone(data({{70001, "   1.5% T1"}}), 255); }

// Lines the data channel does not read in place (a NUL, an LF before the
// CR) and a line past the text limit, which fails.
TEST(Threads, LinesReadOtherwise) {
  expectSameAsAlone(data({{50000, std::string("   1\0.5 ABC", 11)}, {50001, "   2.5\nDEF"}}), 0);
  expectSameAsAlone(data({{90000, std::string(40000, '1')}}), 255);
}

// TABs and LFs inside lines and in a default text, which the console
// shows otherwise than the rest.
TEST(Threads, TabsAndLineFeedsInside) {
  const std::map<int, std::string> put = {
      {20000, "   2.5  T\tAB"}, {20001, "  -1.5  T\nAB"}, {20002, "\t  3  \x01\x1b"}};
  EXPECT_NE(expectSameAsAlone(data(put), 0).output.find("T\tAB"), std::string::npos);
  std::string settings = kSettings;
  settings.replace(settings.find("P,,,-"), 5, "P\tQ,,,-");
  EXPECT_NE(expectSameAsAlone(data(put), 0, std::nullopt, settings).output.find("P\tQ"),
            std::string::npos);
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The disk fills up in the middle of the first section's file (a file size
// limit): the file holds the bytes it took, the console what it took whole.
TEST(Threads, DiskFullInTheMiddle) { expectSameAsAlone(data(), 255, 700000L); }
#endif

}  // namespace
}  // namespace tormex::test
