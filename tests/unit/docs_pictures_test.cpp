// The picture table of docs/formats.md, row by row, through the program's
// own picture writer. A row is
//   | `picture` | `item` | kind | `what it writes` (or "nothing"), then failure N | note |
// between the markers <!-- pictures:begin --> and <!-- pictures:end -->;
// "␣" stands for a blank, and Japanese is written in UTF-8 and checked as
// Shift-JIS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/docmarkup.h"
#include "support/testsupport.h"
#include "textio/console.h"
#include "textio/pictures.h"

namespace tormex {
namespace {

using test::toShiftJis;
using test::visibleSpacesToBlanks;

struct Row {
  int line = 0;
  std::string picture;
  std::string item;
  std::string kind;
  std::string writes;
  std::optional<int> failure;
};

std::string codeSpan(const std::string& cell) {
  const std::size_t open = cell.find('`');
  if (open == std::string::npos) return {};
  const std::size_t close = cell.find('`', open + 1);
  return cell.substr(open + 1, close - open - 1);
}

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  const std::size_t b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<Row> pictureRows() {
  std::istringstream in(test::readFile(test::sourceDir() / "docs" / "formats.md"));
  std::vector<Row> rows;
  bool inside = false;
  int number = 0;
  for (std::string l; std::getline(in, l);) {
    ++number;
    if (l == "<!-- pictures:begin -->") inside = true;
    if (l == "<!-- pictures:end -->") inside = false;
    if (!inside || l.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::size_t start = 1;
    for (std::size_t bar; (bar = l.find('|', start)) != std::string::npos; start = bar + 1) {
      cells.push_back(l.substr(start, bar - start));
    }
    if (cells.size() < 4)
      throw std::runtime_error("short picture row on line " + std::to_string(number));
    Row row;
    row.line = number;
    auto program = [](const std::string& s) { return toShiftJis(visibleSpacesToBlanks(s)); };
    row.picture = program(codeSpan(cells[0]));
    row.item = program(codeSpan(cells[1]));
    row.kind = trimmed(cells[2]);
    row.writes = program(codeSpan(cells[3]));
    const std::size_t failure = cells[3].find("failure ");
    if (failure != std::string::npos) row.failure = std::stoi(cells[3].substr(failure + 8));
    rows.push_back(row);
  }
  return rows;
}

struct Written {
  std::string bytes;
  std::optional<int> failure;
};

// Writes the item to the console through the picture, with standard output
// caught in a file. The console's line end first puts its column back to 1,
// and its CR LF is dropped from what was caught.
Written writeThrough(const Row& row) {
  PictureItem item;
  if (row.kind == "Integer") {
    item = static_cast<Integer>(std::stoi(row.item));
  } else if (row.kind == "Single") {
    item = std::stof(row.item);
  } else if (row.kind == "Double") {
    item = std::stod(row.item);
  } else if (row.kind == "text") {
    item = std::string_view(row.item);
  } else {
    throw std::runtime_error("unknown kind " + row.kind);
  }
  consoleFlush();
  std::fflush(stdout);
  test::TempDir dir;
  const std::string capture = (dir.path() / "out").string();
  const int saved = ::dup(STDOUT_FILENO);
  const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  Written written;
  consoleLineEnd();
  try {
    writeWithPicture(toConsole, parsePicture(row.picture), item);
  } catch (const Failure& f) {
    written.failure = static_cast<int>(f.code);
  }
  consoleFlush();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  written.bytes = test::readFile(capture).substr(2);
  return written;
}

TEST(DocsPictures, EveryRowOfThePictureTableWritesWhatItShows) {
  const auto rows = pictureRows();
  ASSERT_GE(rows.size(), 20u);
  for (const auto& row : rows) {
    SCOPED_TRACE("formats.md line " + std::to_string(row.line));
    const Written written = writeThrough(row);
    EXPECT_EQ(written.bytes, row.writes)
        << "picture [" << row.picture << "] item [" << row.item << "]";
    EXPECT_EQ(written.failure, row.failure);
  }
}

}  // namespace
}  // namespace tormex
