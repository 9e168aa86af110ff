// Whole-line and field reads over arbitrary file bytes. The first byte picks
// the reads: an even byte means whole-line reads only, which are compared
// with a byte-at-a-time model of the line rules (read into a text, or, when
// the byte's second bit is set, as views read in place where the line
// allows it; with its third bit, first in place where a copy of the file,
// with a byte changed when the fourth is set, expects the line); an odd
// byte is followed by
// 1 to 8 bytes that name a cycle of reads (line, Integer, Single, text, or
// the end test and a line). Everything after is the file. Reading goes on until the data is
// used up ("Input past end of file") or a conversion fails.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "textio/channels.h"

namespace {

namespace fs = std::filesystem;
using namespace tormex;

constexpr int kChannel = 3;

// The lines that the rules make of a file: the data ends at the physical end
// or at the first Ctrl-Z; NUL bytes are dropped; CR ends a line (with a LF
// right after it, NULs between them dropped), except right after a LF of
// the line, where it is text. After the lines, whether a line was too long.
struct ModelLines {
  std::vector<std::string> lines;
  // Where each line's bytes lie in the file: from its first byte to its CR
  // (or the data's end), NULs among them.
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
  bool tooLong = false;
};

ModelLines modelLines(std::string_view bytes) {
  const std::size_t mark = bytes.find('\x1A');
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  ModelLines model;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    model.starts.push_back(i);
    std::size_t end = bytes.size();
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\0') continue;
      if (c == '\r') {
        if (!line.empty() && line.back() == '\n') {
          line += c;
          continue;
        }
        end = i - 1;
        while (i < bytes.size() && bytes[i] == '\0') ++i;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      line += c;
    }
    model.ends.push_back(end);
    if (line.size() > kMaxTextLength) {
      model.tooLong = true;
      return model;
    }
    model.lines.push_back(std::move(line));
  }
  return model;
}

// Expected lines for reads in place, as a copy of the file read elsewhere
// has them: the copy is read in pieces of `piece` bytes and 300 bytes more.
struct Copy {
  std::string bytes;
  std::size_t piece = 0;

  // The line from start to end as the copy has it, and the piece that holds
  // it whole; false when the line holds a NUL or a CR, or no piece holds it
  // whole.
  bool expected(std::size_t start, std::size_t end, std::size_t length, BytesReadElsewhere& read,
                std::string_view& line) const {
    const std::size_t from = start / piece * piece;
    const std::size_t size = std::min(piece + 300, bytes.size() - from);
    if (end - start != length || end > from + size) return false;
    read = {bytes.data() + from, size, from};
    line = std::string_view(bytes).substr(start, length);
    return line.find('\r') == std::string_view::npos;
  }
};

void checkLinesAgainstModel(std::string_view bytes, bool views, const Copy* copy) {
  const ModelLines model = modelLines(bytes);
  std::size_t n = 0;
  Text spare;
  try {
    for (;;) {
      const bool atEnd = atEndOfFile(kChannel) == -1;
      FUZZ_CHECK(atEnd == (n == model.lines.size() && !model.tooLong));
      std::string_view line;
      BytesReadElsewhere read;
      std::string_view expected;
      if (copy != nullptr && n < model.lines.size() &&
          copy->expected(model.starts[n], model.ends[n], model.lines[n].size(), read, expected) &&
          readLineViewIf(kChannel, read, expected, line)) {
        // Taken in place: the copy's bytes are the file's.
        FUZZ_CHECK(expected == model.lines[n]);
      } else if (views) {
        line = readLineView(kChannel, spare);
      } else {
        readLine(kChannel, spare);
        line = spare;
      }
      FUZZ_CHECK(n < model.lines.size());
      FUZZ_CHECK(line == model.lines[n]);
      ++n;
    }
  } catch (const Failure& failure) {
    if (model.tooLong) {
      FUZZ_CHECK(failure.code == FailureCode::OutOfStringSpace);
      FUZZ_CHECK(n == model.lines.size());
    } else {
      FUZZ_CHECK(failure.code == FailureCode::InputPastEndOfFile);
      FUZZ_CHECK(n == model.lines.size());
    }
  }
}

bool holdsNoDataEndBytes(std::string_view text) {
  return text.find('\0') == std::string_view::npos && text.find('\x1A') == std::string_view::npos;
}

// Mixed reads: no value holds a NUL or a Ctrl-Z or exceeds the text limit,
// every read after an end test that says -1 fails with 62, and every read
// that succeeds consumes something, so the reads come to an end.
void checkMixedReads(std::string_view plan, std::size_t fileSize) {
  std::size_t reads = 0;
  bool endSeen = false;
  try {
    for (std::size_t step = 0;; ++step) {
      FUZZ_CHECK(reads <= fileSize + 1);
      int kind = static_cast<unsigned char>(plan[step % plan.size()]) % 5;
      // The end test comes before a whole-line read, so that every step reads.
      if (kind == 4) {
        endSeen = atEndOfFile(kChannel) == -1;
        kind = 0;
      }
      switch (kind) {
        case 0: {
          const Text line = readLine(kChannel);
          FUZZ_CHECK(!endSeen);
          FUZZ_CHECK(line.size() <= kMaxTextLength && holdsNoDataEndBytes(line));
          break;
        }
        case 1: {
          Integer value = 0;
          readField(kChannel, value);
          FUZZ_CHECK(!endSeen);
          break;
        }
        case 2: {
          Single value = 0;
          readField(kChannel, value);
          FUZZ_CHECK(!endSeen);
          FUZZ_CHECK(value == value);  // never NaN
          break;
        }
        default: {
          Text value;
          readField(kChannel, value);
          FUZZ_CHECK(!endSeen);
          FUZZ_CHECK(value.size() <= kMaxTextLength && holdsNoDataEndBytes(value));
        }
      }
      endSeen = false;
      ++reads;
    }
  } catch (const Failure& failure) {
    const FailureCode code = failure.code;
    FUZZ_CHECK(code == FailureCode::InputPastEndOfFile || code == FailureCode::OutOfStringSpace ||
               code == FailureCode::Overflow || code == FailureCode::TypeMismatch ||
               code == FailureCode::SyntaxError);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string fileName = (tormex::fuzz::scratchDirectory() / "FUZZ.TXT").string();
  if (size < 1 || size > 70000) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto selector = static_cast<unsigned char>(input[0]);
  std::string_view plan;
  std::string_view bytes = input.substr(1);
  if (selector % 2 == 1) {
    const std::size_t planLength = 1 + (selector >> 1) % 8;
    if (bytes.size() < planLength) return -1;
    plan = bytes.substr(0, planLength);
    bytes.remove_prefix(planLength);
  }
  tormex::fuzz::writeBytes(fileName, bytes);

  const int descriptors = tormex::fuzz::openDescriptorCount();
  openChannel(fileName, kChannel, ChannelMode::Input);
  if (plan.empty()) {
    // With the selector's third bit, lines are read in place where a copy
    // of the file says they are, which has a byte changed with the fourth.
    Copy copy{std::string(bytes), 64 + selector * 16u};
    if ((selector & 8) != 0 && !copy.bytes.empty()) {
      copy.bytes[selector * 131u % copy.bytes.size()] ^= 1;
    }
    checkLinesAgainstModel(bytes, (selector & 2) != 0, (selector & 4) != 0 ? &copy : nullptr);
  } else {
    checkMixedReads(plan, bytes.size());
  }
  closeChannels({kChannel});
  FUZZ_CHECK(tormex::fuzz::openDescriptorCount() == descriptors);
  return 0;
}
