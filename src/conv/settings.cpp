#include "conv/settings.h"

#include "shared/lists.h"
#include "textio/channels.h"

namespace tormex {

namespace {

constexpr int kSettingsChannel = 1;
constexpr Integer kTableItems = 48;

}  // namespace

// Eleven reads, one per line: the value lines take one field each, so what a
// field read leaves of its line goes to the whole-line read that follows.
void readSettings(Settings& settings) {
  constexpr int ch = kSettingsChannel;
  openChannel(concatenate(settings.settingsDirectory, "tormex.mem"), ch, ChannelMode::Input);
  readLine(ch);
  readField(ch, settings.dataFileName);
  readLine(ch);
  readField(ch, settings.outputBaseName);
  readLine(ch);
  readField(ch, settings.templateFileName);
  readLine(ch);
  readField(ch, settings.fieldWidth);
  readLine(ch);
  Text line = readLine(ch);
  for (Integer i = 1; i <= kTableItems; ++i) {
    settings.fieldNumbers[static_cast<std::size_t>(i)] =
        roundToInteger(textToNumber(listItem(line, i, ",")));
  }
  readLine(ch, line);
  for (Integer i = 1; i <= kTableItems; ++i) {
    settings.defaultTexts[static_cast<std::size_t>(i)] = listItem(line, i, ",");
  }
  closeChannels({ch});
}

}  // namespace tormex
