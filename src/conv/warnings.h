// Data that a run reads without a failure but not as its writer meant: a
// numeric field that is not a number, a value too wide for its picture, a
// field width that is not a number, settings lines that are never read.
// Each kind is counted as the run goes, with its first place, and told in
// one line on standard error when the run ends. Nothing here changes what
// the run writes or how it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

class DataWarnings {
 public:
  // A numeric field of the data file open on channel whose text is not a
  // number and nothing else, read as 0 or in part; column is the field's
  // first byte in the line read last, counted from 1.
  void fieldNotNumber(int channel, std::string_view field, std::size_t column) {
    if (notNumber_.count++ == 0) noteFirst(notNumber_, channel, field, column);
  }

  // A numeric column's value written in the overflow form, "%" first, so
  // that its line is longer than the pictures make it; channel and column
  // as above, column 0 for a default text.
  void valueTooWide(int channel, std::string_view value, std::size_t column) {
    if (tooWide_.count++ == 0) noteFirst(tooWide_, channel, value, column);
  }

  // The field width, read from a text that is not a number and nothing
  // else; the settings file is open on channel.
  void widthNotNumber(std::string_view text, Single width, int channel);

  // A line of the settings file after the eleven that are read that holds
  // more than blanks; the settings file is open on channel.
  void settingsLineUnread(std::string_view line, int channel);

  // One line on standard error for each kind met: the settings' first,
  // then the data's.
  void tell() const;

 private:
  struct Kind {
    std::uint64_t count = 0;
    FilePlace place;  // of the first
    Text first;       // its text, as read
  };

  // The place and the text of the first of a kind met in the data.
  [[gnu::cold, gnu::noinline]] static void noteFirst(Kind& kind, int channel, std::string_view text,
                                                     std::size_t column);

  Kind widthNotNumber_;
  Single width_ = 0;
  Kind unreadLines_;
  Kind notNumber_;
  Kind tooWide_;
};

}  // namespace tormex
