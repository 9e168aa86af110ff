// Text files on channels 1 to 255: opening, closing, the end test, whole-line
// and field reads, and writes. Every file the program touches goes through
// here, read and written in blocks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "textio/failure.h"
#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

enum class ChannelMode { Input = 1, Output = 2 };

// Where a write goes: a channel, or the console (channel 0).
struct Destination {
  int channel = 0;
  constexpr bool isConsole() const { return channel == 0; }
};
inline constexpr Destination toConsole{};
constexpr Destination toChannel(int channel) { return Destination{channel}; }

// An input file is read kInputBlockSize bytes at a time: what a read
// delivers does not depend on it. An output file gets its bytes in blocks of
// kOutputBlockSize, and a write the disk takes only in part is noticed when
// the block is written.
inline constexpr std::size_t kInputBlockSize = 64 * 1024;
inline constexpr std::size_t kOutputBlockSize = 64 * 1024;
inline constexpr int kMaxChannel = 255;

void openChannel(std::string_view name, int channel, ChannelMode mode,
                 CallSite site = CallSite::current());

// Closes the listed channels that are open (an empty list: every one),
// writing pending output first.
void closeChannels(std::initializer_list<int> channels = {}, CallSite site = CallSite::current());

// -1 when no byte remains before the end of the data, 0 otherwise.
Integer atEndOfFile(int channel, CallSite site = CallSite::current());

Text readLine(int channel, CallSite site = CallSite::current());
// The same into a text that keeps its storage from line to line.
void readLine(int channel, Text& line, CallSite site = CallSite::current());
// The same line as a view: of the channel's buffer when the line lies in it
// whole (no copy), else of spare, which the line is read into. It stays
// valid until the next read or close of the channel.
std::string_view readLineView(int channel, Text& spare, CallSite site = CallSite::current());
// The same read in place when the next line is `expected`, a text with no
// CR and no NUL that the caller knows: a comparison instead of the search
// for the line's end. False, with nothing read, when the line is another or
// does not lie in the buffer whole (readLineView then reads it).
bool readLineViewIf(int channel, std::string_view expected, std::string_view& line,
                    CallSite site = CallSite::current());

// Bytes of the file open on an input channel that were read from it
// elsewhere: size bytes from the file's byte `offset` on (counted from 0).
// Bytes at one address read for one offset stay as they were read.
struct BytesReadElsewhere {
  const char* bytes = nullptr;
  std::size_t size = 0;
  std::uint64_t offset = 0;
};

// The same for an expected line that lies in read: the channel compares
// what its buffer and read both hold of the file once, and takes a line
// that lies where both agree without comparing it again.
bool readLineViewIf(int channel, const BytesReadElsewhere& read, std::string_view expected,
                    std::string_view& line, CallSite site = CallSite::current());

// One field: a number field into an Integer or a Single, or a text field.
void readField(int channel, Integer& value, CallSite site = CallSite::current());
void readField(int channel, Single& value, CallSite site = CallSite::current());
void readField(int channel, Text& value, CallSite site = CallSite::current());

// What a number field held, for a warning about it: its text as read (at
// most its first 255 bytes) and whether that is a number and nothing else
// (fieldTextToNumber).
struct NumberFieldRead {
  Text text;
  bool whole = true;
};
// A number field into a Single, as above, also telling what it held.
void readField(int channel, Single& value, NumberFieldRead& held,
               CallSite site = CallSite::current());

// A text's bytes unchanged, then CR LF when lineEnd is set. On the console a
// text first gets a line end when the output column is beyond 80.
void writeText(Destination to, std::string_view text, bool lineEnd,
               CallSite site = CallSite::current());

// Bytes written as they are, without the console's line-end rule: what
// picture writes use.
void writeBytes(Destination to, std::string_view bytes, CallSite site = CallSite::current());

// The same bytes, then the line end of an empty text written with a line
// end: CR LF on a channel; on the console a second line end first when the
// column is beyond 80. What a record line ends with.
void writeBytesAndLineEnd(Destination to, std::string_view bytes,
                          CallSite site = CallSite::current());

// A record line and its line end to an output channel and then to the
// console, as writeText with a line end and then writeBytesAndLineEnd to the
// console write them, when the channel's buffer takes the line and its end
// with room after them: nothing is written to the file then, so nothing can
// fail. False, with nothing written, when it does not or the channel is not
// open for output. plain: the line is known to hold no CR, LF or TAB.
bool writeLineInRoom(int channel, std::string_view bytes, bool plain);

// The bytes an output channel takes before its buffer is written to its
// file (a write of fewer bytes cannot fail); 0 when the channel is not open
// for output.
std::size_t outputRoom(int channel);

// For explanations: the host path of the file open on a channel (empty when
// none is), and the line (counted from 1) where its last read started.
std::string_view channelHostPath(int channel);
// The same as people would type it: relative below the working directory.
std::string_view channelPathForPeople(int channel);
std::uint32_t lastLineRead(int channel);
// The file, line and column (as an editor counts them) where the last read
// of an input channel started.
FilePlace lastReadPlace(int channel);
// The program's line (lines end at CR) where the next read of a channel
// starts: a read that ended inside its line leaves it unchanged.
std::uint32_t nextReadLine(int channel);

// Closes every channel for the end sequence; errors are dropped.
void closeAllChannelsQuietly();

}  // namespace tormex
