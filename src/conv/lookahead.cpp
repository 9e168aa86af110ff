#include "conv/lookahead.h"

#include <algorithm>
#include <system_error>

#include "textio/messages.h"
#include "textio/text.h"

namespace tormex {

namespace lookahead {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndMark = 0x1A;

// The first NUL or end mark from byte from on; the chunk's size when none.
std::size_t nextOdd(std::string_view chunk, std::size_t from) {
  const std::string_view rest = chunk.substr(from);
  const void* nul = std::memchr(rest.data(), '\0', rest.size());
  const std::size_t limit =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - rest.data())
                     : rest.size();
  const void* mark = std::memchr(rest.data(), kEndMark, limit);
  return from + (mark != nullptr
                     ? static_cast<std::size_t>(static_cast<const char*>(mark) - rest.data())
                     : limit);
}

}  // namespace

ChunkEnd splitChunk(std::string_view chunk, bool first, std::size_t end, bool toDataEnd,
                    const std::function<bool(std::size_t, std::size_t)>& line) {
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
  for (;;) {
    if (start == chunk.size() && toDataEnd) return ChunkEnd::DataEnd;
    const void* found = std::memchr(chunk.data() + start, kCr, chunk.size() - start);
    if (found == nullptr) return toDataEnd ? ChunkEnd::DataEnd : ChunkEnd::Unusual;
    const auto cr = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
    const std::size_t length = cr - start;
    if (cr >= odd || length > kMaxTextLength || (length > 0 && chunk[cr - 1] == kLf)) {
      return ChunkEnd::Unusual;
    }
    // The byte after the CR tells where the next line starts.
    if (cr + 1 == chunk.size() && !toDataEnd) return ChunkEnd::Unusual;
    if (length > 0 && !line(start, length)) return ChunkEnd::Unusual;
    start = cr + 1;
    if (start < chunk.size() && chunk[start] == kLf) ++start;
    if (cr >= end) return ChunkEnd::More;
  }
}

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
  for (unsigned i = 0; i < workers; ++i) ahead->formatters_.push_back(makeFormatter());
  // A line that fails ahead may make its failure's message there.
  prepareMessages();
  try {
    for (const auto& formatter : ahead->formatters_) {
      ahead->threads_.emplace_back(
          [&ahead = *ahead, &formatter = *formatter] { ahead.work(formatter); });
    }
  } catch (const std::system_error&) {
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
    if (current_->last) return false;
    current_->state = State::Free;
    current_ = nullptr;
    ++consumed_;
    workToDo_.notify_all();
  }
  Chunk& chunk = chunks_[consumed_ % chunks_.size()];
  chunkReady_.wait(lock, [&] { return chunk.state == State::Ready && chunk.index == consumed_; });
  current_ = &chunk;
  at_ = 0;
  lineCount_ = chunk.lines.size();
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
      if (chunk->last) lastChunk_ = std::min(lastChunk_, chunk->index);
    }
    chunkReady_.notify_one();
  }
}

void Lookahead::fill(Chunk& chunk, AheadFormatter& formatter) {
  chunk.lines.clear();
  chunk.warnings.clear();
  chunk.output.clear();
  chunk.last = true;
  const std::uint64_t offset = static_cast<std::uint64_t>(chunk.index) * chunkBytes_;
  if (offset >= file_.size) return;
  if (!chunk.input) chunk.input = std::make_unique_for_overwrite<char[]>(readBytes_);
  std::size_t got = 0;
  if (!platform::readSideFile(file_, offset, chunk.input.get(), readBytes_, got)) return;
  const std::string_view bytes(chunk.input.get(), got);
  const lookahead::ChunkEnd end = lookahead::splitChunk(
      bytes, chunk.index == 0, std::min(chunkBytes_, got), got < readBytes_,
      [&](std::size_t start, std::size_t length) {
        if (stopping_.load(std::memory_order_relaxed)) return false;
        Line line;
        line.inStart = static_cast<std::uint32_t>(start);
        line.inLength = static_cast<std::uint32_t>(length);
        line.outStart = static_cast<std::uint32_t>(chunk.output.size());
        line.warningsStart = static_cast<std::uint32_t>(chunk.warnings.size());
        line.formatted =
            formatter.format(bytes.substr(start, length), chunk.output, chunk.warnings);
        line.outEnd = static_cast<std::uint32_t>(chunk.output.size());
        line.warningsEnd = static_cast<std::uint32_t>(chunk.warnings.size());
        chunk.lines.push_back(line);
        return true;
      });
  chunk.last = end != lookahead::ChunkEnd::More;
}

}  // namespace tormex
