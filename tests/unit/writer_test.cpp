/*
 * Checks how item counts follow from the values in a ProfileHeader, and which bytes
 * writeProfileFile makes of such a header. Lists are filled from index 1 behind a filler element,
 * and elements beyond the count stay out of the file. The writing test works in a temporary
 * directory and closes the channels before it reads the file back.
 */
#include "conv/writer.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"
#include "textio/channels.h"

namespace tormex {
namespace {

using test::failureOf;

TEST(ProfileCounts, RoundTiesToEvenFromTheSingleValues) {
  struct Case {
    Single h1, h2, h3, h4;
    Integer columns, pairs, layouts, notes;
  };
  // The rows fit columns = h2, pairs = 2 + 2 * h3, layouts = 2 * h2 and notes = h1 + h4, each
  // rounded once at the end: h2 = 2.5 gives 2 columns but 5 layout values, not twice the rounded
  // 2.
  const Case cases[] = {
      {1, 4, 1, 1, 4, 4, 8, 2},             // whole values
      {0.5, 2.5, 0.25, 1, 2, 2, 5, 2},      // 2.5, 2.5, 5 and 1.5
      {0.25, 3.5, 0.75, 0.25, 4, 4, 7, 0},  // 3.5, 3.5, 7 and 0.5
      {0, 1, -2, -3, 1, 0, 2, 0},           // a count below zero is no items
      {-0.25, -0.25, -1.5, 0, 0, 0, 0, 0},
      {1, 1, -20000, -40000, 1, 0, 2, 0},  // far below the Integer range too
      {-1E30f, 1, -1E30f, 0, 1, 0, 2, 0},
  };
  for (const auto& c : cases) {
    ProfileHeader header;
    header.headerValues[1] = c.h1;
    header.headerValues[2] = c.h2;
    header.headerValues[3] = c.h3;
    header.headerValues[4] = c.h4;
    EXPECT_EQ(headerCount(header, HeaderCount::Columns), c.columns) << c.h2;
    EXPECT_EQ(headerCount(header, HeaderCount::PairValues), c.pairs) << c.h3;
    EXPECT_EQ(headerCount(header, HeaderCount::LayoutValues), c.layouts) << c.h2;
    EXPECT_EQ(headerCount(header, HeaderCount::NoteLines), c.notes) << c.h1 << " " << c.h4;
  }
  // Twice 20000 is 40000, above the Integer limit of 32767, so the count has to fail instead of
  // wrapping.
  EXPECT_EQ(failureOf([] {
              ProfileHeader header;
              header.headerValues[2] = 20000;
              headerCount(header, HeaderCount::LayoutValues);
            }),
            FailureCode::Overflow);
}

TEST(WriteProfileFile, WritesTheHeaderPartAndLeavesTheFileOpen) {
  test::TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  ProfileHeader header;
  for (int j = 1; j <= 30; ++j) header.headerValues[j] = static_cast<Single>(j);
  header.headerValues[2] = 2;  // two columns
  header.headerValues[4] = 1;  // H1 + H4 = 2 note lines
  // In the file 0.5 becomes 1 and -2.5 becomes -3, ties going away from zero, unlike the counts
  // above. The 99s are surplus.
  header.pairValues = {0, 0.5f, -2.5f, 99, 99};
  header.columnKinds = {0, 7, -32768};
  header.columnLayout = {0, 1, 8, 9, 8, 99};
  header.columnPictures = {"", "@", "  &  & "};
  header.noteLines = {"", "  note, with blanks  ", "", "never written"};

  writeProfileFile("result", header);
  // REC can follow the note lines only if channel 1 is still open here.
  writeText(toChannel(1), "REC", true);
  closeChannels();

  const std::string expected =
      "Sorem DATA  Ver 2.0\r\n"
      "      1.000      2.000      3.000\r\n"
      "      1.000      5.000      6.000\r\n"
      "      7.000      8.000      9.000\r\n"
      "     10.000     11.000     12.000\r\n"
      "     13.000     14.000     15.000\r\n"
      "     16.000     17.000     18.000\r\n"
      "     19.000     20.000     21.000\r\n"
      "     22.000     23.000     24.000\r\n"
      "     25.000     26.000     27.000\r\n"
      "     28.000     29.000     30.000\r\n"
      "    1   -3\r\n"        // two pair values, whatever H3 calls for
      "       1  -32768\r\n"  // the first kind always 1
      "   1   8   9   8\r\n"
      "@\r\n"
      "  &  & \r\n"
      "  note, with blanks  \r\n"
      "\r\n"
      "REC\r\n";
  EXPECT_EQ(test::readFile(dir.path() / "result.sr"), expected);
}

}  // namespace
}  // namespace tormex
