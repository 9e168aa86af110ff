/*
 * Worker threads read a file in fixed-size chunks and format their lines, while one consumer takes
 * the results in file order. The chunks live in a ring of slots: work() claims the next chunk
 * number under the mutex, fill() reads and formats it unlocked, and nextChunk() waits for the
 * slot, then frees it once its lines are used up. The first chunk marked last ends the sequence.
 * The destructor joins the threads before it closes the file they read.
 */
#include "conv/lookahead.h"

#include <algorithm>
#include <system_error>

#include "textio/messages.h"
#include "textio/text.h"

namespace tormex {

namespace {

// What a chunk's read takes beyond the chunk, for its last line, at first.
constexpr std::size_t kFewBytesMore = 4096;

}  // namespace

namespace lookahead {

// readBytes_ is sized by one limit and splitChunk accepts lines by the other; if they differed, an
// accepted line could outrun the bytes read.
static_assert(kMaxLineBytes == kMaxTextLength);

}  // namespace lookahead

std::unique_ptr<Lookahead> Lookahead::start(
    const std::string& hostPath, std::uint64_t minBytes, unsigned workers,
    const std::function<std::unique_ptr<AheadFormatter>()>& makeFormatter, std::size_t chunkBytes) {
  if (workers == 0) return nullptr;
  platform::SideFile file;
  if (!platform::openSideFile(hostPath, file)) return nullptr;
  if (file.size < minBytes) {
    platform::closeSideFile(file);
    return nullptr;
  }
  std::unique_ptr<Lookahead> ahead(new Lookahead(file, chunkBytes, workers));
  // Every formatter exists before the first thread starts, so the vector no longer changes while
  // workers hold references into it.
  for (unsigned i = 0; i < workers; ++i) ahead->formatters_.push_back(makeFormatter());
  // A line that fails ahead may make its failure's message there.
  prepareMessages();
  try {
    for (const auto& formatter : ahead->formatters_) {
      ahead->threads_.emplace_back(
          [&ahead = *ahead, &formatter = *formatter] { ahead.work(formatter); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for are enough, since any worker can take any chunk.
    if (ahead->threads_.empty()) return nullptr;
  }
  return ahead;
}

Lookahead::Lookahead(platform::SideFile file, std::size_t chunkBytes, unsigned workers)
    : file_(file),
      chunkBytes_(chunkBytes),
      readBytes_(chunkBytes + kMaxTextLength + 2),
      chunks_(2 * static_cast<std::size_t>(workers)) {}

Lookahead::~Lookahead() {
  stop();
  platform::closeSideFile(file_);
}

void Lookahead::stop() {
  {
    // Setting the flag under the mutex keeps a worker from missing the wakeup between testing its
    // condition and going to sleep.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workToDo_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

bool Lookahead::nextChunk() {
  std::unique_lock lock(mutex_);
  if (current_ != nullptr) {
    // The last chunk stays current, so further calls return false again and what was taken from it
    // stays valid.
    if (current_->last) return false;
    current_->state = State::Free;
    current_ = nullptr;
    ++consumed_;
    workToDo_.notify_all();
  }
  Chunk& chunk = chunks_[consumed_ % chunks_.size()];
  // The index must match as well as the state. With 4 slots, chunk 5 reuses slot 1, and only after
  // chunk 1 was given up.
  chunkReady_.wait(lock, [&] { return chunk.state == State::Ready && chunk.index == consumed_; });
  current_ = &chunk;
  input_ = chunk.input.get();
  output_ = chunk.output.view().data();
  chunkWarnings_ = chunk.warnings.data();
  line_ = chunk.lines.data();
  linesEnd_ = line_ + chunk.lines.size();
  out_ = output_;
  warningsAt_ = 0;
  return true;
}

void Lookahead::work(AheadFormatter& formatter) {
  for (;;) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock lock(mutex_);
      workToDo_.wait(lock, [&] {
        return stopping_ || (nextToFill_ < consumed_ + chunks_.size() && nextToFill_ <= lastChunk_);
      });
      if (stopping_) return;
      chunk = &chunks_[nextToFill_ % chunks_.size()];
      chunk->state = State::Filling;
      chunk->index = nextToFill_++;
    }
    try {
      fill(*chunk, formatter);
    } catch (...) {
      // Out of memory: the lookahead ends before this chunk.
      chunk->lines.clear();
      chunk->last = true;
    }
    {
      const std::lock_guard lock(mutex_);
      chunk->state = State::Ready;
      // Chunks finish out of order, so the smallest index wins; later chunks already filled are
      // never handed out.
      if (chunk->last) lastChunk_ = std::min(lastChunk_, chunk->index);
    }
    chunkReady_.notify_one();
  }
}

void Lookahead::fill(Chunk& chunk, AheadFormatter& formatter) {
  chunk.lines.clear();
  chunk.warnings.clear();
  chunk.output.clear();
  // Each early return below thus ends the lookahead at this chunk.
  chunk.last = true;
  const std::uint64_t offset = static_cast<std::uint64_t>(chunk.index) * chunkBytes_;
  if (offset >= file_.size) return;
  if (!chunk.input) chunk.input = std::make_unique_for_overwrite<char[]>(readBytes_);
  // The chunk and a little more; the rest of a line's most bytes only when
  // its last line needs them.
  char* const input = chunk.input.get();
  const std::size_t first = std::min(readBytes_, chunkBytes_ + kFewBytesMore);
  std::size_t got = 0;
  if (!platform::readSideFile(file_, offset, input, first, got)) return;
  bool toDataEnd = got < first;
  if (!toDataEnd && first < readBytes_) {
    const void* cr = std::memchr(input + chunkBytes_, '\r', got - chunkBytes_);
    // A CR that is the last byte read is not enough: whether an LF follows it decides where the
    // next line starts.
    if (cr == nullptr || static_cast<const char*>(cr) + 1 == input + got) {
      std::size_t more = 0;
      if (!platform::readSideFile(file_, offset + got, input + got, readBytes_ - got, more)) {
        return;
      }
      got += more;
      toDataEnd = got < readBytes_;
    }
  }
  const std::string_view bytes(chunk.input.get(), got);
  chunk.read = {bytes.data(), bytes.size(), offset};
  // Room for lines a little longer than they were read, made at once.
  chunk.output.extend(0, got + got / 4);
  const bool keepsPlain = formatter.keepsPlain();
  const lookahead::ChunkEnd end =
      lookahead::splitChunk(bytes, chunk.index == 0, std::min(chunkBytes_, got), toDataEnd,
                            [&](std::size_t start, std::size_t length, bool plain) {
                              if (stopping_.load(std::memory_order_relaxed)) return false;
                              Line& line = chunk.lines.emplace_back();
                              line.inStart = static_cast<std::uint32_t>(start);
                              line.inLength = static_cast<std::uint32_t>(length);
                              // A failed line keeps its entry, and outEnd covers whatever it
                              // appended, so the next line's bytes still start in the right place.
                              line.formatted = formatter.format({bytes.data() + start, length},
                                                                chunk.output, chunk.warnings);
                              line.plain = plain && keepsPlain;
                              line.outEnd = static_cast<std::uint32_t>(chunk.output.size());
                              line.warningsEnd = static_cast<std::uint32_t>(chunk.warnings.size());
                              return true;
                            });
  chunk.last = end != lookahead::ChunkEnd::More;
}

}  // namespace tormex
