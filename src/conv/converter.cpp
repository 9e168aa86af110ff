#include "conv/converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "conv/lookahead.h"
#include "conv/settings.h"
#include "conv/writer.h"
#include "platform/hostthreads.h"
#include "shared/environment.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/ending.h"
#include "textio/explanation.h"
#include "textio/messages.h"
#include "textio/pictures.h"
#include "textio/quoting.h"
#include "textio/rounding.h"

namespace tormex {

namespace {

// Bytes [from, from + count) of line, fewer where the line ends first.
std::string_view bytesFrom(std::string_view line, std::size_t from, std::size_t count) {
  if (from >= line.size()) return {};
  return {line.data() + from, std::min(line.size() - from, count)};
}

// The rounding that kept holds, made now if it was not made before.
template <class Rounding>
Integer roundedOnce(std::optional<Integer>& kept, Rounding rounding) {
  if (!kept) kept = rounding();
  return *kept;
}

}  // namespace

FieldPosition fieldPosition(Integer k, Single w, Integer lineLength, FieldRoundings& rounded) {
  FieldPosition at;
  if (k == 0) {
    at.takesDefault = true;
    return at;
  }
  try {
    at.end = roundedOnce(rounded.end, [&] { return roundProduct(k, w); });
    if (at.end <= lineLength) {
      at.start = roundedOnce(rounded.start, [&] { return roundProduct(k - 1, w, 1); });
      at.length = roundedOnce(rounded.length, [&] { return roundToInteger(w); });
      if (at.start < 1 || at.length < 0) at.failure = FailureCode::IllegalFunctionCall;
      return at;
    }
    if (roundedOnce(rounded.before, [&] { return roundProduct(k - 1, w); }) >= lineLength) {
      at.takesDefault = true;
      return at;
    }
    // round((k - 1) x w) < lineLength puts lineLength - (k - 1) x w at
    // half a byte or more, so the length is at least 0; and since the field
    // ends beyond the line, k and w are above 0 and it is at most the line's.
    at.length = roundProduct(1 - k, w, lineLength);
    at.start = static_cast<Integer>(lineLength - at.length + 1);
  } catch (const Failure& failure) {
    at.failure = failure.code;
  }
  return at;
}

FieldPosition fieldPosition(Integer k, Single w, Integer lineLength) {
  FieldRoundings rounded;
  return fieldPosition(k, w, lineLength, rounded);
}

std::string_view FieldPosition::valueIn(std::string_view line, std::string_view defaultText) const {
  if (takesDefault) return defaultText;
  return bytesFrom(line, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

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

// Opens the file name for reading on channel; a failure is placed on the
// settings line that names it, with subject() as its subject.
template <class Subject>
void openNamedInput(const Text& name, const FilePlace& namedAt, int channel, Subject subject) {
  try {
    openChannel(name, channel, ChannelMode::Input);
  } catch (Failure& failure) {
    failure.addPlace(namedAt);
    failure.addSubject(subject());
    throw;
  }
}

// The program's own message, then what standard error says about it.
[[noreturn]] void endWithMessage(std::string_view subject, std::string_view message,
                                 const std::string& explanation,
                                 const std::vector<Note>& notes = {}) {
  writeText(toConsole, concatenate(subject, message), true);
  explain(explanation);
  for (const Note& note : notes) explain(noteLine(note.place, note.words));
  endAfterMessage();
}

// Where the template's items were read, for explanations: the file and
// the line and column of each header value, column kind and picture.
struct TemplatePlaces {
  std::string hostPath;
  std::array<std::pair<std::uint32_t, std::uint32_t>, 31> header{};
  std::array<std::pair<std::uint32_t, std::uint32_t>, kMaxColumns + 1> kind{};
  std::array<std::pair<std::uint32_t, std::uint32_t>, kMaxColumns + 1> picture{};

  FilePlace of(const std::pair<std::uint32_t, std::uint32_t>& at) const {
    return FilePlace{hostPath, at.first, at.second};
  }
};

std::pair<std::uint32_t, std::uint32_t> readPlace(int channel) {
  const FilePlace place = lastReadPlace(channel);
  return {place.line, place.column};
}

// ---- The template ----

// Whether x, rounded to an Integer ties to even, would exceed limit. Decided
// on x itself, so that a huge value is refused instead of overflowing.
bool roundsAbove(Extended x, int limit) {
  const auto order = x <=> static_cast<Extended>(limit) + 0.5;
  return order == std::partial_ordering::unordered || roundsUpToEven(order, (limit & 1) != 0);
}

// What a count is worked out from, for people: "2.5".
std::string countValueForPeople(const ProfileHeader& header, HeaderCount count) {
  return numberForPeople(countBeforeRounding(header, count).toDouble());
}

// A count that H1 to H30 call for and the tables cannot take: no column at
// all, or more items than the count's table holds. A negative pair or note
// count means no items and passes.
struct CountFault {
  HeaderCount count;
  bool noColumn = false;
};

std::optional<CountFault> countFault(const ProfileHeader& header) {
  struct Capacity {
    HeaderCount count;
    int items;
  };
  static constexpr Capacity kCapacities[] = {{HeaderCount::Columns, kMaxColumns},
                                             {HeaderCount::LayoutValues, kMaxLayoutValues},
                                             {HeaderCount::PairValues, kMaxPairValues},
                                             {HeaderCount::NoteLines, kMaxNoteLines}};
  if (!roundsAbove(countBeforeRounding(header, HeaderCount::Columns), 0)) {
    return CountFault{HeaderCount::Columns, true};
  }
  for (const Capacity& capacity : kCapacities) {
    if (roundsAbove(countBeforeRounding(header, capacity.count), capacity.items)) {
      return CountFault{capacity.count};
    }
  }
  return std::nullopt;
}

// Which of the header's counts does not fit, for the explanation.
std::string countFaultExplanation(const ProfileHeader& header, const TemplatePlaces& places,
                                  CountFault fault) {
  const std::string h2 = countValueForPeople(header, HeaderCount::Columns);
  switch (fault.count) {
    case HeaderCount::Columns:
      return errorLine(
          places.of(places.header[2]),
          fault.noColumn
              ? tr("the template has H2 = {1}: no column; a template has 1 to 50 columns", {h2})
              : tr("the template has H2 = {1} columns; tormex holds at most 50", {h2}));
    case HeaderCount::LayoutValues: {
      const double layouts = countBeforeRounding(header, HeaderCount::LayoutValues).toDouble();
      return errorLine(
          places.of(places.header[2]),
          tr("the template has H2 = {1} columns, which call for 2 x H2 = {2} layout "
             "values, {3} when rounded; tormex holds at most 100",
             {h2, numberForPeople(layouts), numberForPeople(std::nearbyint(layouts))}));
    }
    case HeaderCount::PairValues:
      return errorLine(places.of(places.header[3]),
                       tr("the template has H3 = {1}, which calls for 2 x H3 + 2 pair values; "
                          "tormex holds at most 20 (H3 at most 9)",
                          {numberForPeople(header.headerValues[3])}));
    case HeaderCount::NoteLines:
      break;
  }
  return errorLine(places.of(places.header[4]),
                   tr("the template has H1 + H4 = {1} note lines; tormex holds at most 30",
                      {countValueForPeople(header, HeaderCount::NoteLines)}));
}

// What a template read was reading when it failed: an item and its number.
enum class TemplatePart { FirstLine, Version, Header, Pair, Kind, Layout, Picture, Note };

struct TemplateItem {
  TemplatePart what = TemplatePart::FirstLine;
  int index = 0;

  std::string describe() const {
    const std::string n = std::to_string(index);
    switch (what) {
      case TemplatePart::FirstLine:
        return tr("line 1 (the format's name and version)");
      case TemplatePart::Version:
        return tr("the version at the end of line 1");
      case TemplatePart::Header:
        return index == 0 ? tr("the header values") : tr("header value H{1}", {n});
      case TemplatePart::Pair:
        return tr("pair value {1}", {n});
      case TemplatePart::Kind:
        return tr("the kind of column {1}", {n});
      case TemplatePart::Layout:
        return tr("layout value {1}", {n});
      case TemplatePart::Picture:
        return tr("the picture of column {1}", {n});
      case TemplatePart::Note:
        return tr("note line {1}", {n});
    }
    return {};
  }
};

// Reads items 1 to count of one kind, each with read(i), noting which is read.
template <class Read>
void readItems(TemplateItem& item, TemplatePart what, Integer count, Read read) {
  item.what = what;
  for (int i = 1; i <= count; ++i) {
    item.index = i;
    read(i);
  }
}

void readTemplateItems(const Settings& settings, ProfileHeader& header, TemplateItem& item,
                       TemplatePlaces& places) {
  places.hostPath = channelPathForPeople(kTemplateChannel);
  // Line 1 names the format; only the version at its end is examined.
  const Text firstLine = readLine(kTemplateChannel);
  const Text version = rightPart(firstLine, kVersionLength);
  item.what = TemplatePart::Version;
  if (textToNumber(version) < kSupportedVersion) {
    FilePlace first = lastReadPlace(kTemplateChannel);
    first.column = 0;
    endWithMessage(
        "", kUnsupportedVersion,
        errorLine(first, tr("the template is version {1} (the last four bytes of its "
                            "first line); tormex reads version 2.0 and later",
                            {quotedForPeople(version)})),
        {{settingsItemPlace(settings, 6), tr("the template is named on this settings line")}});
  }

  readItems(item, TemplatePart::Header, kHeaderValueCount, [&](int j) {
    readField(kTemplateChannel, header.headerValues[j]);
    places.header[static_cast<std::size_t>(j)] = readPlace(kTemplateChannel);
  });
  item.index = 0;
  if (const std::optional<CountFault> fault = countFault(header)) {
    endWithMessage(settings.templateFileName, kHeaderOutOfRange,
                   countFaultExplanation(header, places, *fault));
  }

  const Integer pairs = headerCount(header, HeaderCount::PairValues);
  readItems(item, TemplatePart::Pair, pairs,
            [&](int i) { readField(kTemplateChannel, header.pairValues[i]); });
  const Integer columns = headerCount(header, HeaderCount::Columns);
  readItems(item, TemplatePart::Kind, columns, [&](int i) {
    readField(kTemplateChannel, header.columnKinds[i]);
    places.kind[static_cast<std::size_t>(i)] = readPlace(kTemplateChannel);
  });
  const Integer layouts = headerCount(header, HeaderCount::LayoutValues);
  readItems(item, TemplatePart::Layout, layouts,
            [&](int i) { readField(kTemplateChannel, header.columnLayout[i]); });
  readItems(item, TemplatePart::Picture, columns, [&](int i) {
    readField(kTemplateChannel, header.columnPictures[i]);
    places.picture[static_cast<std::size_t>(i)] = readPlace(kTemplateChannel);
  });
  const Integer notes = headerCount(header, HeaderCount::NoteLines);
  readItems(item, TemplatePart::Note, notes,
            [&](int i) { header.noteLines[i] = readLine(kTemplateChannel); });
}

void readTemplate(const Settings& settings, ProfileHeader& header, TemplatePlaces& places) {
  openNamedInput(settings.templateFileName, settingsItemPlace(settings, 6), kTemplateChannel,
                 [] { return tr("the template named on settings line 6"); });
  TemplateItem item;
  try {
    readTemplateItems(settings, header, item, places);
  } catch (Failure& failure) {
    failure.addSubject(item.describe());
    if (failure.code == FailureCode::InputPastEndOfFile && item.index > 0 &&
        item.what != TemplatePart::Header) {
      failure.addHint(tr("its header calls for columns: {1}, pair values: {2}, note lines: {3}",
                         {countValueForPeople(header, HeaderCount::Columns),
                          countValueForPeople(header, HeaderCount::PairValues),
                          countValueForPeople(header, HeaderCount::NoteLines)}));
    } else if (failure.code == FailureCode::InputPastEndOfFile) {
      failure.addHint(tr("a template holds 30 header values after its first line"));
    }
    throw;
  }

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

// Where a column's field lies. Its positions depend only on its field number
// k, the field width w and, for a line that ends before the field does, the
// line's length. In a line of the most bytes a line can have, a field none of
// whose positions fails takes bytes [from, from + count) of every line of at
// least end bytes; those are worked out before the first line. Every other
// line, and every line for a field that fails, has its positions worked out
// as it comes, so that a failure comes where it comes.
struct FieldPlan {
  bool usual = false;
  Integer end = 0;
  std::size_t from = 0;
  std::size_t count = 0;
  // A line of at least this many bytes holds all of [from, from + count)
  // and is planned: its value is those bytes, taken without a test more.
  // The most a size can be when the field has no such lines.
  std::size_t whole = std::numeric_limits<std::size_t>::max();
  FieldRoundings rounded;
  FieldPosition longest;  // in a line of the most bytes
  FieldPosition inLine;   // worked out for the line read last, when it is not planned

  bool planned(Integer lineLength) const { return usual && end <= lineLength; }
  // The positions that a line of lineLength bytes is cut by.
  const FieldPosition& positionsIn(Integer lineLength) const {
    return planned(lineLength) ? longest : inLine;
  }
};

struct ColumnPlan {
  bool numeric = false;
  // The bytes of a numeric column's piece when its value fits the picture;
  // a longer piece holds the overflow form, "%" first.
  std::size_t fitLength = 0;
  // A text format beyond the text limit cannot be built: the column fails
  // with "Illegal function call" when it is written.
  bool formatTooLong = false;
  PlannedPicture picture;  // the column picture, or for a text column its text format
  FieldPlan field;
};

struct RecordPlan {
  int columns = 0;
  const ProfileHeader* header = nullptr;   // for explanations: the pictures as read
  const TemplatePlaces* places = nullptr;  // and where they were read
  std::array<ColumnPlan, kMaxColumns + 1> column;
};

// A text column is written between double quotes and followed by a space:
// the quotes and the space are literal text around the column's picture.
PlannedPicture textFormat(std::string_view picture, bool& tooLong) {
  Text format;
  format.reserve(picture.size() + 3);
  format += '"';
  format += picture;
  format += "\" ";
  tooLong = format.size() > kMaxTextLength;
  return planPicture(format);
}

void planRecordLine(const ProfileHeader& header, RecordPlan& plan) {
  plan.columns = headerCount(header, HeaderCount::Columns);
  plan.header = &header;

  // Column 1 is always text: default text 1 in the text format of picture 1.
  ColumnPlan& first = plan.column[1];
  first.picture = textFormat(header.columnPictures[1], first.formatTooLong);

  for (int i = 2; i <= plan.columns; ++i) {
    ColumnPlan& column = plan.column[i];
    column.numeric = header.columnKinds[i] == 1;
    if (column.numeric) {
      column.picture = planPicture(header.columnPictures[i]);
      column.fitLength = column.picture.frame.size();
    } else {
      column.picture = textFormat(header.columnPictures[i], column.formatTooLong);
    }
  }
}

// ---- Record lines ----

// What column i with field number k takes from line, for fields of width
// w: its field of the line, the part of the field that the line still
// holds, or its default text.
[[gnu::noinline]] std::string_view columnValueSlowly(std::string_view line, Integer k, Single w,
                                                     std::string_view defaultText, FieldPlan& at,
                                                     CallSite site) {
  if (k == 0) return defaultText;
  const auto length = static_cast<Integer>(line.size());
  if (at.planned(length)) return bytesFrom(line, at.from, at.count);
  at.inLine = fieldPosition(k, w, length, at.rounded);
  if (at.inLine.failure) raiseFailure(*at.inLine.failure, site);
  return at.inLine.valueIn(line, defaultText);
}

// The same, with the field's bytes taken at once from a line long enough
// to hold them all, as most lines are.
[[gnu::always_inline]] inline std::string_view columnValue(std::string_view line,
                                                           const Settings& settings, int i,
                                                           FieldPlan& at,
                                                           CallSite site = CallSite::current()) {
  if (line.size() >= at.whole) [[likely]]
    return {line.data() + at.from, at.count};
  const auto column = static_cast<std::size_t>(i);
  return columnValueSlowly(line, settings.fieldNumbers[column], settings.fieldWidth,
                           settings.defaultTexts[column], at, site);
}

// The positions of every field that none of its positions fails in a line
// of the most bytes.
void planFieldPositions(const Settings& settings, RecordPlan& plan) {
  const Single w = settings.fieldWidth;
  for (int i = 2; i <= plan.columns; ++i) {
    const Integer k = settings.fieldNumbers[static_cast<std::size_t>(i)];
    FieldPlan& at = plan.column[static_cast<std::size_t>(i)].field;
    const FieldPosition& longest = at.longest =
        fieldPosition(k, w, static_cast<Integer>(kMaxTextLength), at.rounded);
    if (longest.failure || longest.takesDefault) continue;
    at.usual = true;
    at.end = longest.end;
    at.from = static_cast<std::size_t>(longest.start - 1);
    at.count = static_cast<std::size_t>(longest.length);
    at.whole = std::max(static_cast<std::size_t>(at.end), at.from + at.count);
  }
}

// A record line on its way to the output file and the console. Every piece
// of the line (each column, then the line end) goes to the file and then
// the same to the console, as if each piece were written to the one and
// then the other; the piece is formatted once, into line_.
//
// Invariant, between pieces: the file and the console are owed
// line_[0, done_), the pieces complete so far. The file's channel has been
// handed line_[0, handed_); the rest, line_[handed_, done_), is held back
// and is shorter than room_, the bytes the channel takes before it writes
// its buffer, so handing it over cannot fail. The console gets its bytes
// when the line ends or fails, in one write.
//
// A piece that would fill the channel's buffer is handed over at once with
// the pieces held before it, so a failing write fails with that piece, as
// it would with one write per piece. The console gets a piece only after
// the file took it: a failing piece stops the console at done_, after the
// last piece the file took, and the file has what the write made of the
// failing piece before it failed.
class RecordHandOver {
 public:
  explicit RecordHandOver(int channel) : channel_(channel) {}

  void startLine() {
    line_.clear();
    done_ = 0;
    handed_ = 0;
    room_ = outputRoom(channel_);
  }

  // Where the pieces are formatted (PieceSink).
  PieceBuffer& pieces() { return line_; }

  // After a piece was formatted into pieces(), or failed there.
  void pieceWritten(bool failed, CallSite site) {
    if (failed || line_.size() - handed_ >= room_) handOver(line_.size(), false, site);
    if (!failed) done_ = line_.size();
  }

  void endLine(CallSite site = CallSite::current()) { endWith(line_.view(), site); }

  // Whether a line of length bytes, formatted elsewhere, goes to the file in
  // one piece: each of its pieces would be held back until its end.
  bool takesWhole(std::size_t length) const { return length < outputRoom(channel_); }

  // Writes such a line as if its pieces had been written, then its end.
  void writeWhole(std::string_view bytes, CallSite site = CallSite::current()) {
    handed_ = 0;
    room_ = outputRoom(channel_);
    endWith(bytes, site);
  }

  // After a failure in the line: the file gets the pieces held back, the
  // console the pieces complete before the failure.
  void stopLine() {
    if (handed_ < done_) handOver(done_, false, CallSite::current());
    writeBytes(toConsole, line_.view().substr(0, done_));
  }

 private:
  // The end of line, whose pieces before handed_ the file has.
  void endWith(std::string_view line, CallSite site) {
    if (line.size() - handed_ + 2 < room_) {
      // The channel takes the rest and the line end without writing its
      // buffer, so nothing can fail after it: the file gets them first, and
      // the console the line and its end in one write.
      std::string_view rest = line;
      rest.remove_prefix(handed_);
      writeText(toChannel(channel_), rest, true, site);
      handed_ = line.size();
      writeBytesAndLineEnd(toConsole, line, site);
      return;
    }
    writeBytes(toConsole, line, site);
    handOver(line, line.size(), true, site);
    writeText(toConsole, "", true, site);
  }

  void handOver(std::size_t end, bool lineEnd, CallSite site) {
    handOver(line_.view(), end, lineEnd, site);
  }
  void handOver(std::string_view line, std::size_t end, bool lineEnd, CallSite site) {
    const std::string_view bytes = line.substr(handed_, end - handed_);
    handed_ = end;  // handed over even when the write fails
    writeText(toChannel(channel_), bytes, lineEnd, site);
    room_ = outputRoom(channel_);
  }

  int channel_;
  PieceBuffer line_;
  std::size_t done_ = 0;
  std::size_t handed_ = 0;
  std::size_t room_ = 0;
};

// Where the pieces of a record line are formatted: a buffer, and for a line
// that the conversion makes itself, the record behind it, which hands the
// pieces over to the file and the console as they come. One template for
// both, so that a line's formatting is one piece of code; a buffer alone
// (Record void, for the lookahead's workers) has no test for the record.
template <class Record>
class PieceSink {
 public:
  PieceSink(PieceBuffer& out, Record* record) : out_(out), record_(record) {}

  // Writes one item (a Double or a text) through picture and returns the
  // piece's length; raises the failure that stops it.
  template <class Item>
  std::size_t writePiece(const PlannedPicture& picture, Item item, CallSite site) {
    const std::size_t before = out_.size();
    const auto failure = formatWithPicture(out_, picture, item);
    if constexpr (!std::is_void_v<Record>) record_->pieceWritten(failure.has_value(), site);
    if (failure) raiseFailure(*failure, site);
    return out_.size() - before;
  }

 private:
  PieceBuffer& out_;
  Record* record_;
};

// A text column's piece; a text format too long to build fails here.
template <class Record>
[[gnu::always_inline]] inline void writeTextPiece(const ColumnPlan& column, std::string_view text,
                                                  PieceSink<Record>& record,
                                                  CallSite site = CallSite::current()) {
  if (column.formatTooLong) raiseFailure(FailureCode::IllegalFunctionCall, site);
  record.writePiece(column.picture, text, site);
}

// A numeric column's piece, and its length.
template <class Record>
[[gnu::always_inline]] inline std::size_t writeNumberPiece(const ColumnPlan& column, Double value,
                                                           PieceSink<Record>& record,
                                                           CallSite site = CallSite::current()) {
  return record.writePiece(column.picture, value, site);
}

// The place of byte offset (from 0) of a data line whose read started at
// start, counted as an editor counts lines.
FilePlace placeInLine(FilePlace start, std::string_view line, std::size_t offset) {
  if (start.line == 0) return start;
  offset = std::min(offset, line.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (line[i] == '\n') {
      ++start.line;
      start.column = 1;
    } else {
      ++start.column;
    }
  }
  return start;
}

// Why a picture cannot take its item, as the picture's parse tells.
std::string pictureReason(const Picture& parsed, std::string_view picture, int i) {
  const std::string column = std::to_string(i);
  if (parsed.empty) return tr("the picture of column {1} is empty", {column});
  if (parsed.segments.empty()) {
    return tr("the picture {1} of column {2} has no field to fill",
              {quotedForPeople(picture), column});
  }
  if (parsed.tooLongSegment >= 0) {
    return tr("the picture {1} of column {2} has a numeric field of more than 24 digit positions",
              {quotedForPeople(picture), column});
  }
  return tr("the picture {1} of column {2} ends in the first byte of a double-byte character",
            {quotedForPeople(picture), column});
}

// What a failure met while column i of a record line was made is told
// with: the column, its line, and where the faults it can have are placed.
// A fault of the settings (a field number or width that gives no position)
// or of the template (a picture that does not suit its column) is placed on
// the line that holds it, with the data line as a note; a fault of the text
// the column took, in the data file or in a default text.
class ColumnFault {
 public:
  ColumnFault(Failure& failure, std::string_view line, const RecordPlan& plan,
              const Settings& settings, int i)
      : failure_(failure),
        line_(line),
        plan_(plan),
        settings_(settings),
        i_(i),
        column_(std::to_string(i)),
        lineStart_(lastReadPlace(kDataChannel)) {}

  // A write that failed: the output file is the place, the record the subject.
  void inTheWrite() const {
    failure_.addSubject(
        tr("the record of {1}, line {2}, output column {3}",
           {typedPathForPeople(lineStart_.hostPath), std::to_string(lineStart_.line), column_}));
  }

  // A field number and width that give no position, as the positions that
  // failed tell.
  void inThePositions(const FieldPosition& field, Integer k, Single w) const {
    const std::string number = std::to_string(k);
    const std::string width = numberForPeople(w);
    if (field.failure == FailureCode::Overflow) {
      failure_.reason.clear();  // more to the point than the rounding's own reason
      inTheSettings(10, i_, tr("field number {1} of output column {2}", {number, column_}),
                    tr("field {1} times width {2} is {3}, beyond the 32767 a position can be",
                       {number, width, numberForPeople(static_cast<double>(k) * w)}));
    } else if (w < 0) {
      inTheSettings(8, 0, tr("the field width"),
                    tr("field number {1} and width {2} give bytes {3} to {4} of the line: a "
                       "width below 0 gives no position",
                       {number, width, std::to_string(field.start), std::to_string(field.end)}));
    } else {
      inTheSettings(10, i_, tr("field number {1} of output column {2}", {number, column_}),
                    tr("field number {1} and width {2} give a position before the line's "
                       "start: neither may be below 0",
                       {number, width}));
    }
  }

  // A picture that cannot take the column's item, for reason.
  void inThePicture(const std::string& reason) const {
    const auto at = static_cast<std::size_t>(i_);
    const TemplatePlaces& places = *plan_.places;
    failure_.addPlace(places.of(places.picture[at]));
    failure_.addSubject(tr("the picture of column {1}", {column_}));
    failure_.addText(plan_.header->columnPictures[at]);
    failure_.addReason(reason);
    if (i_ > 1) {
      failure_.addNote(
          places.of(places.kind[at]),
          plan_.column[at].numeric
              ? tr("the kind of column {1} is 1 (numeric) here", {column_})
              : tr("the kind of column {1} is not 1 here, so the column is text", {column_}));
    }
    metInTheRecord();
  }

  // Default text i, which the column took.
  void inTheDefaultText(std::string_view value) const {
    failure_.addPlace(settingsItemPlace(settings_, 11, i_));
    failure_.addSubject(
        tr("default text {1} of settings line 11, taken by output column {2}", {column_, column_}));
    failure_.addText(value);
    addSettingsNotes(failure_, settings_, 11);
    metInTheRecord();
  }

  // The bytes of the data line that field k gave the column.
  void inTheField(const FieldPosition& field, Integer k, std::string_view value) const {
    failure_.addPlace(placeInLine(lineStart_, line_, static_cast<std::size_t>(field.start - 1)));
    failure_.addSubject(tr("output column {1}, field {2}, bytes {3} to {4} of the line's {5}",
                           {column_, std::to_string(k), std::to_string(field.start),
                            std::to_string(field.end), std::to_string(line_.size())}));
    failure_.addText(value);
  }

 private:
  void inTheSettings(int settingsLine, int item, const std::string& subject,
                     const std::string& reason) const {
    failure_.addPlace(settingsItemPlace(settings_, settingsLine, item));
    failure_.addSubject(subject);
    failure_.addReason(reason);
    addSettingsNotes(failure_, settings_, settingsLine);
    metInTheRecord();
  }

  void metInTheRecord() const {
    failure_.addNote(lineStart_,
                     tr("met in the record of this line, output column {1}", {column_}));
  }

  Failure& failure_;
  std::string_view line_;
  const RecordPlan& plan_;
  const Settings& settings_;
  int i_;
  std::string column_;
  FilePlace lineStart_;
};

// Why the picture of column i cannot take its item, when the failure is the
// picture's: a numeric picture for text or the other way round (unless the
// text itself was at fault), a picture with no field, a text format too long.
std::optional<std::string> pictureFault(const Failure& failure, const RecordPlan& plan, int i) {
  const ColumnPlan& planned = plan.column[static_cast<std::size_t>(i)];
  const std::string column = std::to_string(i);
  if (failure.code == FailureCode::TypeMismatch && failure.reason.empty()) {
    return planned.numeric
               ? tr("column {1} is numeric (kind 1), and its picture has no numeric field",
                    {column})
               : tr("column {1} is a text column, and its picture has a numeric field", {column});
  }
  if (failure.code == FailureCode::IllegalFunctionCall) {
    return planned.formatTooLong
               ? tr("the picture of column {1} is longer than 32,764 bytes", {column})
               : pictureReason(planned.picture.picture,
                               plan.header->columnPictures[static_cast<std::size_t>(i)], i);
  }
  return std::nullopt;
}

// Adds to a failure met while column i of a record line was made where the
// fault is and what it is, from what the column's steps knew: its positions
// in the line, its picture, the text it took. Worked out only when a failure
// comes.
[[gnu::cold, gnu::noinline]] void describeColumn(Failure& failure, std::string_view line,
                                                 const RecordPlan& plan, const Settings& settings,
                                                 int i) {
  const ColumnFault fault(failure, line, plan, settings, i);
  if (!failure.place.hostPath.empty()) {
    fault.inTheWrite();
    return;
  }
  const auto at = static_cast<std::size_t>(i);
  const Integer k = settings.fieldNumbers[at];
  const bool takesField = i > 1 && k != 0;
  const FieldPosition* field =
      takesField ? &plan.column[at].field.positionsIn(static_cast<Integer>(line.size())) : nullptr;
  if (field != nullptr && field->failure) {
    fault.inThePositions(*field, k, settings.fieldWidth);
  } else if (const std::optional<std::string> reason = pictureFault(failure, plan, i)) {
    fault.inThePicture(*reason);
  } else if (field == nullptr || field->takesDefault) {
    fault.inTheDefaultText(settings.defaultTexts[at]);
  } else {
    fault.inTheField(*field, k, field->valueIn(line, settings.defaultTexts[at]));
  }
}

// Where a column's value starts in its line, counted from 1; 0 for a
// default text.
std::size_t columnOf(std::string_view value, std::string_view line) {
  const auto at = reinterpret_cast<std::uintptr_t>(value.data());
  const auto start = reinterpret_cast<std::uintptr_t>(line.data());
  if (value.empty() || at < start || at >= start + line.size()) return 0;
  return at - start + 1;
}

// What formatting a record line meets that is read but not as meant: told
// to the run's warnings, or kept for the conversion to tell (a line
// formatted ahead). A value that is not the line's is a default text, which
// the settings hold for the whole run, or empty.
class WarningSink {
 public:
  explicit WarningSink(DataWarnings& told) : told_(&told) {}
  explicit WarningSink(std::vector<AheadWarning>& kept) : kept_(&kept) {}

  void fieldNotNumber(int channel, std::string_view field, std::size_t column) {
    if (told_ != nullptr) {
      told_->fieldNotNumber(channel, field, column);
    } else {
      keep(AheadWarning::Kind::NotNumber, field, column);
    }
  }
  void valueTooWide(int channel, std::string_view value, std::size_t column) {
    if (told_ != nullptr) {
      told_->valueTooWide(channel, value, column);
    } else {
      keep(AheadWarning::Kind::TooWide, value, column);
    }
  }

 private:
  void keep(AheadWarning::Kind kind, std::string_view value, std::size_t column) {
    kept_->push_back(AheadWarning{kind, column, value.size(),
                                  column != 0 || value.empty() ? std::string_view{} : value});
  }

  DataWarnings* told_ = nullptr;
  std::vector<AheadWarning>* kept_ = nullptr;
};

// Writes the pieces of a record line to record and what they meet to
// warnings; a failure leaves in failedColumn the column being made. Out of
// line: the conversion and the lookahead's workers share it.
template <class Record>
[[gnu::noinline]] void formatPieces(std::string_view line, RecordPlan& plan,
                                    const Settings& settings, PieceSink<Record> record,
                                    WarningSink warnings, int& failedColumn) {
  int i = 1;
  try {
    writeTextPiece(plan.column[1], std::string_view(settings.defaultTexts[1]), record);
    for (i = 2; i <= plan.columns; ++i) {
      ColumnPlan& column = plan.column[i];
      const std::string_view value = columnValue(line, settings, i, column.field);
      if (column.numeric) {
        const NumberRead number = readNumber(value);
        const std::size_t length = writeNumberPiece(column, number.value, record);
        // A default text is the settings' to get right, not the data's.
        if (!number.whole) [[unlikely]] {
          if (const std::size_t at = columnOf(value, line)) {
            warnings.fieldNotNumber(kDataChannel, value, at);
          }
        }
        if (length > column.fitLength) [[unlikely]] {
          warnings.valueTooWide(kDataChannel, value, columnOf(value, line));
        }
      } else {
        writeTextPiece(column, value, record);
      }
    }
  } catch (...) {
    failedColumn = i;
    throw;
  }
}

void writePieces(std::string_view line, RecordPlan& plan, const Settings& settings,
                 RecordHandOver& record, DataWarnings& warnings) {
  int i = 1;
  try {
    formatPieces(line, plan, settings, PieceSink<RecordHandOver>(record.pieces(), &record),
                 WarningSink(warnings), i);
  } catch (Failure& failure) {
    describeColumn(failure, line, plan, settings, i);
    throw;
  }
}

// ---- Sections ----

Integer nextSection(Integer section, CallSite site = CallSite::current()) {
  if (section == 32767) {
    Failure failure{FailureCode::Overflow, site};
    failure.reason =
        tr("a blank line here would start section 32768: 32,767 blank lines is the most");
    throw failure;
  }
  return static_cast<Integer>(section + 1);
}

// Starts an output file; a failure names the file's section.
void startOutputFile(const Settings& settings, const Text& name, const ProfileHeader& header,
                     Integer section) {
  try {
    writeProfileFile(name, header);
  } catch (Failure& failure) {
    failure.addSubject(section == 0 ? tr("the first output file, named after the output base "
                                         "name on settings line 4")
                                    : tr("the output file of section {1}, named after the "
                                         "output base name on settings line 4",
                                         {std::to_string(section)}));
    failure.addPlace(settingsItemPlace(settings, 4));
    if (settings.outputBaseName.empty() && failure.code == FailureCode::BadFileName) {
      failure.reason =
          tr("the output base name on this settings line is empty, so the output "
             "file would have no name before its \".sr\"");
    }
    throw;
  }
}

// Starts the output file of a numbered section: the base name followed by
// the section number's digits. A name whose file-name part would not fit
// eight bytes is refused before anything is created.
void startSection(const Settings& settings, const ProfileHeader& header, Integer section) {
  const Text name = concatenate(settings.outputBaseName, trimLeft(integerToText(section)));
  if (name.size() - fileNamePartStart(name) > kMaxNamePartLength) {
    const Text file = concatenate(name, kProfileExtension);
    FilePlace here = lastReadPlace(kDataChannel);
    here.column = 0;
    endWithMessage(file, kNameTooLong,
                   errorLine(here, tr("section {1}, which starts on this line, would go to {2}, "
                                      "more than the eight bytes a DOS name has before its "
                                      "extension",
                                      {std::to_string(section), quotedForPeople(file)})),
                   {{settingsItemPlace(settings, 4),
                     tr("shorten the output base name on this settings line, or use fewer "
                        "blank lines")}});
  }
  startOutputFile(settings, name, header, section);
}

// ---- Record lines formatted ahead ----

// Formats record lines on a lookahead thread with a plan of its own: the
// field positions it works out for short lines are its own.
class PlanFormatter final : public AheadFormatter {
 public:
  PlanFormatter(const RecordPlan& plan, const Settings& settings)
      : plan_(plan), settings_(settings), keepsPlain_(fixedTextsPlain(plan, settings)) {}

  bool format(std::string_view line, PieceBuffer& out,
              std::vector<AheadWarning>& warnings) override {
    int i = 1;
    try {
      formatPieces(line, plan_, settings_, PieceSink<void>(out, nullptr), WarningSink(warnings), i);
    } catch (...) {
      return false;
    }
    return true;
  }

  bool keepsPlain() const override { return keepsPlain_; }

 private:
  // Whether the texts that a line's bytes come from besides the line, the
  // pictures and the default texts, hold no CR, LF or TAB: a number's
  // piece is made of printable bytes and the picture's, a text's of the
  // picture's and the value's.
  static bool fixedTextsPlain(const RecordPlan& plan, const Settings& settings) {
    for (int i = 1; i <= plan.columns; ++i) {
      for (const std::string_view text :
           {std::string_view(plan.header->columnPictures[static_cast<std::size_t>(i)]),
            std::string_view(settings.defaultTexts[static_cast<std::size_t>(i)])}) {
        if (text.find_first_of("\r\n\t") != std::string_view::npos) return false;
      }
    }
    return true;
  }

  RecordPlan plan_;
  const Settings& settings_;
  bool keepsPlain_;
};

// The data file is formatted ahead when it is a regular file of at least
// this size, on as many threads besides the conversion's as TORMEX_THREADS
// asks for in all (0 or 1: none), by default one fewer than the processors
// the program may use, at most kDefaultWorkers.
constexpr std::uint64_t kLookaheadMinBytes = 1024 * 1024;
constexpr unsigned kDefaultWorkers = 8;
constexpr unsigned kMostWorkers = 64;

unsigned lookaheadWorkers() {
  Text name = "TORMEX_THREADS";
  const Text asked = environmentValue(name);
  if (!asked.empty() &&
      std::all_of(asked.begin(), asked.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const std::size_t digits = asked.find_first_not_of('0');
    if (digits == Text::npos) return 0;
    if (asked.size() - digits > 2) return kMostWorkers;
    const unsigned threads = static_cast<unsigned>(std::stoul(asked.substr(digits)));
    return std::min(threads > 0 ? threads - 1 : 0, kMostWorkers);
  }
  const unsigned processors = platform::usableProcessors();
  return std::min(processors > 0 ? processors - 1 : 0, kDefaultWorkers);
}

std::unique_ptr<Lookahead> startLookahead(const RecordPlan& plan, const Settings& settings) {
  const unsigned workers = lookaheadWorkers();
  if (workers == 0) return nullptr;
  return Lookahead::start(std::string(channelHostPath(kDataChannel)), kLookaheadMinBytes, workers,
                          [&] { return std::make_unique<PlanFormatter>(plan, settings); });
}

// Writes a record line, or for one that was formatted ahead its bytes
// and its warnings, as if it were made here.
void writeRecordLine(std::string_view line, RecordPlan& plan, const Settings& settings,
                     RecordHandOver& record, DataWarnings& warnings, const AheadLine* ahead) {
  if (ahead == nullptr) {
    record.startLine();
    try {
      writePieces(line, plan, settings, record, warnings);
    } catch (...) {
      record.stopLine();
      throw;
    }
  } else {
    for (const AheadWarning& warning : ahead->warnings) [[unlikely]] {
        const std::string_view value = warning.valueIn(line);
        if (warning.kind == AheadWarning::Kind::NotNumber) {
          warnings.fieldNotNumber(kDataChannel, value, warning.column);
        } else {
          warnings.valueTooWide(kDataChannel, value, warning.column);
        }
      }
    if (writeLineInRoom(kOutputChannel, ahead->bytes, ahead->plain)) return;
  }
  // The line's end, whose writes fail with one address either way.
  const CallSite site = CallSite::current();
  if (ahead == nullptr) {
    record.endLine(site);
  } else {
    record.writeWhole(ahead->bytes, site);
  }
}

// ---- The conversion ----

// A line formatted ahead is taken when the file takes it in one piece, as
// it would take the pieces held back until the line's end; null when it is
// to be formatted here.
const AheadLine* takenWhole(const AheadLine& taken, const RecordHandOver& record) {
  return taken.formatted && record.takesWhole(taken.bytes.size()) ? &taken : nullptr;
}

// The data, from its first line on, into the first output file (open) and
// the files of the sections after it.
void convertSections(const Settings& settings, const ProfileHeader& header, RecordPlan& plan,
                     DataWarnings& warnings) {
  Integer section = 0;
  // Each line is read in place where it can be: a view of the data
  // channel's buffer, or of spare, valid until the next read of the data.
  Text spare;
  std::string_view line;
  RecordHandOver record(kOutputChannel);
  // Stopped and waited for on every way out of here.
  std::unique_ptr<Lookahead> ahead = startLookahead(plan, settings);
  AheadLine taken;
  bool dataEnded = false;
  while (!dataEnded) {
    // The next line formatted ahead is read by comparing it with the data
    // in place, when the data holds it there (and so does not end before
    // it); any other line as usual.
    const AheadLine* formatted = nullptr;
    bool readAhead = false;
    if (ahead) {
      const std::string_view next = ahead->next();
      readAhead = !next.empty() && readLineViewIf(kDataChannel, ahead->nextRead(), next, line);
      if (readAhead) {
        ahead->takeNext(taken);
        // The usual line: no warning, and the file takes it and its end
        // without writing its buffer.
        if (taken.formatted && taken.warnings.empty() &&
            writeLineInRoom(kOutputChannel, taken.bytes, taken.plain)) {
          continue;
        }
        formatted = takenWhole(taken, record);
      }
    }
    if (!readAhead) {
      if (atEndOfFile(kDataChannel) != 0) break;
      line = readLineView(kDataChannel, spare);
      // Each blank line closes the file being written and advances the
      // section number; the next file starts at the next line that is not
      // blank. Blank lines at the end of the data end the conversion
      // normally.
      while (line.empty()) {
        closeChannels({kOutputChannel});
        section = nextSection(section);
        if (atEndOfFile(kDataChannel) != 0) {
          dataEnded = true;
          break;
        }
        line = readLineView(kDataChannel, spare);
        if (!line.empty()) startSection(settings, header, section);
      }
      if (dataEnded) break;
      if (ahead) {
        if (ahead->take(line, taken)) {
          formatted = takenWhole(taken, record);
        } else {
          ahead.reset();
        }
      }
    }
    writeRecordLine(line, plan, settings, record, warnings, formatted);
  }
}

}  // namespace

void convertProfileData(const Settings& settings, DataWarnings& warnings) {
  const auto header = std::make_unique<ProfileHeader>();
  const auto places = std::make_unique<TemplatePlaces>();
  readTemplate(settings, *header, *places);
  adjustHeaderForOutput(*header);

  const auto plan = std::make_unique<RecordPlan>();
  plan->places = places.get();
  planRecordLine(*header, *plan);
  planFieldPositions(settings, *plan);

  openNamedInput(settings.dataFileName, settingsItemPlace(settings, 2), kDataChannel,
                 [] { return tr("the text data file named on settings line 2"); });
  startOutputFile(settings, settings.outputBaseName, *header, 0);
  try {
    convertSections(settings, *header, *plan, warnings);
  } catch (Failure& failure) {
    // A failure between records (the section count's end) is at the line read last.
    failure.addPlace(lastReadPlace(kDataChannel));
    throw;
  }

  closeChannels({kDataChannel});
  closeChannels({kOutputChannel});
}

}  // namespace tormex
