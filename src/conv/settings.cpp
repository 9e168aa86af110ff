#include "conv/settings.h"

#include "shared/lists.h"
#include "textio/channels.h"
#include "textio/messages.h"

namespace tormex {

namespace {

constexpr int kSettingsChannel = 1;
constexpr Integer kTableItems = 48;

}  // namespace

namespace {

// Which settings line a read is for, for an explanation: the line the
// value belongs on and what it holds.
struct SettingsItem {
  int line = 1;
  std::string what;
  Integer listItem = 0;  // line 10: the item being converted, of list
  const Text* list = nullptr;
};

// Notes where settings line n was read, and whether its value ended before
// its line did.
void noteRead(Settings& settings, int n, bool value) {
  constexpr int ch = kSettingsChannel;
  settings.places.line[static_cast<std::size_t>(n)] = lastReadPlace(ch);
  if (value && settings.places.commaLine == 0 && nextReadLine(ch) == lastLineRead(ch)) {
    settings.places.commaLine = n;
  }
}

// line holds lines 10 and 11 in turn; it outlives a failure, for its explanation.
void readSettingsLines(Settings& settings, SettingsItem& item, Text& line, DataWarnings& warnings) {
  constexpr int ch = kSettingsChannel;
  item = {1, tr("a label")};
  readLine(ch);
  noteRead(settings, 1, false);
  item = {2, tr("the text data file name")};
  readField(ch, settings.dataFileName);
  noteRead(settings, 2, true);
  item = {3, tr("a label")};
  readLine(ch);
  noteRead(settings, 3, false);
  item = {4, tr("the output base name")};
  readField(ch, settings.outputBaseName);
  noteRead(settings, 4, true);
  item = {5, tr("a label")};
  readLine(ch);
  noteRead(settings, 5, false);
  item = {6, tr("the template name")};
  readField(ch, settings.templateFileName);
  noteRead(settings, 6, true);
  item = {7, tr("a label")};
  readLine(ch);
  noteRead(settings, 7, false);
  item = {8, tr("the field width")};
  NumberFieldRead width;
  readField(ch, settings.fieldWidth, width);
  noteRead(settings, 8, true);
  if (!width.whole) warnings.widthNotNumber(width.text, settings.fieldWidth, ch);
  item = {9, tr("a label")};
  readLine(ch);
  noteRead(settings, 9, false);
  item = {10, tr("the field numbers")};
  readLine(ch, line);
  noteRead(settings, 10, false);
  settings.places.fieldNumbers = line;
  item.list = &line;
  for (Integer i = 1; i <= kTableItems; ++i) {
    item.listItem = i;
    settings.fieldNumbers[static_cast<std::size_t>(i)] =
        roundToInteger(textToNumber(listItem(line, i, ",")));
  }
  item = {11, tr("the default texts")};
  readLine(ch, line);
  noteRead(settings, 11, false);
  settings.places.defaultTexts = line;
  for (Integer i = 1; i <= kTableItems; ++i) {
    settings.defaultTexts[static_cast<std::size_t>(i)] = listItem(line, i, ",");
  }
}

// Whether a line holds nothing but blanks (spaces, TAB, full-width spaces).
bool isBlankLine(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' || line[i] == '\t') continue;
    if (!isFullWidthSpace(line, i)) return false;
    ++i;
  }
  return true;
}

// The lines after the eleven read are never used: each that is not blank
// is a warning. They are read as the eleven were; a line that cannot be
// read ends the look, as nothing in it would be used.
void lookAfterTheLastLine(int ch, DataWarnings& warnings) {
  try {
    Text line;
    while (atEndOfFile(ch) == 0) {
      readLine(ch, line);
      if (!isBlankLine(line)) warnings.settingsLineUnread(line, ch);
    }
  } catch (const Failure&) {
    // What cannot be read was never going to be used.
  }
}

// Where item index of a ","-separated line starts, counted from 0.
std::size_t itemOffset(std::string_view line, int index) {
  std::size_t at = 0;
  for (int i = 1; i < index; ++i) {
    const std::size_t comma = line.find(',', at);
    if (comma == std::string_view::npos) return line.size();
    at = comma + 1;
  }
  return at;
}

}  // namespace

FilePlace settingsItemPlace(const Settings& settings, int line, int index) {
  FilePlace place = settings.places.line[static_cast<std::size_t>(line)];
  if (index > 0 && place.column > 0 && (line == 10 || line == 11)) {
    const Text& text = line == 10 ? settings.places.fieldNumbers : settings.places.defaultTexts;
    place.column += static_cast<std::uint32_t>(itemOffset(text, index));
  }
  return place;
}

void addSettingsNotes(Failure& failure, const Settings& settings, int line) {
  addSettingsNotes(failure.notes, settings, line);
}

void addSettingsNotes(std::vector<Note>& notes, const Settings& settings, int line) {
  const int comma = settings.places.commaLine;
  if (comma == 0 || comma >= line) return;
  notes.push_back({settings.places.line[static_cast<std::size_t>(comma)],
                   tr("the value of settings line {1} ends at a comma, so the rest of this line "
                      "was read as settings line {2}, and every later line one line down",
                      {std::to_string(comma), std::to_string(comma + 1)})});
}

// Eleven reads, one per line: the value lines take one field each, so what a
// field read leaves of its line goes to the whole-line read that follows.
void readSettings(Settings& settings, DataWarnings& warnings) {
  constexpr int ch = kSettingsChannel;
  openChannel(concatenate(settings.settingsDirectory, "tormex.mem"), ch, ChannelMode::Input);
  SettingsItem item;
  Text line;
  try {
    readSettingsLines(settings, item, line, warnings);
  } catch (Failure& failure) {
    if (item.listItem > 0) {
      // A field number that failed was converted after its line was read.
      settings.places.fieldNumbers = line;
      failure.addPlace(settingsItemPlace(settings, 10, item.listItem));
      failure.addSubject(
          tr("item {1} of settings line 10 ({2})", {std::to_string(item.listItem), item.what}));
      failure.addText(listItem(*item.list, item.listItem, ","));
    } else {
      failure.addSubject(tr("settings line {1} ({2})", {std::to_string(item.line), item.what}));
    }
    addSettingsNotes(failure, settings, item.line);
    if (failure.code == FailureCode::InputPastEndOfFile) {
      failure.addHint(tr("a settings file has eleven lines, each ending in CR LF"));
    }
    throw;
  }
  lookAfterTheLastLine(ch, warnings);
  closeChannels({ch});
}

}  // namespace tormex
