#include "conv/lookahead.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "textio/text.h"

namespace tormex {
namespace {

using lookahead::ChunkEnd;

struct Split {
  std::vector<std::string> lines;
  std::vector<bool> plain;  // of each line
  ChunkEnd end = ChunkEnd::More;
};

Split split(std::string_view chunk, bool first, std::size_t end, bool toDataEnd) {
  Split out;
  out.end = lookahead::splitChunk(chunk, first, end, toDataEnd,
                                  [&](std::size_t start, std::size_t length, bool plain) {
                                    out.lines.emplace_back(chunk.substr(start, length));
                                    out.plain.push_back(plain);
                                    return true;
                                  });
  return out;
}

// Whether each line holds no LF and no TAB.
std::vector<bool> plainOf(const std::vector<std::string>& lines) {
  std::vector<bool> plain;
  for (const std::string& line : lines) plain.push_back(line.find_first_of("\n\t") == line.npos);
  return plain;
}

TEST(LookaheadSplit, Table) {
  const std::string longest(kMaxTextLength, 'x');
  struct Case {
    std::string chunk;
    bool first;
    std::size_t end;  // npos: the chunk's size
    std::vector<std::string> lines;
    ChunkEnd ending;
  };
  const auto all = std::string::npos;
  const Case cases[] = {
      // CR ends a line, an LF right after it is skipped; blank lines give nothing.
      {"ab\rcd\r\nef\r", true, all, {"ab", "cd", "ef"}, ChunkEnd::DataEnd},
      {"a\r\r\n\r\n\rb\r\n", true, all, {"a", "b"}, ChunkEnd::DataEnd},
      {"a\r\n\nb\r", true, all, {"a", "\nb"}, ChunkEnd::DataEnd},  // one LF skipped, not two
      // What the data channel does not read in place ends the lines there.
      {std::string("a\rb\0c\rd\r", 8), true, all, {"a"}, ChunkEnd::Unusual},
      {"a\rb\x1a\rd\r", true, all, {"a"}, ChunkEnd::Unusual},
      {"a\rb\n\rc\r", true, all, {"a"}, ChunkEnd::Unusual},
      {"a\r" + longest + "\r", true, all, {"a", longest}, ChunkEnd::DataEnd},
      {"a\r" + longest + "y\r", true, all, {"a"}, ChunkEnd::Unusual},
      {"a\rbc", true, all, {"a"}, ChunkEnd::DataEnd},
      // Control bytes other than these, and lines of the length of the line
      // before them with a CR or a control byte inside.
      {"a\tb\rc\nd\re\x01f\r\x1b\x7f\r",
       true,
       all,
       {"a\tb", "c\nd", "e\x01f", "\x1b\x7f"},
       ChunkEnd::DataEnd},
      {"abcd\rab\rd\rab\tc\rabcd\rab\x1a\r",
       true,
       all,
       {"abcd", "ab", "d", "ab\tc", "abcd"},
       ChunkEnd::Unusual},
      {std::string("abcd\rabcd\rab\0d\r", 15), true, all, {"abcd", "abcd"}, ChunkEnd::Unusual},
      {"", true, all, {}, ChunkEnd::DataEnd},
      // A later chunk starts after its first CR; its last line is the one
      // whose CR is at or after its end.
      {"xx\r\nab\rcd\r", false, all, {"ab", "cd"}, ChunkEnd::DataEnd},
      {"xxxx\rab\r", false, 2, {}, ChunkEnd::More},
      {"ab\rcd\ref\r", true, 4, {"ab", "cd"}, ChunkEnd::More},
      {"d\ref\r", false, all, {"ef"}, ChunkEnd::DataEnd},
      {"xxxx", false, 2, {}, ChunkEnd::DataEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.chunk.substr(0, 40)));
    const Split got = split(c.chunk, c.first, c.end == all ? c.chunk.size() : c.end, true);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.plain, plainOf(got.lines));
    EXPECT_EQ(got.end, c.ending);
  }
  // Without the data's end: a line whose end is not in the chunk is not read.
  EXPECT_EQ(split("ab\rcd", true, 5, false).end, ChunkEnd::Unusual);
  EXPECT_EQ(split("ab\r", true, 1, false).end, ChunkEnd::Unusual);
}

// The data, cut into chunks as the lookahead reads them, gives the lines the
// whole data gives, however the cuts fall.
TEST(LookaheadSplit, ChunksGiveTheLinesOfTheWhole) {
  std::mt19937 random(23);
  const char bytes[] = {'a', 'b', '\r', '\n', ' ', '\r', '\t', '\x01'};
  for (int round = 0; round < 200; ++round) {
    std::string data;
    const auto size = random() % 400;
    for (std::size_t i = 0; i < size; ++i) data += bytes[random() % sizeof bytes];
    const Split whole = split(data, true, data.size(), true);
    ASSERT_EQ(whole.plain, plainOf(whole.lines));
    for (const std::size_t chunkBytes : {1, 2, 3, 7, 64}) {
      std::vector<std::string> lines;
      ChunkEnd end = ChunkEnd::More;
      for (std::size_t n = 0; end == ChunkEnd::More; ++n) {
        const std::size_t from = n * chunkBytes;
        if (from >= data.size()) {
          end = ChunkEnd::DataEnd;
          break;
        }
        const std::size_t readBytes = chunkBytes + kMaxTextLength + 2;
        const std::string_view chunk = std::string_view(data).substr(from, readBytes);
        const Split part =
            split(chunk, n == 0, std::min(chunkBytes, chunk.size()), chunk.size() < readBytes);
        lines.insert(lines.end(), part.lines.begin(), part.lines.end());
        end = part.end;
      }
      ASSERT_EQ(lines, whole.lines) << testing::PrintToString(data) << " in " << chunkBytes;
      ASSERT_EQ(end, whole.end);
    }
  }
}

// Formats a line as "<line>"; fails a line with "!" in it, warns of each "?"
// (NotNumber) and of a line with "%" (TooWide, a text not the line's).
class Bracketing final : public AheadFormatter {
 public:
  bool format(std::string_view line, PieceBuffer& out,
              std::vector<AheadWarning>& warnings) override {
    out.append("<");
    out.append(line);
    out.append(">");
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '?') warnings.push_back({AheadWarning::Kind::NotNumber, i + 1, 1, {}});
    }
    if (line.find('%') != std::string_view::npos) {
      warnings.push_back({AheadWarning::Kind::TooWide, 0, 7, "default"});
    }
    return line.find('!') == std::string_view::npos;
  }
  bool keepsPlain() const override { return true; }
};

std::unique_ptr<Lookahead> startOn(const test::TempDir& dir, const std::string& data,
                                   unsigned workers, std::size_t chunkBytes) {
  const std::string path = dir.write("DATA.TXT", data).string();
  return Lookahead::start(
      path, 1, workers, [] { return std::make_unique<Bracketing>(); }, chunkBytes);
}

TEST(Lookahead, GivesEachLineFormattedWhileItsBytesAgree) {
  // Lines of every length around the chunks' size and longer, blank lines
  // between.
  std::vector<std::string> lines;
  std::string data;
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x');
    if (i % 97 == 0) line += "?a?";
    if (i % 101 == 0) line += "%";
    if (i % 103 == 0) line += "!";
    if (i % 700 == 0) line += std::string(9000, 'y');  // beyond the first read of a chunk
    if (i % 89 == 0) line += "\t";
    if (i % 83 == 0) line += "\nz";
    data += line + (i % 2 == 0 ? "\r\n" : "\r");
    if (i % 500 == 0) data += "\r\n\r\n";
    lines.push_back(line);
  }
  for (const unsigned workers : {1u, 3u}) {
    test::TempDir dir;
    const auto ahead = startOn(dir, data, workers, 100);
    if (ahead == nullptr && platform::usableProcessors() == 1) GTEST_SKIP() << "no threads";
    ASSERT_NE(ahead, nullptr);
    for (const std::string& line : lines) {
      AheadLine taken;
      ASSERT_TRUE(ahead->take(line, taken)) << line;
      EXPECT_EQ(taken.formatted, line.find('!') == std::string::npos) << line;
      EXPECT_EQ(taken.bytes, "<" + line + ">");
      EXPECT_EQ(taken.plain, line.find_first_of("\n\t") == std::string::npos) << line;
      std::vector<std::string> told;
      for (const AheadWarning& warning : taken.warnings) {
        told.push_back(std::to_string(warning.column) + std::string(warning.valueIn(line)));
      }
      std::vector<std::string> expected;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '?') expected.push_back(std::to_string(i + 1) + "?");
      }
      if (line.find('%') != std::string::npos) expected.push_back("0default");
      EXPECT_EQ(told, expected) << line;
    }
    AheadLine taken;
    EXPECT_FALSE(ahead->take("more", taken));
  }
}

TEST(Lookahead, EndsWhereTheBytesDifferOrTheLinesAreNotUsual) {
  struct Case {
    std::string data;
    std::vector<std::string> read;  // what the conversion read
    std::size_t taken;              // how many of them are given
  };
  const Case cases[] = {
      // A line changed between the worker's read and the conversion's.
      {"one\rtwo\rthree\r", {"one", "tw0", "three"}, 1},
      {"one\rtwo\rthree\r", {"one", "two", "thre"}, 2},
      // The conversion read a line that the workers split otherwise.
      {std::string("one\rt\0o\rthree\r", 14), {"one", "t", "o", "three"}, 1},
      {"one\rtwo\n\rthree\r", {"one", "two\n", "three"}, 1},
      {"one\rtwo", {"one", "two"}, 1},
      {"one\rtwo\x1a\r", {"one", "two"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    test::TempDir dir;
    const auto ahead = startOn(dir, c.data, 2, 4);
    if (ahead == nullptr && platform::usableProcessors() == 1) GTEST_SKIP() << "no threads";
    ASSERT_NE(ahead, nullptr);
    std::size_t taken = 0;
    AheadLine line;
    while (taken < c.read.size() && ahead->take(c.read[taken], line)) ++taken;
    EXPECT_EQ(taken, c.taken);
  }
}

TEST(Lookahead, StartsOnlyOnARegularFileOfTheSizeAsked) {
  test::TempDir dir;
  const std::string path = dir.write("DATA.TXT", "one\r").string();
  const auto make = [] { return std::make_unique<Bracketing>(); };
  EXPECT_EQ(Lookahead::start(path, 5, 2, make), nullptr);
  EXPECT_EQ(Lookahead::start(path, 1, 0, make), nullptr);
  EXPECT_EQ(Lookahead::start(dir.path().string(), 1, 2, make), nullptr);
  EXPECT_EQ(Lookahead::start((dir.path() / "NONE").string(), 1, 2, make), nullptr);
}

// A lookahead dropped with most of its lines not taken stops its workers.
TEST(Lookahead, StopsWhenDroppedEarly) {
  test::TempDir dir;
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "line " + std::to_string(i) + "\r\n";
  const auto ahead = startOn(dir, data, 4, 64);
  if (ahead == nullptr && platform::usableProcessors() == 1) GTEST_SKIP() << "no threads";
  AheadLine taken;
  EXPECT_TRUE(ahead->take("line 0", taken));
}

}  // namespace
}  // namespace tormex
