#include "conv/converter.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "conv/writer.h"
#include "textio/channels.h"
#include "textio/pictures.h"

namespace tormex {

namespace {

constexpr int kTemplateChannel = 1;
constexpr int kOutputChannel = 1;
constexpr int kDataChannel = 2;

constexpr Double kSupportedVersion = 2.0;
constexpr int kVersionLength = 4;  // the version is read from the last bytes of line 1
constexpr std::size_t kMaxNamePartLength = 8;

// 対応してないDATA Verです
constexpr std::string_view kUnsupportedVersion =
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xc8\x82\xa2"
    "DATA Ver"
    "\x82\xc5\x82\xb7";
// の見出し値が範囲外です
constexpr std::string_view kHeaderOutOfRange =
    "\x82\xcc\x8c\xa9\x8f\x6f\x82\xb5\x92\x6c\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7";
// のファイル名が長すぎます
constexpr std::string_view kNameTooLong =
    "\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc"
    "\x82\xb7";

[[noreturn]] void endWithMessage(std::string_view subject, std::string_view message) {
  writeText(toConsole, concatenate(subject, message), true);
  endAfterMessage();
}

// ---- The template ----

// Whether x, rounded to an Integer ties to even, would exceed limit. Decided
// on x itself, so that a huge value is refused instead of overflowing.
bool roundsAbove(Extended x, int limit) {
  const Extended half = static_cast<Extended>(limit) + 0.5L;
  return limit % 2 == 0 ? !(x <= half) : !(x < half);
}

// Whether the counts that H1 to H30 call for fit the tables. A negative pair
// or note count means no items and passes.
bool headerFitsTables(const ProfileHeader& header) {
  const Extended h1 = header.headerValues[1];
  const Extended h2 = header.headerValues[2];
  const Extended h3 = header.headerValues[3];
  const Extended h4 = header.headerValues[4];
  const bool noColumn = !roundsAbove(h2, 0);
  return !noColumn && !roundsAbove(h2, kMaxColumns) && !roundsAbove(2.0L * h2, kMaxLayoutValues) &&
         !roundsAbove(2.0L * h3 + 2.0L, kMaxPairValues) && !roundsAbove(h1 + h4, kMaxNoteLines);
}

void readTemplate(const Settings& settings, ProfileHeader& header) {
  openChannel(concatenate(settings.pathPrefix, settings.templateFileName), kTemplateChannel,
              ChannelMode::Input);

  // Line 1 names the format; only the version at its end is examined.
  const Text firstLine = readLine(kTemplateChannel);
  if (textToNumber(rightPart(firstLine, kVersionLength)) < kSupportedVersion) {
    endWithMessage("", kUnsupportedVersion);
  }

  for (int j = 1; j <= kHeaderValueCount; ++j) readField(kTemplateChannel, header.headerValues[j]);
  if (!headerFitsTables(header)) endWithMessage(settings.templateFileName, kHeaderOutOfRange);

  const Integer pairs = pairCount(header);
  for (int i = 1; i <= pairs; ++i) readField(kTemplateChannel, header.pairValues[i]);
  const Integer columns = columnCount(header);
  for (int i = 1; i <= columns; ++i) readField(kTemplateChannel, header.columnKinds[i]);
  const Integer layouts = layoutCount(header);
  for (int i = 1; i <= layouts; ++i) readField(kTemplateChannel, header.columnLayout[i]);
  for (int i = 1; i <= columns; ++i) readField(kTemplateChannel, header.columnPictures[i]);
  const Integer notes = noteCount(header);
  for (int i = 1; i <= notes; ++i) header.noteLines[i] = readLine(kTemplateChannel);

  // The template's own record lines are not read.
  closeChannels({kTemplateChannel});
}

// The output files carry no pair block beyond its first two values and
// zero for H3, H12 and H24.
void adjustHeaderForOutput(ProfileHeader& header) {
  header.headerValues[3] = 0;
  header.headerValues[12] = 0;
  header.headerValues[24] = 0;
}

// ---- The pictures of a record line, parsed once per run ----

// The positions of a column's field depend only on its field number k and
// the field width w. Each is rounded the first time a record line needs it,
// so that an "Overflow" comes where it comes, and kept for the lines after.
struct FieldPositions {
  std::optional<Integer> end;     // round(k * w)
  std::optional<Integer> start;   // round((k - 1) * w + 1)
  std::optional<Integer> length;  // round(w)
  std::optional<Integer> before;  // round((k - 1) * w)
};

struct ColumnPlan {
  bool numeric = false;
  // A text format beyond the text limit cannot be built: the column fails
  // when it is written, as the join would.
  bool formatTooLong = false;
  Picture picture;  // the column picture, or for a text column its text format
  FieldPositions positions;
};

struct RecordPlan {
  int columns = 0;
  std::array<ColumnPlan, kMaxColumns + 1> column;
};

// A text column is written between double quotes and followed by a space:
// the quotes and the space are literal text around the column's picture.
Picture textFormat(std::string_view picture, bool& tooLong) {
  Text format;
  format.reserve(picture.size() + 3);
  format += '"';
  format += picture;
  format += "\" ";
  tooLong = format.size() > kMaxTextLength;
  return parsePicture(format);
}

void planRecordLine(const ProfileHeader& header, RecordPlan& plan) {
  plan.columns = columnCount(header);

  // Column 1 is always text: default text 1 in the text format of picture 1.
  ColumnPlan& first = plan.column[1];
  first.picture = textFormat(header.columnPictures[1], first.formatTooLong);

  for (int i = 2; i <= plan.columns; ++i) {
    ColumnPlan& column = plan.column[i];
    column.numeric = header.columnKinds[i] == 1;
    if (column.numeric) {
      column.picture = parsePicture(header.columnPictures[i]);
    } else {
      column.picture = textFormat(header.columnPictures[i], column.formatTooLong);
    }
  }
}

// ---- Record lines ----

template <class Rounding>
Integer known(std::optional<Integer>& position, Rounding rounding) {
  if (!position) position = rounding();
  return *position;
}

// What a column with field number k holds, for fields of width w: its field
// of the line, the part of the field that the line still holds, or its
// default text. Each position is the product rounded once.
std::string_view columnValue(std::string_view line, Integer k, Single w,
                             std::string_view defaultText, FieldPositions& at) {
  if (k == 0) return defaultText;
  const auto length = static_cast<Integer>(line.size());
  if (known(at.end, [&] { return roundProduct(k, w); }) <= length) {
    return middleView(line, known(at.start, [&] { return roundProduct(k - 1, w, 1); }),
                      known(at.length, [&] { return roundToInteger(w); }));
  }
  if (known(at.before, [&] { return roundProduct(k - 1, w); }) < length) {
    return rightView(line, roundProduct(1 - k, w, length));
  }
  return defaultText;
}

// What the console is to show of the record line being written, kept from
// line to line: the pieces that reached the output file, and after them the
// piece being written.
struct RecordText {
  Text echo;
  std::size_t written = 0;  // the bytes of echo that the file got
  // The file gets its pieces a line at a time: fileHas of them are handed
  // over, and the rest are handed over as soon as they would fill the
  // file's buffer, where a write could fail.
  std::size_t fileHas = 0;
  std::size_t room = 0;  // what the file's buffer took at the line's start
};

// Hands the pieces not yet handed over to the output file, with a line end
// when asked.
void giveToFile(RecordText& text, std::size_t end, bool lineEnd,
                CallSite site = CallSite::current()) {
  const std::string_view bytes = std::string_view(text.echo).substr(text.fileHas, end - text.fileHas);
  text.fileHas = end;  // handed over even when the write fails
  writeText(toChannel(kOutputChannel), bytes, lineEnd, site);
}

// Every piece of a record line goes to the output file, and then the same
// to the console. A piece is formatted once; the console's copies are
// gathered and shown with one write when the line is complete or when a
// failure stops it, so the console always shows the pieces the file got
// before the failure. When a picture fails, the file gets what the write
// made before the failure and the console nothing of that piece. The file
// gets the pieces at once unless a piece would fill its buffer: then it
// gets them with that piece, so that a failing write fails where it would
// with one write per piece.
void writePiece(const ColumnPlan& column, const PictureItem& item, RecordText& text,
                CallSite site = CallSite::current()) {
  if (column.formatTooLong) raiseFailure(FailureCode::IllegalFunctionCall, site);
  const auto failure =
      formatWithPicture(text.echo, column.picture, std::span<const PictureItem>(&item, 1));
  if (failure || text.echo.size() - text.fileHas >= text.room) {
    giveToFile(text, text.echo.size(), false, site);
  }
  if (failure) raiseFailure(*failure, site);
  text.written = text.echo.size();
}

void writePieces(std::string_view line, RecordPlan& plan, const Settings& settings,
                 RecordText& text) {
  writePiece(plan.column[1], PictureItem{std::string_view(settings.defaultTexts[1])}, text);

  for (int i = 2; i <= plan.columns; ++i) {
    ColumnPlan& column = plan.column[i];
    const std::string_view value = columnValue(line, settings.fieldNumbers[i], settings.fieldWidth,
                                               settings.defaultTexts[i], column.positions);
    if (column.numeric) {
      writePiece(column, PictureItem{textToNumber(value)}, text);
    } else {
      writePiece(column, PictureItem{value}, text);
    }
  }
}

void writeRecordLine(std::string_view line, RecordPlan& plan, const Settings& settings,
                     RecordText& text) {
  text.echo.clear();
  text.written = 0;
  text.fileHas = 0;
  text.room = outputRoom(kOutputChannel);
  try {
    writePieces(line, plan, settings, text);
  } catch (...) {
    // The pieces still held back fit the file's buffer: they cannot fail.
    if (text.fileHas < text.written) giveToFile(text, text.written, false);
    writeBytes(toConsole, std::string_view(text.echo).substr(0, text.written));
    throw;
  }
  writeBytes(toConsole, text.echo);
  giveToFile(text, text.echo.size(), true);
  writeText(toConsole, "", true);
}

// ---- Sections ----

Integer nextSection(Integer section, CallSite site = CallSite::current()) {
  if (section == 32767) raiseFailure(FailureCode::Overflow, site);
  return static_cast<Integer>(section + 1);
}

// Starts the output file of a numbered section: the base name followed by
// the section number's digits. A name whose file-name part would not fit
// eight bytes is refused before anything is created.
void startSection(const Settings& settings, const ProfileHeader& header, Integer section) {
  const Text name = concatenate(settings.outputBaseName, trimLeft(integerToText(section)));
  if (name.size() - fileNamePartStart(name) > kMaxNamePartLength) {
    endWithMessage(concatenate(name, kProfileExtension), kNameTooLong);
  }
  writeProfileFile(settings.pathPrefix, name, header);
}

}  // namespace

void convertProfileData(const Settings& settings) {
  const auto header = std::make_unique<ProfileHeader>();
  readTemplate(settings, *header);
  adjustHeaderForOutput(*header);

  const auto plan = std::make_unique<RecordPlan>();
  planRecordLine(*header, *plan);

  openChannel(concatenate(settings.pathPrefix, settings.dataFileName), kDataChannel,
              ChannelMode::Input);
  Integer section = 0;
  writeProfileFile(settings.pathPrefix, settings.outputBaseName, *header);

  Text line;
  RecordText text;
  bool dataEnded = false;
  while (!dataEnded && atEndOfFile(kDataChannel) == 0) {
    readLine(kDataChannel, line);
    // Each blank line closes the file being written and advances the section
    // number; the next file starts at the next line that is not blank. Blank
    // lines at the end of the data end the conversion normally.
    while (line.empty()) {
      closeChannels({kOutputChannel});
      section = nextSection(section);
      if (atEndOfFile(kDataChannel) != 0) {
        dataEnded = true;
        break;
      }
      readLine(kDataChannel, line);
      if (!line.empty()) startSection(settings, *header, section);
    }
    if (!dataEnded) writeRecordLine(line, *plan, settings, text);
  }

  closeChannels({kDataChannel});
  closeChannels({kOutputChannel});
}

}  // namespace tormex
