#include "conv/warnings.h"

#include "textio/channels.h"
#include "textio/console.h"
#include "textio/explanation.h"
#include "textio/messages.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

// The place of the line read last on channel, and of a column of it
// (counted from 1; 0 for none).
FilePlace placeOf(int channel, std::size_t column = 0) {
  FilePlace place = lastReadPlace(channel);
  place.column = static_cast<std::uint32_t>(column);
  return place;
}

// Bytes of the data shown to people.
std::string shown(std::string_view cp932) { return quotedForPeople(cp932); }

void warn(const FilePlace& place, const std::string& what) { explain(warningLine(place, what)); }

// The line of a kind met at least once, at its first's place: words(n, the
// count n with its commas, the first's text).
template <class Kind, class Words>
void tellCounted(const Kind& kind, Words words) {
  if (kind.count > 0) {
    warn(kind.place, words(kind.count, countForPeople(kind.count), shown(kind.first)));
  }
}

// A number's text without the blanks around it (those a reading skips
// before the number, and trailing blanks), and the column where it starts.
std::string_view withoutBlanks(std::string_view text, std::size_t& column) {
  const std::size_t start = blanksBeforeNumber(text);
  if (column > 0) column += start;
  text.remove_prefix(start);
  return text.substr(0, lengthWithoutTrailingBlanks(text, LoneLeadByte::IsKept));
}

}  // namespace

void DataWarnings::noteFirst(Kind& kind, int channel, std::string_view text, std::size_t column) {
  const std::string_view shownText = withoutBlanks(text, column);
  kind.place = placeOf(channel, column);
  kind.first = shownText;
}

void DataWarnings::widthNotNumber(std::string_view text, Single width, int channel) {
  if (widthNotNumber_.count++ == 0) {
    widthNotNumber_.place = placeOf(channel);
    widthNotNumber_.first = text;
    width_ = width;
  }
}

void DataWarnings::settingsLineUnread(std::string_view line, int channel) {
  if (unreadLines_.count++ == 0) {
    unreadLines_.place = placeOf(channel);
    unreadLines_.first = line;
  }
}

void DataWarnings::tell() const {
  if (widthNotNumber_.count > 0) {
    const std::string text = shown(widthNotNumber_.first);
    warn(widthNotNumber_.place,
         width_ == 0
             ? tr("the field width {1} is not a number and was read as 0, so every field is "
                  "empty",
                  {text})
             : tr("the field width {1} is not a number and was read as {2}",
                  {text, numberForPeople(width_)}));
  }
  tellCounted(
      unreadLines_, [](std::uint64_t n, const std::string& count, const std::string& first) {
        return trn("a line after the eleven that tormex reads is not blank and is never used: {2}",
                   "{1} lines after the eleven that tormex reads are not blank and are never used; "
                   "the first is {2}",
                   n, {count, first});
      });
  tellCounted(notNumber_, [](std::uint64_t n, const std::string& count, const std::string& first) {
    return trn("a numeric field held text that is not a number and was read as 0 or in part: {2}",
               "{1} numeric fields held text that is not a number and were read as 0 or in part; "
               "the first is {2}",
               n, {count, first});
  });
  tellCounted(tooWide_, [](std::uint64_t n, const std::string& count, const std::string& first) {
    return trn(
        "a numeric value was too wide for its column's picture and was written with \"%\" "
        "in front, which shifts the rest of its line: {2}",
        "{1} numeric values were too wide for their columns' pictures and were written "
        "with \"%\" in front, which shifts the rest of their lines; the first is {2}",
        n, {count, first});
  });
}

}  // namespace tormex
