#include "conv/settings.h"

#include "shared/lists.h"
#include "textio/channels.h"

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
  const char* what = "a label";
  Integer listItem = 0;  // line 10: the item being converted, of list
  const Text* list = nullptr;
};

// line holds lines 10 and 11 in turn; it outlives a failure, for its explanation.
void readSettingsLines(Settings& settings, SettingsItem& item, Text& line, DataWarnings& warnings) {
  constexpr int ch = kSettingsChannel;
  readLine(ch);
  item = {2, "the text data file name"};
  readField(ch, settings.dataFileName);
  item = {3, "a label"};
  readLine(ch);
  item = {4, "the output base name"};
  readField(ch, settings.outputBaseName);
  item = {5, "a label"};
  readLine(ch);
  item = {6, "the template name"};
  readField(ch, settings.templateFileName);
  item = {7, "a label"};
  readLine(ch);
  item = {8, "the field width"};
  NumberFieldRead width;
  readField(ch, settings.fieldWidth, width);
  if (!width.whole) warnings.widthNotNumber(width.text, settings.fieldWidth, ch);
  item = {9, "a label"};
  readLine(ch);
  item = {10, "the field numbers"};
  readLine(ch, line);
  item.list = &line;
  for (Integer i = 1; i <= kTableItems; ++i) {
    item.listItem = i;
    settings.fieldNumbers[static_cast<std::size_t>(i)] =
        roundToInteger(textToNumber(listItem(line, i, ",")));
  }
  item = {11, "the default texts"};
  readLine(ch, line);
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

}  // namespace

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
    // A field number that failed was converted after its line was read.
    failure.addPlace("in " + std::string(channelHostPath(ch)) + ", line " +
                     std::to_string(lastLineRead(ch)));
    std::string subject = "settings line " + std::to_string(item.line) + ", " + item.what;
    if (item.listItem > 0) {
      subject += ", item " + std::to_string(item.listItem);
      failure.addText(listItem(*item.list, item.listItem, ","));
    }
    failure.addSubject(subject);
    if (failure.code == FailureCode::InputPastEndOfFile) {
      failure.addHint("a settings file has eleven lines, each ending in CR LF");
    }
    throw;
  }
  lookAfterTheLastLine(ch, warnings);
  closeChannels({ch});
}

}  // namespace tormex
