#include "textio/channels.h"

#include "textio/console.h"

namespace tormex {

void openChannel(std::string_view, int, ChannelMode, CallSite site) { raiseFailure(FailureCode::DeviceIoError, site); }
void closeChannels(std::initializer_list<int>, CallSite) {}
Integer atEndOfFile(int, CallSite) { return -1; }
Text readLine(int, CallSite site) { raiseFailure(FailureCode::InputPastEndOfFile, site); }
void readField(int, Integer&, CallSite site) { raiseFailure(FailureCode::InputPastEndOfFile, site); }
void readField(int, Single&, CallSite site) { raiseFailure(FailureCode::InputPastEndOfFile, site); }
void readField(int, Text&, CallSite site) { raiseFailure(FailureCode::InputPastEndOfFile, site); }
void writeText(Destination to, std::string_view text, bool lineEnd, CallSite site) {
  if (!to.isConsole()) raiseFailure(FailureCode::BadFileNameOrNumber, site);
  if (consoleColumn() > 80) consoleLineEnd();
  consoleWrite(text);
  if (lineEnd) consoleLineEnd();
}
void writeBytes(Destination to, std::string_view bytes, CallSite site) {
  if (!to.isConsole()) raiseFailure(FailureCode::BadFileNameOrNumber, site);
  consoleWrite(bytes);
}
void closeAllChannelsQuietly() {}

}  // namespace tormex
