#include "textio/channels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/hostfs.h"
#include "platform/resolver.h"
#include "textio/console.h"
#include "textio/filespec.h"
#include "textio/inputcheck.h"
#include "textio/messages.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

using platform::HostStatus;

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndMark = 0x1A;  // Ctrl-Z: the data of an input file ends here

// One channel. An input channel holds the block it is reading; an output
// channel the bytes not yet in the file.
struct Channel {
  bool open = false;
  ChannelMode mode = ChannelMode::Input;
  int fd = -1;
  // Which host file it is, to refuse a second open in a conflicting mode.
  platform::FileIdentity identity;
  bool identityKnown = false;
  std::string hostPath;
  // The host path as people would type it, for explanations.
  std::string peoplePath;
  // Input: set at opening, cleared for good at the end of the data.
  bool dataRemains = false;
  // Input: the block in the buffer held a Ctrl-Z; no further block is read.
  bool endMarkRead = false;
  // Input: the first block has not been read yet; it is looked at for the
  // warnings about files that will not read as meant.
  bool firstBlockPending = false;
  // Input: the line the read position is on (counted from 1), and the line
  // where the last read started; an explanation names them.
  std::uint32_t line = 1;
  std::uint32_t lastReadLine = 1;
  // Input, for explanations, which count lines as an editor does (a LF ends
  // one): where the block in the buffer starts in the file, the LFs before
  // it and the bytes after the last of them; where the last read started,
  // and its line and column once its block has gone.
  std::uint64_t blockStart = 0;
  std::uint32_t lfsBeforeBlock = 0;
  std::uint64_t bytesAfterLf = 0;
  std::uint64_t readStart = 0;
  bool readPlaceKnown = false;
  std::uint32_t readLine = 0;
  std::uint32_t readColumn = 0;
  // Output: the file is cut to length 0 before the first buffer write.
  bool replacePending = false;
  // Output: the bytes the file has taken, for explanations.
  std::uint64_t written = 0;
  std::size_t count = 0;     // valid bytes in the buffer
  std::size_t position = 0;  // input: next byte to deliver
  // Input: the first NUL of the block in the buffer at or after a position
  // the reads have passed (count when none); stale once they pass it.
  std::size_t nextNul = 0;
  // Input: the bytes read elsewhere that the block in the buffer was
  // compared with (null: none), and the file's bytes [agreeFrom, agreeTo)
  // where the two agree.
  const char* comparedWith = nullptr;
  std::uint64_t comparedOffset = 0;
  std::uint64_t agreeFrom = 0;
  std::uint64_t agreeTo = 0;
  // The buffer, made when the channel is first opened and kept for the
  // next file on the same channel: room for an input or an output block.
  std::unique_ptr<char[]> storage;
  char* buffer = nullptr;
};

constexpr std::size_t kBufferSize = std::max(kInputBlockSize, kOutputBlockSize);

// The channel table: channels 1 to 255 (entry 0 unused). The one piece of
// state this module owns.
std::array<Channel, kMaxChannel + 1> table;

bool inRange(int channel) { return channel >= 1 && channel <= kMaxChannel; }

FailureCode openFailure(HostStatus status) {
  switch (status) {
    case HostStatus::NotFound:
      return FailureCode::FileNotFound;
    case HostStatus::PathNotFound:
      return FailureCode::PathNotFound;
    case HostStatus::AccessDenied:
      return FailureCode::PathFileAccessError;
    case HostStatus::SharingConflict:
    case HostStatus::WriteProtected:
      return FailureCode::PermissionDenied;
    case HostStatus::NoHandles:
    case HostStatus::NoSpace:
      return FailureCode::TooManyFiles;
    case HostStatus::NotReady:
      return FailureCode::DiskNotReady;
    default:
      return FailureCode::DeviceIoError;
  }
}

FailureCode writeFailure(HostStatus status) {
  switch (status) {
    case HostStatus::Ok:  // a write the disk took only in part
    case HostStatus::NoSpace:
      return FailureCode::DiskFull;
    case HostStatus::AccessDenied:
      return FailureCode::PathFileAccessError;
    case HostStatus::SharingConflict:
    case HostStatus::WriteProtected:
      return FailureCode::PermissionDenied;
    case HostStatus::NotReady:
      return FailureCode::DiskNotReady;
    default:
      return FailureCode::DeviceIoError;
  }
}

// Closes the handle and frees the channel number, whatever the host says.
void release(Channel& ch) {
  if (ch.fd >= 0) platform::closeFile(ch.fd);
  ch.open = false;
  ch.fd = -1;
  ch.count = 0;
  ch.position = 0;
  ch.hostPath.clear();
  ch.peoplePath.clear();
}

// Where a read starts: its line for the program, and its offset in the file.
inline void startRead(Channel& ch) {
  ch.lastReadLine = ch.line;
  ch.readStart = ch.blockStart + ch.position;
  ch.readPlaceKnown = false;
}

// Where the field itself starts, after the blanks before it.
inline void markFieldStart(Channel& ch) {
  ch.readStart = ch.blockStart + ch.position;
  ch.readPlaceKnown = false;
}

// The LFs among n bytes: runs of 240 bytes counted in one byte each, which
// compilers make vector compares of (the data's every byte passes here once).
std::uint32_t countLfs(const char* bytes, std::size_t n) {
  constexpr std::size_t kRun = 240;
  std::uint32_t total = 0;
  for (; n >= kRun; bytes += kRun, n -= kRun) {
    unsigned char run = 0;
    for (std::size_t i = 0; i < kRun; ++i)
      run = static_cast<unsigned char>(run + (bytes[i] == kLf));
    total += run;
  }
  for (std::size_t i = 0; i < n; ++i) total += bytes[i] == kLf ? 1 : 0;
  return total;
}

// The bytes after the last LF before the first `upto` bytes of the block in
// the buffer end.
std::uint64_t bytesAfterLfAt(const Channel& ch, std::size_t upto) {
  std::size_t back = upto;
  while (back > 0 && ch.buffer[back - 1] != kLf) --back;
  return back > 0 ? upto - back : ch.bytesAfterLf + upto;
}

// The editor's line and column of a file offset in the block in the buffer
// (or just after it).
void editorPlaceOf(const Channel& ch, std::uint64_t at, std::uint32_t& line,
                   std::uint32_t& column) {
  const auto upto = static_cast<std::size_t>(at - ch.blockStart);
  line = 1 + ch.lfsBeforeBlock + countLfs(ch.buffer, upto);
  column = static_cast<std::uint32_t>(bytesAfterLfAt(ch, upto) + 1);
}

// Before the next block replaces the one in the buffer: the place of a read
// that started in it, and the counts for the block after it, in one pass.
void passBlock(Channel& ch) {
  const std::uint64_t end = ch.blockStart + ch.count;
  std::size_t counted = 0;
  std::uint32_t lfs = 0;
  if (!ch.readPlaceKnown && ch.readStart >= ch.blockStart && ch.readStart < end) {
    counted = static_cast<std::size_t>(ch.readStart - ch.blockStart);
    lfs = countLfs(ch.buffer, counted);
    ch.readLine = 1 + ch.lfsBeforeBlock + lfs;
    ch.readColumn = static_cast<std::uint32_t>(bytesAfterLfAt(ch, counted) + 1);
    ch.readPlaceKnown = true;
  }
  lfs += countLfs(ch.buffer + counted, ch.count - counted);
  ch.lfsBeforeBlock += lfs;
  ch.bytesAfterLf = bytesAfterLfAt(ch, ch.count);
  ch.blockStart = end;
}

// Writes the buffer of an output channel to its file, cutting the file to
// length 0 first when this is the channel's first buffer write. Returns
// false, with the code, when the host refuses or takes the bytes only in part.
bool writeOut(Channel& ch, FailureCode& code) {
  if (ch.replacePending) {
    const HostStatus cut = platform::cutToEmpty(ch.fd);
    if (cut != HostStatus::Ok) {
      code = writeFailure(cut);
      return false;
    }
    ch.replacePending = false;
  }
  if (ch.count == 0) return true;
  std::size_t written = 0;
  const HostStatus status = platform::writeBlock(ch.fd, ch.buffer, ch.count, written);
  ch.written += written;
  if (status == HostStatus::Ok && written == ch.count) {
    ch.count = 0;
    return true;
  }
  code = writeFailure(status);
  return false;
}

// The host's words for the error of its last call, made safe to show.
std::string hostWords() { return shownForPeople(platform::hostErrorText(), TextKind::Host); }

// A failure met by a host call on a channel's file: what the host said, and
// the file, asked before anything else calls the host.
Failure hostFailure(FailureCode code, std::string_view doing, const Channel& ch, CallSite site) {
  Failure failure{code, site};
  failure.reason = tr("the host said: {1}", {hostWords()});
  failure.place = FilePlace{ch.peoplePath};
  failure.action = doing;
  return failure;
}

// A failed buffer write closes the channel before the failure is raised, so
// the end sequence does not write the same bytes again.
void flush(Channel& ch, CallSite site) {
  FailureCode code{};
  if (!writeOut(ch, code)) {
    Failure failure = hostFailure(code, tr("while writing it"), ch, site);
    failure.addNote({}, trn("the file holds the first {1} byte tormex wrote to it: tormex writes "
                            "in blocks of 64 KiB, so nothing after that byte reached the file",
                            "the file holds the first {1} bytes tormex wrote to it: tormex writes "
                            "in blocks of 64 KiB, so nothing after those bytes reached the file",
                            ch.written, {countForPeople(ch.written)}));
    release(ch);
    throw failure;
  }
}

void closeOne(Channel& ch, CallSite site) {
  if (ch.mode == ChannelMode::Output) {
    flush(ch, site);
    const HostStatus status = platform::closeFile(ch.fd);
    ch.fd = -1;
    if (status != HostStatus::Ok) {
      const Failure failure = hostFailure(writeFailure(status), tr("while closing it"), ch, site);
      release(ch);
      throw failure;
    }
    release(ch);
  } else {
    release(ch);
  }
}

Channel& openChannelOf(int channel, CallSite site) {
  if (!inRange(channel) || !table[static_cast<std::size_t>(channel)].open) {
    raiseFailure(FailureCode::BadFileNameOrNumber, site);
  }
  return table[static_cast<std::size_t>(channel)];
}

Channel& inputChannel(int channel, CallSite site) {
  Channel& ch = openChannelOf(channel, site);
  if (ch.mode != ChannelMode::Input) raiseFailure(FailureCode::InputPastEndOfFile, site);
  return ch;
}

Channel& outputChannel(int channel, CallSite site) {
  Channel& ch = openChannelOf(channel, site);
  if (ch.mode != ChannelMode::Output) raiseFailure(FailureCode::BadFileMode, site);
  return ch;
}

// ---- Input ----------------------------------------------------------------

// The first NUL of the block in the buffer from the read position on.
void findNextNul(Channel& ch) {
  const void* nul = std::memchr(ch.buffer + ch.position, '\0', ch.count - ch.position);
  ch.nextNul = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - ch.buffer)
                              : ch.count;
}

// Makes at least one byte of the data available in the buffer; false at the
// end of the data (physical end or Ctrl-Z).
bool refill(Channel& ch, CallSite site) {
  ch.comparedWith = nullptr;
  if (!ch.dataRemains) return false;
  passBlock(ch);
  if (!ch.endMarkRead) {
    std::size_t got = 0;
    const HostStatus status = platform::readBlock(ch.fd, ch.buffer, kInputBlockSize, got);
    if (status != HostStatus::Ok) {
      throw hostFailure(
          status == HostStatus::NotReady ? FailureCode::DiskNotReady : FailureCode::DeviceIoError,
          tr("while reading it"), ch, site);
    }
    if (const void* mark = std::memchr(ch.buffer, kEndMark, got)) {
      got = static_cast<std::size_t>(static_cast<const char*>(mark) - ch.buffer);
      ch.endMarkRead = true;
    }
    if (ch.firstBlockPending) {
      ch.firstBlockPending = false;
      warnAboutInput(ch.peoplePath, std::string_view(ch.buffer, got),
                     got < kInputBlockSize || ch.endMarkRead);
    }
    ch.count = got;
    ch.position = 0;
    findNextNul(ch);
    if (got > 0) return true;
  }
  ch.dataRemains = false;
  ch.count = 0;
  ch.position = 0;
  return false;
}

inline bool available(Channel& ch, CallSite site) {
  return ch.position < ch.count || refill(ch, site);
}

// The next byte that is not NUL, left in place; -1 at the end of the data.
int peekSkippingNul(Channel& ch, CallSite site) {
  while (available(ch, site)) {
    const char c = ch.buffer[ch.position];
    if (c != '\0') return static_cast<unsigned char>(c);
    ++ch.position;
  }
  return -1;
}

void skipSpaces(Channel& ch, CallSite site) {
  while (peekSkippingNul(ch, site) == ' ') ++ch.position;
}

// After a CR that ends a line or a field: a LF right after it belongs to it.
void consumeLf(Channel& ch, CallSite site) {
  ++ch.line;
  if (peekSkippingNul(ch, site) == kLf) ++ch.position;
}

// A CR met inside a field: one right after a LF of the field goes with that
// LF (afterLf is cleared and the field goes on); any other ends the field,
// with the LF after it.
bool crEndsField(Channel& ch, bool& afterLf, CallSite site) {
  if (afterLf) {
    afterLf = false;
    return false;
  }
  consumeLf(ch, site);
  return true;
}

// After a field that ended at a space or at its closing quote: the spaces,
// then one comma or one CR (with its LF); anything else stays.
void consumeTerminator(Channel& ch, CallSite site) {
  skipSpaces(ch, site);
  const int c = peekSkippingNul(ch, site);
  if (c == ',') {
    ++ch.position;
  } else if (c == kCr) {
    ++ch.position;
    consumeLf(ch, site);
  }
}

// Appends bytes without their NULs.
void appendWithoutNul(Text& text, const char* bytes, std::size_t n) {
  const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', n));
  if (nul == nullptr) {
    text.append(bytes, n);
    return;
  }
  const char* end = bytes + n;
  while (nul != nullptr) {
    text.append(bytes, static_cast<std::size_t>(nul - bytes));
    bytes = nul + 1;
    nul = static_cast<const char*>(std::memchr(bytes, '\0', static_cast<std::size_t>(end - bytes)));
  }
  text.append(bytes, static_cast<std::size_t>(end - bytes));
}

void readLineFrom(Channel& ch, Text& line, CallSite site) {
  startRead(ch);
  if (!available(ch, site)) raiseFailure(FailureCode::InputPastEndOfFile, site);
  line.clear();
  while (available(ch, site)) {
    const char* start = ch.buffer + ch.position;
    const std::size_t rest = ch.count - ch.position;
    const char* cr = static_cast<const char*>(std::memchr(start, kCr, rest));
    const std::size_t n = cr != nullptr ? static_cast<std::size_t>(cr - start) : rest;
    appendWithoutNul(line, start, n);
    requireTextLength(line.size(), site);
    ch.position += n;
    if (cr == nullptr) continue;
    ++ch.position;
    // A CR right after a LF of the line is text: LF CR does not end a line.
    if (!line.empty() && line.back() == kLf) {
      line += kCr;
      requireTextLength(line.size(), site);
      continue;
    }
    consumeLf(ch, site);
    return;
  }
}

// The text of a numeric field, at most its first 255 bytes; the rest of the
// field is consumed and ignored.
struct NumericFieldText {
  static constexpr std::size_t kLimit = 255;
  char bytes[kLimit];
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
};

void readNumericFieldText(Channel& ch, NumericFieldText& field, CallSite site) {
  startRead(ch);
  skipSpaces(ch, site);
  markFieldStart(ch);
  if (peekSkippingNul(ch, site) < 0) raiseFailure(FailureCode::InputPastEndOfFile, site);
  bool afterLf = false;
  while (available(ch, site)) {
    const char c = ch.buffer[ch.position++];
    switch (c) {
      case ' ':
        consumeTerminator(ch, site);
        return;
      case ',':
        return;
      case kCr:
        if (crEndsField(ch, afterLf, site)) return;
        continue;
      case '\0':
        continue;
      default:
        afterLf = c == kLf;
        if (field.length < NumericFieldText::kLimit) field.bytes[field.length++] = c;
    }
  }
}

// The place of the last read of an input channel.
FilePlace readPlaceOf(const Channel& ch) {
  FilePlace place{ch.peoplePath};
  if (ch.readPlaceKnown) {
    place.line = ch.readLine;
    place.column = ch.readColumn;
  } else if (ch.readStart >= ch.blockStart && ch.readStart <= ch.blockStart + ch.count) {
    editorPlaceOf(ch, ch.readStart, place.line, place.column);
  }
  return place;
}

// Adds the file and the place where the read started to a failure met while
// reading a channel, the field's text when a number field was read, and
// where the data ended when they did.
void describeReading(Failure& failure, const Channel& ch, const NumericFieldText* field) {
  if (failure.code == FailureCode::InputPastEndOfFile && ch.count == ch.position) {
    FilePlace end{ch.peoplePath};
    editorPlaceOf(ch, ch.blockStart + ch.count, end.line, end.column);
    if (ch.endMarkRead) {
      failure.addReason(tr("a Ctrl-Z byte here ends the file's data"));
    } else {
      // The lines the file has: a last line without a line end counts.
      if (end.column == 1) --end.line;
      end.column = 0;
      end.atEnd = true;
    }
    failure.addPlace(std::move(end));
  }
  failure.addPlace(readPlaceOf(ch));
  if (field != nullptr && field->length > 0) failure.addText(field->view());
}

// Runs a read of channel ch; a failure leaves it described.
template <class Read>
inline void reading(Channel& ch, const NumericFieldText* field, Read read) {
  try {
    read();
  } catch (Failure& failure) {
    describeReading(failure, ch, field);
    throw;
  }
}

void readQuotedText(Channel& ch, Text& value, CallSite site) {
  ++ch.position;  // the opening quote
  while (available(ch, site)) {
    const char* start = ch.buffer + ch.position;
    const std::size_t rest = ch.count - ch.position;
    const char* quote = static_cast<const char*>(std::memchr(start, '"', rest));
    const std::size_t n = quote != nullptr ? static_cast<std::size_t>(quote - start) : rest;
    appendWithoutNul(value, start, n);
    requireTextLength(value.size(), site);
    ch.position += n;
    if (quote != nullptr) {
      ++ch.position;
      consumeTerminator(ch, site);
      return;
    }
  }
}

void readUnquotedText(Channel& ch, Text& value, CallSite site) {
  bool afterLf = false;
  while (available(ch, site)) {
    const char c = ch.buffer[ch.position++];
    if (c == ',') break;
    if (c == kCr) {
      if (crEndsField(ch, afterLf, site)) break;
      continue;
    }
    if (c == '\0') continue;
    if (c == kLf) {
      afterLf = true;
      continue;
    }
    afterLf = false;
    value += c;
    requireTextLength(value.size(), site);
  }
  // Leading spaces, TABs (and LFs, already dropped) go, and trailing
  // blanks; a lone lead byte at the end is part of the field.
  const std::size_t first = value.find_first_not_of(" \t");
  value.erase(0, first == Text::npos ? value.size() : first);
  value.resize(lengthWithoutTrailingBlanks(value, LoneLeadByte::IsKept));
}

// ---- Output ---------------------------------------------------------------

// Appends bytes to the buffer, writing each full buffer to the file.
inline void appendOutput(Channel& ch, const char* bytes, std::size_t n, CallSite site) {
  if (n == 0) return;  // an empty text may have no storage at all
  std::size_t room = kOutputBlockSize - ch.count;
  if (n < room) {
    std::memcpy(ch.buffer + ch.count, bytes, n);
    ch.count += n;
    return;
  }
  while (n >= room) {
    std::memcpy(ch.buffer + ch.count, bytes, room);
    ch.count = kOutputBlockSize;
    bytes += room;
    n -= room;
    flush(ch, site);
    room = kOutputBlockSize;
  }
  std::memcpy(ch.buffer, bytes, n);
  ch.count = n;
}

// A channel number in range and a name that is not empty, before anything
// else is looked at.
void requireChannelAndName(std::string_view name, int channel, CallSite site) {
  if (inRange(channel) && !name.empty()) return;
  Failure failure{FailureCode::BadFileNameOrNumber, site};
  if (name.empty()) failure.reason = tr("the name is empty");
  throw failure;
}

// An open under way, for the explanation of a refusal: the file (its host
// path once it is known, else the name), what was done, and why.
struct Opening {
  std::string_view name;
  const platform::NormalizedName& normalized;
  bool input;
  CallSite site;
  std::string hostPath;

  [[noreturn]] void refuse(FailureCode code, std::string_view reason) const {
    Failure failure{code, site};
    if (hostPath.empty()) {
      failure.addText(name);
    } else {
      failure.place = FilePlace{platform::relativeToWorkingDirectory(normalized, hostPath)};
    }
    failure.action =
        input ? tr("while opening it for reading") : tr("while opening it for writing");
    failure.reason = reason;
    throw failure;
  }
};

// The host file the name stands for, or the refusal when its directories do
// not resolve.
platform::ResolvedFile resolveForOpening(Opening& opening) {
  platform::ResolvedFile file;
  const HostStatus resolved = platform::resolveFile(opening.normalized, file);
  if (resolved == HostStatus::PathNotFound) {
    std::string why = whyNoDirectory(opening.normalized);
    if (why.empty()) {
      why =
          tr("a directory of the name does not exist, or two host directories share its DOS name");
    }
    opening.refuse(FailureCode::PathNotFound, why);
  }
  if (resolved != HostStatus::Ok) {
    opening.refuse(openFailure(resolved), tr("the host said: {1}", {hostWords()}));
  }
  opening.hostPath = file.hostPath;
  return file;
}

// Refuses a file that this open may not take: one open already on another
// channel (the same host file may be open on several channels only for
// input), a DOS name of several host files, no ordinary file, or for input
// a file that does not exist.
void refuseUnopenable(const Opening& opening, const platform::ResolvedFile& file) {
  if (file.exists && !file.ambiguous) {
    for (const Channel& other : table) {
      if (!other.open) continue;
      if (opening.input && other.mode == ChannelMode::Input) continue;
      const bool same =
          other.identityKnown ? other.identity == file.identity : other.hostPath == file.hostPath;
      if (same) {
        opening.refuse(
            FailureCode::FileAlreadyOpen,
            tr("the program has that file open already, as one of its inputs or outputs"));
      }
    }
  }
  if (file.ambiguous) {
    opening.refuse(opening.input ? FailureCode::FileNotFound : FailureCode::PathFileAccessError,
                   tr("two or more host files have this DOS name, and tormex never guesses"));
  }
  if (file.exists && !file.regular) {
    opening.refuse(FailureCode::PathFileAccessError,
                   tr("it is a directory, a device or a pipe, not a file"));
  }
  if (opening.input && !file.exists) {
    opening.refuse(FailureCode::FileNotFound,
                   file.hostError.empty() ? tr("it does not exist")
                                          : tr("the host said: {1}",
                                               {shownForPeople(file.hostError, TextKind::Host)}));
  }
}

// The host's handle on the file, opened for the channel's mode.
int openHostFile(const Opening& opening, const platform::ResolvedFile& file) {
  int fd = -1;
  const HostStatus opened =
      opening.input ? platform::openForInput(file, fd) : platform::openForOutput(file, fd);
  if (opened == HostStatus::Ok) return fd;
  if (!opening.input && file.readOnly) {
    opening.refuse(openFailure(opened),
                   platform::isWindowsHost()
                       ? tr("the file is read-only (its read-only attribute is set)")
                       : tr("the file is read-only (its owner-write bit is clear)"));
  }
  opening.refuse(openFailure(opened), tr("the host said: {1}", {hostWords()}));
}

// The channel on the file just opened: its buffer made once, every read and
// write position at the start.
void startChannel(Channel& ch, ChannelMode mode, int fd, const platform::ResolvedFile& file,
                  const platform::NormalizedName& normalized) {
  if (!ch.storage) {
    ch.storage = std::make_unique_for_overwrite<char[]>(kBufferSize);
    ch.buffer = ch.storage.get();
  }
  const bool input = mode == ChannelMode::Input;
  ch.open = true;
  ch.mode = mode;
  ch.fd = fd;
  ch.hostPath = file.hostPath;
  ch.peoplePath = platform::relativeToWorkingDirectory(normalized, file.hostPath);
  ch.identity = file.identity;
  // A file just created gets its identity from its handle.
  ch.identityKnown = file.exists || platform::fileIdentity(fd, ch.identity) == HostStatus::Ok;
  ch.count = 0;
  ch.position = 0;
  ch.comparedWith = nullptr;
  ch.dataRemains = input;
  ch.endMarkRead = false;
  ch.firstBlockPending = input;
  ch.line = 1;
  ch.lastReadLine = 1;
  ch.blockStart = 0;
  ch.lfsBeforeBlock = 0;
  ch.bytesAfterLf = 0;
  ch.readStart = 0;
  ch.readPlaceKnown = false;
  ch.replacePending = !input;
  ch.written = 0;
}

}  // namespace

void openChannel(std::string_view name, int channel, ChannelMode mode, CallSite site) {
  requireChannelAndName(name, channel, site);
  const platform::NormalizedName normalized = fullFileName(name, site);
  Opening opening{name, normalized, mode == ChannelMode::Input, site, {}};
  // A name with wildcards stands for no single file.
  if (normalized.hasWildcards) {
    opening.refuse(FailureCode::BadFileName, tr("\"*\" and \"?\" stand for no single file"));
  }
  Channel& ch = table[static_cast<std::size_t>(channel)];
  if (ch.open) raiseFailure(FailureCode::FileAlreadyOpen, site);
  const platform::ResolvedFile file = resolveForOpening(opening);
  refuseUnopenable(opening, file);
  startChannel(ch, mode, openHostFile(opening, file), file, normalized);
}

void closeChannels(std::initializer_list<int> list, CallSite site) {
  if (list.size() == 0) {
    for (int n = 1; n <= kMaxChannel; ++n) {
      Channel& ch = table[static_cast<std::size_t>(n)];
      if (ch.open) closeOne(ch, site);
    }
    return;
  }
  for (const int n : list) {
    if (inRange(n) && table[static_cast<std::size_t>(n)].open) {
      closeOne(table[static_cast<std::size_t>(n)], site);
    }
  }
}

Integer atEndOfFile(int channel, CallSite site) {
  Channel& ch = openChannelOf(channel, site);
  if (ch.mode != ChannelMode::Input) raiseFailure(FailureCode::BadFileMode, site);
  return available(ch, site) ? 0 : -1;
}

Text readLine(int channel, CallSite site) {
  Text line;
  readLine(channel, line, site);
  return line;
}

void readLine(int channel, Text& line, CallSite site) {
  Channel& ch = inputChannel(channel, site);
  reading(ch, nullptr, [&] { readLineFrom(ch, line, site); });
}

std::string_view readLineView(int channel, Text& spare, CallSite site) {
  Channel& ch = inputChannel(channel, site);
  // In place: a line whose CR and the byte after it are in the block, with
  // no NUL up to that byte, not ending in a LF (LF CR is text), not too long.
  if (ch.position < ch.count) {
    startRead(ch);
    const char* start = ch.buffer + ch.position;
    const auto* cr = static_cast<const char*>(std::memchr(start, kCr, ch.count - ch.position));
    if (cr != nullptr) {
      const auto n = static_cast<std::size_t>(cr - start);
      const std::size_t after = ch.position + n + 1;
      if (after < ch.count && ch.nextNul > after && n <= kMaxTextLength &&
          (n == 0 || start[n - 1] != kLf)) {
        ch.position = after + (ch.buffer[after] == kLf ? 1 : 0);
        ++ch.line;
        return {start, n};
      }
    }
  }
  reading(ch, nullptr, [&] { readLineFrom(ch, spare, site); });
  if (ch.nextNul < ch.position) findNextNul(ch);
  return spare;
}

namespace {

// Compares the block in the buffer with read from the file's byte `from`
// (in the block) on, as far as both hold the file.
[[gnu::noinline]] void compareWith(Channel& ch, const BytesReadElsewhere& read,
                                   std::uint64_t from) {
  ch.comparedWith = read.bytes;
  ch.comparedOffset = read.offset;
  from = std::max(from, read.offset);
  const std::uint64_t end = std::min(ch.blockStart + ch.count, read.offset + read.size);
  ch.agreeFrom = from;
  ch.agreeTo = from;
  if (from >= end) return;
  const char* const mine = ch.buffer + (from - ch.blockStart);
  const char* const theirs = read.bytes + (from - read.offset);
  const auto n = static_cast<std::size_t>(end - from);
  if (std::memcmp(mine, theirs, n) == 0) {
    ch.agreeTo = end;
  } else {
    ch.agreeTo =
        from + static_cast<std::uint64_t>(std::mismatch(mine, mine + n, theirs).first - mine);
  }
}

// readLineViewIf's read, where the n bytes of the line in place from start
// are known to be the expected ones, or are compared with them.
template <class Same>
[[gnu::always_inline]] inline bool readExpectedLine(Channel& ch, std::size_t n,
                                                    std::string_view& line, Same same) {
  // The conditions of readLineView's read in place; with no CR in the
  // expected line, the line's CR is the byte after it.
  if (n == 0 || n > kMaxTextLength || ch.position >= ch.count) return false;
  const std::size_t after = ch.position + n + 1;
  if (after >= ch.count || ch.nextNul <= after) return false;
  const char* const start = ch.buffer + ch.position;
  if (start[n] != kCr || start[n - 1] == kLf || !same(start)) return false;
  startRead(ch);
  ch.position = after + (ch.buffer[after] == kLf ? 1 : 0);
  ++ch.line;
  line = {start, n};
  return true;
}

}  // namespace

bool readLineViewIf(int channel, std::string_view expected, std::string_view& line, CallSite site) {
  Channel& ch = inputChannel(channel, site);
  return readExpectedLine(ch, expected.size(), line, [&](const char* start) {
    return std::memcmp(start, expected.data(), expected.size()) == 0;
  });
}

bool readLineViewIf(int channel, const BytesReadElsewhere& read, std::string_view expected,
                    std::string_view& line, CallSite site) {
  Channel& ch = inputChannel(channel, site);
  return readExpectedLine(ch, expected.size(), line, [&](const char* start) {
    const std::uint64_t at = ch.blockStart + ch.position;
    if (at == read.offset + static_cast<std::uint64_t>(expected.data() - read.bytes)) {
      if (ch.comparedWith != read.bytes || ch.comparedOffset != read.offset) {
        compareWith(ch, read, at);
      }
      if (at >= ch.agreeFrom && at + expected.size() <= ch.agreeTo) return true;
    }
    return std::memcmp(start, expected.data(), expected.size()) == 0;
  });
}

namespace {

// A number field into value, the number made a value by toValue; with
// held, also what the field held.
template <class Value, class ToValue>
void readNumberField(int channel, Value& value, CallSite site, ToValue toValue,
                     NumberFieldRead* held = nullptr) {
  Channel& ch = inputChannel(channel, site);
  NumericFieldText field;
  reading(ch, &field, [&] {
    readNumericFieldText(ch, field, site);
    if (held == nullptr) {
      value = toValue(fieldTextToNumber(field.view(), site));
    } else {
      held->text = field.view();
      const NumberRead read = readFieldNumber(field.view(), site);
      held->whole = read.whole;
      value = toValue(read.value);
    }
  });
}

}  // namespace

void readField(int channel, Integer& value, CallSite site) {
  readNumberField(channel, value, site, [&](Double x) { return roundToInteger(x, site); });
}

void readField(int channel, Single& value, CallSite site) {
  readNumberField(channel, value, site, [&](Double x) { return roundToSingle(x, site); });
}

void readField(int channel, Single& value, NumberFieldRead& held, CallSite site) {
  readNumberField(
      channel, value, site, [&](Double x) { return roundToSingle(x, site); }, &held);
}

void readField(int channel, Text& value, CallSite site) {
  Channel& ch = inputChannel(channel, site);
  reading(ch, nullptr, [&] {
    startRead(ch);
    skipSpaces(ch, site);
    markFieldStart(ch);
    const int first = peekSkippingNul(ch, site);
    if (first < 0) raiseFailure(FailureCode::InputPastEndOfFile, site);
    value.clear();
    if (first == '"') {
      readQuotedText(ch, value, site);
    } else {
      readUnquotedText(ch, value, site);
    }
  });
}

std::string_view channelPathForPeople(int channel) {
  if (!inRange(channel)) return {};
  return table[static_cast<std::size_t>(channel)].peoplePath;
}

std::string_view channelHostPath(int channel) {
  if (!inRange(channel)) return {};
  return table[static_cast<std::size_t>(channel)].hostPath;
}

FilePlace lastReadPlace(int channel) {
  if (!inRange(channel) || !table[static_cast<std::size_t>(channel)].open) return {};
  return readPlaceOf(table[static_cast<std::size_t>(channel)]);
}

std::uint32_t nextReadLine(int channel) {
  if (!inRange(channel)) return 0;
  return table[static_cast<std::size_t>(channel)].line;
}

std::uint32_t lastLineRead(int channel) {
  if (!inRange(channel)) return 0;
  return table[static_cast<std::size_t>(channel)].lastReadLine;
}

namespace {

// A text and its line end when they do not fit in the buffer as it is.
[[gnu::noinline]] void appendTextAndLineEnd(Channel& ch, std::string_view text, bool lineEnd,
                                            CallSite site) {
  appendOutput(ch, text.data(), text.size(), site);
  if (!lineEnd) return;
  // The line end, in place while the buffer has room after it.
  if (kOutputBlockSize - ch.count > 2) {
    ch.buffer[ch.count] = kCr;
    ch.buffer[ch.count + 1] = kLf;
    ch.count += 2;
  } else {
    appendOutput(ch, "\r\n", 2, site);
  }
}

// A text on the console: a line end first when the output column is beyond
// 80.
[[gnu::noinline]] void writeConsoleText(std::string_view text, bool lineEnd) {
  if (consoleColumn() > kScreenWidth) consoleLineEnd();
  // An empty text before a line end shows nothing, and the line end
  // flushes where the write would have.
  if (!text.empty() || !lineEnd) consoleWrite(text);
  if (lineEnd) consoleLineEnd();
}

}  // namespace

void writeText(Destination to, std::string_view text, bool lineEnd, CallSite site) {
  if (to.isConsole()) {
    writeConsoleText(text, lineEnd);
    return;
  }
  Channel& ch = outputChannel(to.channel, site);
  const std::size_t n = text.size();
  if (n + 2 >= kOutputBlockSize - ch.count) {
    appendTextAndLineEnd(ch, text, lineEnd, site);
    return;
  }
  // The text and the line end fit, with room after them. The line end's
  // bytes go in first, so that the copy of the text is the last call.
  char* const at = ch.buffer + ch.count;
  ch.count += lineEnd ? n + 2 : n;
  at[n] = kCr;
  at[n + 1] = kLf;
  if (n != 0) std::memcpy(at, text.data(), n);  // an empty text may have no storage at all
}

void writeBytes(Destination to, std::string_view bytes, CallSite site) {
  if (to.isConsole()) {
    consoleWrite(bytes);
    return;
  }
  appendOutput(outputChannel(to.channel, site), bytes.data(), bytes.size(), site);
}

void writeBytesAndLineEnd(Destination to, std::string_view bytes, CallSite site) {
  if (to.isConsole()) {
    consoleWriteLine(bytes);
    return;
  }
  writeText(to, bytes, true, site);
}

bool writeLineInRoom(int channel, std::string_view bytes, bool plain) {
  if (!inRange(channel)) return false;
  Channel& ch = table[static_cast<std::size_t>(channel)];
  const std::size_t n = bytes.size();
  if (!ch.open || ch.mode != ChannelMode::Output || n + 2 >= kOutputBlockSize - ch.count) {
    return false;
  }
  char* const at = ch.buffer + ch.count;
  ch.count += n + 2;
  at[n] = kCr;
  at[n + 1] = kLf;
  if (n != 0) std::memcpy(at, bytes.data(), n);  // an empty text may have no storage at all
  if (plain) {
    consoleWritePlainLine(bytes);
  } else {
    consoleWriteLine(bytes);
  }
  return true;
}

std::size_t outputRoom(int channel) {
  if (!inRange(channel)) return 0;
  const Channel& ch = table[static_cast<std::size_t>(channel)];
  return ch.open && ch.mode == ChannelMode::Output ? kOutputBlockSize - ch.count : 0;
}

void closeAllChannelsQuietly() {
  for (Channel& ch : table) {
    if (!ch.open) continue;
    if (ch.mode == ChannelMode::Output) {
      FailureCode ignored{};
      writeOut(ch, ignored);
    }
    release(ch);
  }
}

}  // namespace tormex
