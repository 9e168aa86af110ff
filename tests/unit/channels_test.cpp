#include "textio/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/hostconsole.h"
#include "support/testsupport.h"
#include "textio/console.h"

namespace tormex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::WorkingDirectory;

using namespace std::string_literals;

// What an action raises. The report must name the caller (this file), so
// every channel operation passes its site down.
test::Raised failureOf(const std::function<void()>& action) {
  const test::Raised raised = test::failureOf(action);
  if (raised.code != 0) {
    EXPECT_TRUE(std::string_view(raised.site.file_name()).ends_with("channels_test.cpp"))
        << raised.site.file_name();
  }
  return raised;
}

class Channels : public ::testing::Test {
 protected:
  Channels() : cwd_(dir_.path()) {}
  ~Channels() override { closeAllChannelsQuietly(); }

  // Opens a fresh file holding bytes on channel 1 for input.
  void openWith(const std::string& bytes) {
    dir_.write("in.txt", bytes);
    openChannel("IN.TXT", 1, ChannelMode::Input);
  }

  fs::path file(const std::string& name) const { return dir_.path() / name; }

  TempDir dir_;
  WorkingDirectory cwd_;
};

// ---- whole-line reads --------------------------------------------------

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(Channels, WholeLineReadsFollowTheLineEndRules) {
  // Lines are at most 32767 bytes: three of them reach beyond the first
  // block, and with `rest` the CR after them is the block's last byte.
  const std::string y(30000, 'y');
  const std::string rest(kInputBlockSize - 2 * (y.size() + 2) - 1, 'x');
  const std::string ys = y + "\r\n" + y + "\r\n";
  const LineCase cases[] = {
      {"a\nb\r\nc", {"a\nb", "c"}},  // a LF inside a line is text
      {"x\r\n\x1Ay", {"x"}},         // Ctrl-Z ends the data
      {"", {}},                      // an empty file is at its end at once
      {"\x1A"
       "abc",
       {}},                                // and so is one that begins with Ctrl-Z
      {"a\r\n", {"a"}},                    // the last line end opens no line
      {"a\r\n\r\n", {"a", ""}},            // a blank line is a line
      {"a", {"a"}},                        // the last line needs no line end
      {"a\rb", {"a", "b"}},                // a CR alone ends a line
      {"a\r\rb", {"a", "", "b"}},          // the byte after a lone CR stays
      {"a\n\rb\r\nc", {"a\n\rb", "c"}},    // LF CR is text
      {"a\n\n\r\r\nb", {"a\n\n\r", "b"}},  // the CR after the LFs stays, the next one ends
      {"\r\n\nb", {"", "\nb"}},            // only the LF right after the CR is consumed
      {"a\0b\0\r\n\0"s, {"ab", ""}},       // NUL is dropped
      {"a\n", {"a\n"}},
      {"a\r\nb\0c\r\nd\r\n"s, {"a", "bc", "d"}},  // a NUL in a later line of the block
      {"a\r\0\nb"s, {"a", "b"}},                  // NULs before the LF are dropped too
      {ys + rest + "\r\nz", {y, y, rest, "z"}},   // the LF is in the next block
      {ys + y, {y, y, y}},                        // a line across blocks
      {ys + y +
           "\x1A"
           "b\r\nc",
       {y, y, y}},  // Ctrl-Z in a later block
  };
  // Each file read line by line into a text, then as views (in place where
  // the line allows it): the same lines, and the same line count after each.
  int n = 0;
  int readInPlace = 0;
  for (const auto& c : cases) {
    std::vector<std::uint32_t> counts[2];
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "case " << n << (inPlace ? ", in place" : ""));
      openWith(c.bytes);
      std::vector<std::string> lines;
      Text spare;
      while (atEndOfFile(1) == 0) {
        Text copy;
        const std::string_view line =
            inPlace ? readLineView(1, spare) : std::string_view(copy = readLine(1));
        readInPlace += inPlace && line.data() != spare.data() ? 1 : 0;
        lines.emplace_back(line);
        counts[inPlace].push_back(nextReadLine(1));
      }
      EXPECT_EQ(lines, c.lines);
      EXPECT_EQ(atEndOfFile(1), -1);
      EXPECT_EQ(failureOf([&] { inPlace ? void(readLineView(1, spare)) : void(readLine(1)); }), 62);
      EXPECT_EQ(atEndOfFile(1), -1);  // the end stays the end
      closeChannels({1});
    }
    EXPECT_EQ(counts[0], counts[1]) << "case " << n;
    ++n;
  }
  EXPECT_GE(readInPlace, 8);
}

TEST_F(Channels, TheLastReadIsPlacedAsAnEditorCountsLinesOverEveryBlock) {
  // Lines of many lengths over four blocks, ended by CR LF or by a CR
  // alone (which an editor does not count), some with a LF inside: after
  // each read its start is placed by the LFs before it.
  std::string bytes;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; bytes.size() < 4 * kInputBlockSize; ++i) {
    starts.push_back(bytes.size());
    std::string line((i * 7919) % (i % 50 == 0 ? 30000 : 700), 'a');
    if (i % 3 == 0 && !line.empty()) line[line.size() / 2] = '\n';
    bytes += line + (i % 5 == 0 ? "\r" : "\r\n");
  }
  // Read into texts and as views; then as far as it can as views of lines
  // that a copy read elsewhere expects.
  const BytesReadElsewhere copy{bytes.data(), bytes.size(), 0};
  for (const bool expected : {false, true}) {
    openWith(bytes);
    Text spare;
    for (const std::size_t start : starts) {
      const std::string_view line =
          std::string_view(bytes).substr(start, bytes.find('\r', start) - start);
      std::string_view read;
      if (expected) {
        if (!readLineViewIf(1, copy, line, read)) {
          readLineView(1, spare);
        }
      } else if (start % 2 == 0) {
        readLine(1);
      } else {
        readLineView(1, spare);
      }
      const std::string_view before = std::string_view(bytes).substr(0, start);
      const std::size_t lastLf = before.rfind('\n');
      const FilePlace place = lastReadPlace(1);
      ASSERT_EQ(place.line, 1 + std::count(before.begin(), before.end(), '\n')) << start;
      ASSERT_EQ(place.column, lastLf == before.npos ? start + 1 : start - lastLf) << start;
    }
    closeChannels({1});
  }
}

// A line the caller expects is read in place exactly when its bytes are
// the file's and the buffer holds it whole, whether the caller's bytes come
// from a copy of the file read elsewhere or not, and however the copy is
// cut, changed or placed.
TEST_F(Channels, AnExpectedLineIsTakenOnlyWhereItsBytesAreTheFiles) {
  std::string bytes;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; bytes.size() < 3 * kInputBlockSize; ++i) {
    starts.push_back(bytes.size());
    bytes +=
        std::string(1 + (i * 7919) % (i % 40 == 0 ? 9000 : 300), static_cast<char>('a' + i % 26));
    bytes += i % 5 == 0 ? "\r" : "\r\n";
  }
  starts.push_back(bytes.size());
  struct Copy {
    const char* name;
    std::size_t cut;      // the copy is read in pieces of this size and 400 bytes more
    std::size_t changed;  // a byte of the copy made another (npos: none)
    std::size_t shift;    // the copy's bytes are those this many bytes further on
  };
  const std::size_t none = std::string::npos;
  const Copy copies[] = {
      {"whole", bytes.size(), none, 0},
      {"in pieces", 10000, none, 0},
      {"in pieces, a byte changed", 10000, kInputBlockSize + 5000, 0},
      {"in pieces, a byte in the first line changed", 10000, 0, 0},
      {"placed a byte off", 10000, none, 1},
  };
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.name);
    std::string copy = bytes.substr(c.shift) + std::string(c.shift, 'a');
    if (c.changed != none) copy[c.changed] = '#';
    // The lines as the copy has them, each with the piece read elsewhere that
    // holds it whole.
    std::vector<std::string_view> expected;
    std::vector<BytesReadElsewhere> pieces;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      const std::size_t start = starts[i];
      const std::size_t piece = start / c.cut * c.cut;
      const std::size_t length = bytes.find('\r', start) - start;
      pieces.push_back({copy.data() + piece, std::min(c.cut + 400, copy.size() - piece), piece});
      expected.push_back(std::string_view(copy).substr(start, length));
    }
    // The reads by comparison alone, then those with the copy: the same
    // lines are taken, and what is taken is the file's.
    std::vector<bool> taken[2];
    for (const bool elsewhere : {false, true}) {
      openWith(bytes);
      Text spare;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string_view line;
        const bool inPlace = elsewhere ? readLineViewIf(1, pieces[i], expected[i], line)
                                       : readLineViewIf(1, expected[i], line);
        taken[elsewhere].push_back(inPlace);
        if (!inPlace) line = readLineView(1, spare);
        const std::string_view file = std::string_view(bytes).substr(starts[i], line.size());
        ASSERT_EQ(line, file) << i;
        if (inPlace) {
          ASSERT_EQ(expected[i], file) << i;
        }
        ASSERT_EQ(nextReadLine(1), i + 2);
      }
      closeChannels({1});
    }
    EXPECT_EQ(taken[0], taken[1]);
    // Most lines lie in the buffer whole.
    if (c.shift == 0) {
      EXPECT_GT(std::count(taken[1].begin(), taken[1].end(), true), 100);
    }
  }
}

TEST_F(Channels, ALineBeyond32767BytesIsOutOfStringSpace) {
  openWith(std::string(32767, 'a') + "\r\n" + std::string(32768, 'b'));
  EXPECT_EQ(readLine(1).size(), 32767u);
  EXPECT_EQ(failureOf([] { readLine(1); }), 14);
}

TEST_F(Channels, ReadLineIntoKeepsNothingOfThePreviousLine) {
  openWith("long line\r\nab");
  Text line;
  readLine(1, line);
  readLine(1, line);
  EXPECT_EQ(line, "ab");
}

// ---- field reads -------------------------------------------------------

struct TextFieldCase {
  std::string bytes;
  std::vector<std::string> fields;
  std::string rest;  // the whole-line read after the fields ("" at the end)
};

TEST_F(Channels, TextFieldReads) {
  const TextFieldCase cases[] = {
      {"  abc  , def", {"abc", "def"}, ""},
      {"\"a,b\"", {"a,b"}, ""},
      {"\r\nx", {""}, "x"},  // an empty line gives the empty text
      {",x\r\n", {"", "x"}, ""},
      {"a,b\r\nc", {"a"}, "b"},                // the rest of the line stays
      {"\"a\"  ,b", {"a", "b"}, ""},           // spaces and one comma after the quote
      {"\"a\"  \r\nb", {"a"}, "b"},            // or one CR LF
      {"\"a\"b,c", {"a"}, "b,c"},              // anything else stays
      {"\"a\r\nb,\"\r\nc", {"a\r\nb,"}, "c"},  // a quoted text runs over lines
      {"\"abc", {"abc"}, ""},                  // the end of the data closes it
      {"\" x \"", {" x "}, ""},                // a quoted text is not trimmed
      {"\"\",z", {"", "z"}, ""},
      {"a\"b\",c", {"a\"b\"", "c"}, ""},        // a quote inside is text
      {"a\nb,c", {"ab", "c"}, ""},              // LF is dropped
      {"a\n\rb\r\nc", {"ab"}, "c"},             // and the CR right after it
      {"\t \tx y \x81\x40 \r\n", {"x y"}, ""},  // spaces, TABs; full-width space at the end
      {"\x81\x40x", {"\x81\x40x"}, ""},         // a leading full-width space stays
      {"x\t\r\n", {"x\t"}, ""},                 // a trailing TAB stays
      {"\x83\x40\r\n", {"\x83\x40"}, ""},       // ァ: its second byte 0x40 is no blank
      {"a\0b\0,\0c"s, {"ab", "c"}, ""},         // NUL is dropped
      {"\0\0 \0x"s, {"x"}, ""},
      {"ab\x1A"
       "cd",
       {"ab"},
       ""},  // Ctrl-Z ends the data
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << n++);
    openWith(c.bytes);
    for (const auto& expected : c.fields) {
      Text field = "old";
      readField(1, field);
      EXPECT_EQ(field, expected);
    }
    if (c.rest.empty()) {
      EXPECT_EQ(atEndOfFile(1), -1);
    } else {
      EXPECT_EQ(readLine(1), c.rest);
    }
    closeChannels({1});
  }
}

struct NumberFieldCase {
  std::string bytes;
  std::vector<Single> values;
  std::string rest;
};

TEST_F(Channels, NumericFieldReads) {
  const NumberFieldCase cases[] = {
      {"1, 2 ,3\r\n\r\n4", {1, 2, 3, 0, 4}, ""},  // a blank line is one field of 0
      {"1\t2", {12}, ""},                         // TAB does not end a number field
      {"12abc", {12}, ""},
      {"abc", {0}, ""},
      {"1 2", {1, 2}, ""},        // a space ends it
      {"7   x\r\n", {7}, "x"},    // the byte after the spaces stays
      {"7  \r\nx", {7}, "x"},     // the spaces, then CR LF
      {"1\n2 3", {12, 3}, ""},    // LF stays in the text and is ignored
      {"1\n\r2,3", {12, 3}, ""},  // the CR after it is dropped
      {"\"5\",6", {0, 6}, ""},    // quotes mean nothing to numbers
      {"-1.5E2xyz,", {-150}, ""},
      {"\x82\x50\x82\x51", {12}, ""},  // １２ full-width digits
      {"4\0"
       "2"s,
       {42},
       ""},  // NUL is dropped
      {"5\x1A"
       "6",
       {5},
       ""},
      {std::string(254, '\t') + "7", {7}, ""},  // within the first 255 bytes
      {std::string(255, '\t') + "7", {0}, ""},  // beyond them
      {"3.4028235E38", {3.4028235E38f}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << n++);
    openWith(c.bytes);
    for (const auto expected : c.values) {
      Single value = -99;
      readField(1, value);
      EXPECT_EQ(value, expected);
    }
    if (c.rest.empty()) {
      EXPECT_EQ(atEndOfFile(1), -1);
    } else {
      EXPECT_EQ(readLine(1), c.rest);
    }
    closeChannels({1});
  }
}

TEST_F(Channels, IntegerFieldsRoundTiesToEvenAndOverflowOutsideTheRange) {
  struct Case {
    const char* bytes;
    Integer value;
    int failure;
  };
  const Case cases[] = {
      {"2.5", 2, 0},         {"3.5", 4, 0},       {"-2.5", -2, 0},
      {"-32768", -32768, 0}, {"32767", 32767, 0}, {"-32768.5", -32768, 0},
      {"40000", 0, 6},       {"32767.5", 0, 6},   {"1.5%", 0, 13},
      {"7%", 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    openWith(c.bytes);
    Integer value = 0;
    EXPECT_EQ(failureOf([&] { readField(1, value); }), c.failure);
    if (c.failure == 0) {
      EXPECT_EQ(value, c.value);
    }
    closeChannels({1});
  }
}

TEST_F(Channels, SingleFieldsOverflowBeyondTheSingleRange) {
  for (const char* bytes : {"1E39", "-3.5E38", "1E400"}) {
    SCOPED_TRACE(bytes);
    openWith(bytes);
    Single value = 0;
    EXPECT_EQ(failureOf([&] { readField(1, value); }), 6);
    closeChannels({1});
  }
}

TEST_F(Channels, AFieldReadWithNoDataLeftIsInputPastEnd) {
  for (const std::string& bytes : {""s, "   "s, "\0 \0"s,
                                   " \x1A"
                                   "1"s}) {
    openWith(bytes);
    Text text;
    Single single = 0;
    Integer integer = 0;
    EXPECT_EQ(failureOf([&] { readField(1, text); }), 62);
    EXPECT_EQ(failureOf([&] { readField(1, single); }), 62);
    EXPECT_EQ(failureOf([&] { readField(1, integer); }), 62);
    closeChannels({1});
  }
}

TEST_F(Channels, ATextFieldBeyond32767BytesIsOutOfStringSpace) {
  openWith(std::string(32767, 'a') + ",\"" + std::string(32768, 'b') + "\"");
  Text field;
  readField(1, field);
  EXPECT_EQ(field.size(), 32767u);
  EXPECT_EQ(failureOf([&] { readField(1, field); }), 14);
}

// ---- writing and closing -----------------------------------------------

TEST_F(Channels, WritesCollectInTheBufferAndLandExactly) {
  openChannel("OUT.TXT", 3, ChannelMode::Output);
  writeText(toChannel(3), "abc", true);
  writeText(toChannel(3), "", true);
  writeText(toChannel(3), std::string_view{}, true);  // a text without storage
  writeBytes(toChannel(3), std::string_view{});
  writeText(toChannel(3), "\x82\xa0", false);                // あ
  const std::string longLine(kOutputBlockSize + 1000, 'z');  // files have no line width
  writeBytes(toChannel(3), longLine);
  // Only whole blocks have reached the file so far.
  EXPECT_EQ(fs::file_size(file("OUT.TXT")), kOutputBlockSize);
  closeChannels({3});
  EXPECT_EQ(readFile(file("OUT.TXT")), "abc\r\n\r\n\r\n\x82\xa0" + longLine);
}

TEST_F(Channels, AnOutputFileHoldsOnlyWhatWasWritten) {
  dir_.write("OLD.TXT", std::string(2000, 'o'));
  dir_.write("KEEP.TXT", "keep");
  openChannel("old.txt", 1, ChannelMode::Output);
  openChannel("KEEP.TXT", 2, ChannelMode::Output);
  writeText(toChannel(1), "new", false);
  closeChannels();  // every open channel
  EXPECT_EQ(readFile(file("OLD.TXT")), "new");
  EXPECT_EQ(readFile(file("KEEP.TXT")), "");  // opened and closed without a write
  EXPECT_EQ(test::readTree(dir_.path()).size(), 2u);
  closeChannels({1, 2, 200});  // not open: nothing happens
}

TEST_F(Channels, AMissingOutputFileIsCreatedUnderItsSpelling) {
  openChannel("result.sr", 1, ChannelMode::Output);
  writeText(toChannel(1), "x", true);
  closeChannels({1});
  EXPECT_EQ(readFile(file("result.sr")), "x\r\n");
}

TEST_F(Channels, TheEndSequenceWritesPendingOutput) {
  openChannel("A.TXT", 1, ChannelMode::Output);
  openChannel("B.TXT", 2, ChannelMode::Output);
  writeText(toChannel(1), "one", true);
  closeAllChannelsQuietly();
  EXPECT_EQ(readFile(file("A.TXT")), "one\r\n");
  EXPECT_EQ(readFile(file("B.TXT")), "");
  openChannel("A.TXT", 1, ChannelMode::Input);  // the numbers are free again
}

TEST_F(Channels, ConsoleTextGetsALineEndFirstBeyondColumn80) {
  // The console is written in a child whose standard output is a file.
  const fs::path out = file("console.out");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    consoleStart();
    writeText(toConsole, std::string(79, 'a'), false);
    writeText(toConsole, "", true);  // column 80: no extra line end
    writeText(toConsole, std::string(80, 'b'), false);
    writeText(toConsole, "", true);  // column 81: a line end first
    writeText(toConsole, "c", true);
    writeBytes(toConsole, std::string(81, 'd'));
    writeBytes(toConsole, "e");  // no column rule for bytes
    consoleFinish();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(readFile(out), std::string(79, 'a') + "\r\n" + std::string(80, 'b') + "\r\n\r\nc\r\n" +
                               std::string(81, 'd') + "e");
}

// ---- failures ----------------------------------------------------------

TEST_F(Channels, MisuseOfChannelsFails) {
  dir_.write("IN.TXT", "data\r\n");
  openChannel("IN.TXT", 1, ChannelMode::Input);
  openChannel("OUT.TXT", 2, ChannelMode::Output);
  Text text;
  const std::pair<std::function<void()>, int> cases[] = {
      {[] { openChannel("X.TXT", 0, ChannelMode::Input); }, 52},
      {[] { openChannel("X.TXT", 256, ChannelMode::Output); }, 52},
      {[] { openChannel("", 3, ChannelMode::Input); }, 52},
      {[] { openChannel("", 0, ChannelMode::Input); }, 52},
      {[] { openChannel("OTHER.TXT", 1, ChannelMode::Output); }, 55},  // number in use
      {[] { openChannel("*.TXT", 3, ChannelMode::Input); }, 64},       // wildcards
      {[] { openChannel("IN?.TXT", 3, ChannelMode::Output); }, 64},
      {[] { openChannel("A+B.TXT", 3, ChannelMode::Input); }, 64},  // a refused character
      {[] { openChannel("Q:X.TXT", 3, ChannelMode::Input); }, 68},  // no such drive
      {[] { readLine(3); }, 52},
      {[] { readLine(0); }, 52},
      {[&] { readField(300, text); }, 52},
      {[] { atEndOfFile(3); }, 52},
      {[] { writeText(toChannel(3), "x", true); }, 52},
      {[] { writeBytes(toChannel(-1), "x"); }, 52},
      {[] { writeText(toChannel(1), "x", true); }, 54},
      {[] { writeBytes(toChannel(1), "x"); }, 54},
      {[] { atEndOfFile(2); }, 54},
      {[] { readLine(2); }, 62},
      {[&] { readField(2, text); }, 62},
  };
  int n = 0;
  for (const auto& [action, code] : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << n++);
    EXPECT_EQ(failureOf(action), code);
  }
  // The channels are as they were.
  EXPECT_EQ(readLine(1), "data");
}

TEST_F(Channels, HostConditionsGiveTheirFailureCodes) {
  dir_.write("SUB/FILE.TXT", "x");
  dir_.write("RO.TXT", "read only");
  ::chmod(file("RO.TXT").c_str(), 0444);
  dir_.write("measurement", "1");
  dir_.write("measurements", "2");  // both MEASUREM.ENT
  const std::tuple<const char*, ChannelMode, int> cases[] = {
      {"MISSING.TXT", ChannelMode::Input, 53},
      {"NODIR\\X.TXT", ChannelMode::Input, 76},
      {"NODIR\\X.TXT", ChannelMode::Output, 76},
      {"SUB\\NODIR\\X.TXT", ChannelMode::Input, 76},
      {"SUB\\FILE.TXT\\X", ChannelMode::Output, 76},  // a file is no directory
      {"SUB", ChannelMode::Input, 75},                // a directory opened as a file
      {"SUB", ChannelMode::Output, 75},
      {"RO.TXT", ChannelMode::Output, 75},
      {"MEASUREM.ENT", ChannelMode::Input, 53},  // ambiguous: names no file
      {"MEASUREM.ENT", ChannelMode::Output, 75},
      {"C:\\proc\\self\\exe", ChannelMode::Output, 70},  // this running program: busy
  };
  for (const auto& [name, mode, code] : cases) {
    if (test::kUnderEmulator && code == 70) continue;  // no busy program file there
    // A failed open leaves the channel free for the next case.
    EXPECT_EQ(failureOf([&] { openChannel(name, 1, mode); }), code) << name;
  }
  EXPECT_EQ(readFile(file("RO.TXT")), "read only");
  EXPECT_EQ(readFile(file("measurement")), "1");
  openChannel("RO.TXT", 1, ChannelMode::Input);  // reading a read-only file is fine
  EXPECT_EQ(readLine(1), "read only");
}

TEST_F(Channels, OneFileIsOpenOnlyInCompatibleModesUnderAnySpelling) {
  dir_.write("DATA.TXT", "data");
  fs::create_directory(file("SUB"));
  fs::create_hard_link(file("DATA.TXT"), file("SUB/LINK.TXT"));
  const char* spellings[] = {"DATA.TXT", "data.txt", ".\\DATA.TXT", "SUB\\..\\data.txt",
                             "sub/link.txt"};
  for (const char* other : spellings) {
    SCOPED_TRACE(other);
    // Input beside input is fine.
    openChannel("DATA.TXT", 1, ChannelMode::Input);
    openChannel(other, 2, ChannelMode::Input);
    closeChannels({2});
    // Output beside any open channel is not; input beside output neither.
    EXPECT_EQ(failureOf([&] { openChannel(other, 2, ChannelMode::Output); }), 55);
    closeChannels();
    openChannel("data.txt", 1, ChannelMode::Output);
    EXPECT_EQ(failureOf([&] { openChannel(other, 2, ChannelMode::Input); }), 55);
    EXPECT_EQ(failureOf([&] { openChannel(other, 2, ChannelMode::Output); }), 55);
    closeChannels();
  }
  // A file created by the output channel is the same file too.
  openChannel("new.txt", 1, ChannelMode::Output);
  EXPECT_EQ(failureOf([] { openChannel("NEW.TXT", 2, ChannelMode::Input); }), 55);
}

// Runs body in a child process and returns the code of the failure it
// raised (0 when none) as the child's exit status.
int failureInChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const Failure& failure) {
      code = static_cast<int>(failure.code);
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string alphabet(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// A write the disk takes only in part: the file size limit is small and
// SIGXFSZ ignored, so that the write comes back short.
int writeWithFileSizeLimit(long limitBytes, std::size_t bytes) {
  return failureInChild([&] {
    platform::ignoreBreakKeyAndWriteSignals();
    const rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      openChannel("FULL.TXT", 1, ChannelMode::Output);
      writeBytes(toChannel(1), alphabet(bytes));
      closeChannels({1});
    } catch (const Failure& failure) {
      // The channel is closed before the failure is raised.
      try {
        atEndOfFile(1);
      } catch (const Failure& after) {
        if (after.code == FailureCode::BadFileNameOrNumber) ::_exit(static_cast<int>(failure.code));
      }
      ::_exit(1);
    }
  });
}

TEST_F(Channels, AShortWriteIsDiskFullAfterTheChannelIsClosed) {
  const long block = static_cast<long>(kOutputBlockSize);
  const std::pair<long, std::size_t> cases[] = {
      {block + 488, 2 * kOutputBlockSize + 976},  // the second block is taken in part while writing
      {700, 900},                                 // the last block at closing
      {block, 2 * kOutputBlockSize},              // no room at all for the second block
  };
  for (const auto& [limit, bytes] : cases) {
    SCOPED_TRACE(::testing::Message() << limit << " " << bytes);
    EXPECT_EQ(writeWithFileSizeLimit(limit, bytes), 61);
    EXPECT_EQ(readFile(file("FULL.TXT")), alphabet(static_cast<std::size_t>(limit)));
  }
  EXPECT_EQ(writeWithFileSizeLimit(2000, 1500), 0);
  EXPECT_EQ(readFile(file("FULL.TXT")), alphabet(1500));
}

TEST_F(Channels, NoFreeHandleIsTooManyFiles) {
  dir_.write("IN.TXT", "x");
  dir_.write("SUB/IN.TXT", "x");
  // Names spelled as on the host, and names whose directory must be listed
  // to find the entry.
  const std::pair<const char*, ChannelMode> cases[] = {
      {"IN.TXT", ChannelMode::Input},        {"NEW.TXT", ChannelMode::Output},
      {"in.txt", ChannelMode::Input},        {"sub\\IN.TXT", ChannelMode::Input},
      {"sub\\NEW.TXT", ChannelMode::Output},
  };
  for (const auto& [name, mode] : cases) {
    EXPECT_EQ(failureInChild([name, mode] {
                // The lowest free descriptor becomes the limit.
                const int next = ::dup(0);
                ::close(next);
                const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
                openChannel(name, 1, mode);
              }),
              67)
        << name;
  }
  EXPECT_FALSE(fs::exists(file("NEW.TXT")));
  EXPECT_FALSE(fs::exists(file("SUB/NEW.TXT")));
}

}  // namespace
}  // namespace tormex
