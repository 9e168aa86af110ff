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
};

// A record line taken from the lookahead.
struct AheadLine {
  bool formatted = false;  // false: it failed ahead, and is to be formatted as usual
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
// (toDataEnd). Calls line(start, length) for each line that is not empty,
// in order, while it returns true; ends at the first line that is not read
// in place (it holds a NUL or the end mark Ctrl-Z, ends in an LF before its
// CR, is longer than a text can be, or has no CR).
template <class Line>
ChunkEnd splitChunk(std::string_view chunk, bool first, std::size_t end, bool toDataEnd,
                    Line&& line);

// The first NUL or end mark of chunk from byte from on; its size when none.
std::size_t nextOdd(std::string_view chunk, std::size_t from);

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
  const std::size_t odd = nextOdd(chunk, start);
  const char* const bytes = chunk.data();
  const std::size_t size = chunk.size();
  for (;;) {
    if (start == size && toDataEnd) return ChunkEnd::DataEnd;
    const void* found = std::memchr(bytes + start, kCr, size - start);
    if (found == nullptr) return toDataEnd ? ChunkEnd::DataEnd : ChunkEnd::Unusual;
    const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    const std::size_t length = cr - start;
    if (cr >= odd || length > kMaxLineBytes || (length > 0 && bytes[cr - 1] == kLf)) {
      return ChunkEnd::Unusual;
    }
    // The byte after the CR tells where the next line starts.
    if (cr + 1 == size && !toDataEnd) return ChunkEnd::Unusual;
    if (length > 0 && !line(start, length)) return ChunkEnd::Unusual;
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
    while (at_ == lineCount_) {
      if (!nextChunk()) return {};
    }
    const Line& ahead = current_->lines[at_];
    return {current_->input.get() + ahead.inStart, ahead.inLength};
  }

  // Takes the line that next() shows, which the caller has read as it is.
  // What taken shows stays valid until the next take.
  void takeNext(AheadLine& taken) {
    const Line& ahead = current_->lines[at_++];
    taken.formatted = ahead.formatted;
    taken.bytes = current_->output.view().substr(ahead.outStart, ahead.outEnd - ahead.outStart);
    taken.warnings = {current_->warnings.data() + ahead.warningsStart,
                      ahead.warningsEnd - ahead.warningsStart};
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
  struct Line {
    std::uint32_t inStart = 0;
    std::uint32_t inLength = 0;
    std::uint32_t outStart = 0;
    std::uint32_t outEnd = 0;
    std::uint32_t warningsStart = 0;
    std::uint32_t warningsEnd = 0;
    bool formatted = false;
  };
  enum class State { Free, Filling, Ready };
  struct Chunk {
    State state = State::Free;
    std::size_t index = 0;
    std::unique_ptr<char[]> input;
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
  // The conversion's place: the chunk it takes lines from, and the line.
  Chunk* current_ = nullptr;
  std::size_t at_ = 0;
  std::size_t lineCount_ = 0;
};

}  // namespace tormex
