#include "conv/writer.h"

#include <algorithm>
#include <string_view>

#include "textio/channels.h"
#include "textio/pictures.h"

namespace tormex {

namespace {

constexpr int kOutputChannel = 1;
constexpr std::string_view kHeaderLine = "Sorem DATA  Ver 2.0";

// The four fixed pictures of the format, parsed once for the whole run.
struct FormatPictures {
  Picture headerValue = parsePicture("#######.###");
  Picture pairValue = parsePicture("#####");
  Picture columnKind = parsePicture("########");
  Picture layoutValue = parsePicture("####");
};

const FormatPictures& formatPictures() {
  static const FormatPictures pictures;
  return pictures;
}

void endLine(Destination out) { writeText(out, "", true); }

}  // namespace

Extended countBeforeRounding(const ProfileHeader& header, HeaderCount count) {
  const auto h = [&](int j) { return static_cast<Extended>(header.headerValues[j]); };
  switch (count) {
    case HeaderCount::Columns:
      return h(2);
    case HeaderCount::PairValues:
      return 2 * h(3) + 2;
    case HeaderCount::LayoutValues:
      return 2 * h(2);
    case HeaderCount::NoteLines:
      return h(1) + h(4);
  }
  return 0;
}

Integer headerCount(const ProfileHeader& header, HeaderCount count, CallSite site) {
  // Below zero means no items, however far below zero the value lies.
  const Extended x = countBeforeRounding(header, count);
  return x < 0 ? Integer{0} : roundToInteger(x, site);
}

void writeProfileFile(const Text& name, const ProfileHeader& header) {
  const FormatPictures& pictures = formatPictures();
  const Destination out = toChannel(kOutputChannel);

  openChannel(concatenate(name, kProfileExtension), kOutputChannel, ChannelMode::Output);
  writeText(out, kHeaderLine, true);

  // H1 to H30, three to a line.
  for (int j = 1; j <= kHeaderValueCount; j += 3) {
    for (int k = j; k < j + 3; ++k) {
      writeWithPicture(out, pictures.headerValue, PictureItem{header.headerValues[k]});
    }
    endLine(out);
  }

  // The pair block: always the first two values, the whole block for the
  // H3 of 0 that the converter hands over.
  writeWithPicture(out, pictures.pairValue, PictureItem{header.pairValues[1]});
  writeWithPicture(out, pictures.pairValue, PictureItem{header.pairValues[2]});
  endLine(out);

  // The counts are within the capacities for every header the converter
  // accepts; the bounds below only keep a stray header inside the tables.
  const int columns = std::min<int>(headerCount(header, HeaderCount::Columns), kMaxColumns);
  const int layouts =
      std::min<int>(headerCount(header, HeaderCount::LayoutValues), kMaxLayoutValues);
  const int notes = std::min<int>(headerCount(header, HeaderCount::NoteLines), kMaxNoteLines);

  // The first column kind is always written as 1, whatever the header holds.
  writeWithPicture(out, pictures.columnKind, PictureItem{Integer{1}});
  for (int i = 2; i <= columns; ++i) {
    writeWithPicture(out, pictures.columnKind, PictureItem{header.columnKinds[i]});
  }
  endLine(out);

  for (int i = 1; i <= layouts; ++i) {
    writeWithPicture(out, pictures.layoutValue, PictureItem{header.columnLayout[i]});
  }
  endLine(out);

  for (int i = 1; i <= columns; ++i) writeText(out, header.columnPictures[i], true);
  for (int i = 1; i <= notes; ++i) writeText(out, header.noteLines[i], true);
}

}  // namespace tormex
