// Record lines formatted ahead of the conversion on other threads. The
// conversion still reads every line, writes every byte and tells every
// warning and failure itself, in its own order; for a record line that a
// worker formatted ahead, it takes the worker's bytes instead of formatting
// the line. Formatting a record line depends on the line's bytes alone (the
// settings and the record plan do not change in a run), and a line is taken
// only when its bytes are those the conversion read, so what the run writes
// is the same.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/hostthreads.h"
#include "textio/channels.h"
#include "textio/controlbytes.h"
#include "textio/pictures.h"

namespace tormex {

// A warning that formatting a line met, to be told to the run's warnings
// as the conversion tells it.
struct AheadWarning {
  enum class Kind : std::uint8_t { NotNumber, TooWide };
  Kind kind = Kind::NotNumber;
  // The value's first byte in its line, counted from 1, and its length; 0
  // when the value is not the line's (a default text), which is then other.
  std::size_t column = 0;
  std::size_t length = 0;
  std::string_view other;

  std::string_view valueIn(std::string_view line) const {
    return column != 0 ? line.substr(column - 1, length) : other;
  }
};

// Formats record lines on one worker: each appends its line's bytes (its
// line end left out) to out and its warnings to warnings, and returns false
// when the line fails, whatever it appended then. Each worker has its own.
class AheadFormatter {
 public:
  virtual ~AheadFormatter() = default;
  virtual bool format(std::string_view line, PieceBuffer& out,
                      std::vector<AheadWarning>& warnings) = 0;
  // Whether the bytes of a line that holds no CR, LF or TAB are known to
  // hold none either.
  virtual bool keepsPlain() const { return false; }
};

// A record line taken from the lookahead.
struct AheadLine {
  bool formatted = false;  // false: it failed ahead, and is to be formatted as usual
  bool plain = false;      // its bytes are known to hold no CR, LF or TAB
  std::string_view bytes;
  std::span<const AheadWarning> warnings;
};

namespace lookahead {

// The most bytes a line read in place has (a text's most).
inline constexpr std::size_t kMaxLineBytes = 32767;

// Why the lines of a chunk ended.
enum class ChunkEnd {
  More,     // at the chunk's end; the next chunk goes on
  Unusual,  // at a line that the data channel does not read in place
  DataEnd   // at the end of the data
};

// Splits chunk, the data from a chunk's first byte on, into record lines as
// the data channel reads them in place: a line ends at a CR, and an LF right
// after the CR is skipped. The chunk's lines are those that start after the
// first CR at or after its first byte (the first chunk's: at its first
// byte, first set), up to the one whose CR is at or after byte end; chunk
// holds at least a line's most bytes beyond end, or reaches the data's end
// (toDataEnd). Calls line(start, length, plain) for each line that is not
// empty, in order, while it returns true; plain tells that the line holds no
// LF and no TAB. Ends at the first line that is not read in place (it holds
// a NUL or the end mark Ctrl-Z, ends in an LF before its CR, is longer than
// a text can be, or has no CR).
template <class Line>
ChunkEnd splitChunk(std::string_view chunk, bool first, std::size_t end, bool toDataEnd,
                    Line&& line);

// The bytes below this one are those a line is looked at closer for: CR,
// LF, TAB, NUL and the end mark are among them.
inline constexpr unsigned char kControlBelow = 0x1B;

// Whether n bytes hold a byte below kControlBelow.
inline bool holdsControl(const char* bytes, std::size_t n) {
  if (n >= 16) return holdsByteBelow<kControlBelow>(bytes, n);
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(bytes[i]) < kControlBelow) return true;
  }
  return false;
}

template <class Line>
ChunkEnd splitChunk(std::string_view chunk, bool first, std::size_t end, bool toDataEnd,
                    Line&& line) {
  constexpr char kCr = '\r';
  constexpr char kLf = '\n';
  std::size_t start = 0;
  if (!first) {
    // The line that holds the chunk's first byte belongs to the chunk before.
    const std::size_t cr = chunk.find(kCr);
    if (cr == std::string_view::npos) return toDataEnd ? ChunkEnd::DataEnd : ChunkEnd::Unusual;
    if (cr >= end) return ChunkEnd::More;
    start = cr + 1;
    if (start < chunk.size() && chunk[start] == kLf) ++start;
  }
  const char* const bytes = chunk.data();
  const std::size_t size = chunk.size();
  // The usual line has no byte below kControlBelow, and the length of the
  // line before it: it is tried first, and the line end looked for only
  // when it is not.
  std::size_t usualLength = 0;
  for (;;) {
    if (start == size && toDataEnd) return ChunkEnd::DataEnd;
    std::size_t cr = start + usualLength;
    bool plain = true;
    if (usualLength == 0 || cr >= size || bytes[cr] != kCr ||
        holdsControl(bytes + start, usualLength)) {
      const void* found = std::memchr(bytes + start, kCr, size - start);
      if (found == nullptr) return toDataEnd ? ChunkEnd::DataEnd : ChunkEnd::Unusual;
      cr = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
      if (holdsControl(bytes + start, cr - start)) [[unlikely]] {
        const std::string_view text(bytes + start, cr - start);
        if (text.find_first_of(std::string_view("\0\x1a", 2)) != std::string_view::npos ||
            (!text.empty() && text.back() == kLf)) {
          return ChunkEnd::Unusual;
        }
        plain = text.find_first_of("\n\t") == std::string_view::npos;
      }
    }
    const std::size_t length = cr - start;
    usualLength = plain ? length : 0;
    if (length > kMaxLineBytes) return ChunkEnd::Unusual;
    // The byte after the CR tells where the next line starts.
    if (cr + 1 == size && !toDataEnd) return ChunkEnd::Unusual;
    if (length > 0 && !line(start, length, plain)) return ChunkEnd::Unusual;
    start = cr + 1;
    if (start < size && bytes[start] == kLf) ++start;
    if (cr >= end) return ChunkEnd::More;
  }
}

}  // namespace lookahead

class Lookahead {
 public:
  static constexpr std::size_t kChunkBytes = 128 * 1024;

  // Starts `workers` threads that read the regular file at hostPath from
  // its start, chunk by chunk, and format its record lines, each with a
  // formatter that makeFormatter made; at most two chunks per worker are
  // held at a time. Nothing when the file is not a regular file of at least
  // minBytes, or no thread starts.
  static std::unique_ptr<Lookahead> start(
      const std::string& hostPath, std::uint64_t minBytes, unsigned workers,
      const std::function<std::unique_ptr<AheadFormatter>()>& makeFormatter,
      std::size_t chunkBytes = kChunkBytes);

  // Stops the workers and waits for them.
  ~Lookahead();
  Lookahead(const Lookahead&) = delete;
  Lookahead& operator=(const Lookahead&) = delete;

  // The input bytes of the next record line formatted ahead (a text with no
  // CR and no NUL), for a read that finds them in place; empty when no line
  // is left. They stay valid until the next take.
  std::string_view next() {
    while (line_ == linesEnd_) {
      if (!nextChunk()) return {};
    }
    return {input_ + line_->inStart, line_->inLength};
  }

  // Where the line that next() shows lies: the data as the lookahead read
  // it.
  const BytesReadElsewhere& nextRead() const { return current_->read; }

  // Takes the line that next() shows, which the caller has read as it is.
  // What taken shows stays valid until the next take.
  void takeNext(AheadLine& taken) {
    const Line& ahead = *line_++;
    taken.formatted = ahead.formatted;
    taken.plain = ahead.plain;
    const char* const outEnd = output_ + ahead.outEnd;
    taken.bytes = {out_, static_cast<std::size_t>(outEnd - out_)};
    out_ = outEnd;
    taken.warnings = {chunkWarnings_ + warningsAt_, ahead.warningsEnd - warningsAt_};
    warningsAt_ = ahead.warningsEnd;
  }

  // The next record line formatted ahead, when its bytes are line's; false
  // when they are not or no line is left: the lookahead is of no further
  // use then. What taken shows stays valid until the next take.
  bool take(std::string_view line, AheadLine& taken) {
    const std::string_view ahead = next();
    if (ahead.empty() || ahead.size() != line.size() ||
        std::memcmp(ahead.data(), line.data(), line.size()) != 0) {
      return false;
    }
    takeNext(taken);
    return true;
  }

 private:
  // A line's bytes and warnings end where the next line's start.
  struct Line {
    std::uint32_t inStart = 0;
    std::uint32_t inLength = 0;
    std::uint32_t outEnd = 0;
    std::uint32_t warningsEnd = 0;
    bool formatted = false;
    bool plain = false;  // its bytes hold no CR, LF or TAB
  };
  enum class State { Free, Filling, Ready };
  struct Chunk {
    State state = State::Free;
    std::size_t index = 0;
    std::unique_ptr<char[]> input;
    BytesReadElsewhere read;  // of input
    PieceBuffer output;
    std::vector<Line> lines;
    std::vector<AheadWarning> warnings;
    bool last = false;  // no line after these is formatted
  };

  Lookahead(platform::SideFile file, std::size_t chunkBytes, unsigned workers);
  bool nextChunk();
  void work(AheadFormatter& formatter);
  void fill(Chunk& chunk, AheadFormatter& formatter);
  void stop();

  platform::SideFile file_;
  std::size_t chunkBytes_;
  std::size_t readBytes_;  // a chunk and a line's most bytes after it
  std::vector<Chunk> chunks_;
  std::vector<std::unique_ptr<AheadFormatter>> formatters_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable chunkReady_;
  std::atomic<bool> stopping_ = false;
  std::size_t nextToFill_ = 0;        // the chunk that the next worker takes
  std::size_t lastChunk_ = SIZE_MAX;  // the first chunk marked last
  std::size_t consumed_ = 0;          // chunks the conversion is done with
  // The conversion's place: the chunk it takes lines from, its input, its
  // bytes and its warnings; the next line and the end of the lines, and
  // where that line's bytes and warnings start.
  Chunk* current_ = nullptr;
  const char* input_ = nullptr;
  const char* output_ = nullptr;
  const AheadWarning* chunkWarnings_ = nullptr;
  const Line* line_ = nullptr;
  const Line* linesEnd_ = nullptr;
  const char* out_ = nullptr;
  std::size_t warningsAt_ = 0;
};

}  // namespace tormex
