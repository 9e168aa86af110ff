// Whole-line and field reads over arbitrary file bytes. The first byte picks
// the reads: an even byte means whole-line reads only, which are compared
// with a byte-at-a-time model of the line rules (read into a text, or, when
// the byte's second bit is set, as views read in place where the line
// allows it); an odd byte is followed by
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
  bool tooLong = false;
};

ModelLines modelLines(std::string_view bytes) {
  const std::size_t mark = bytes.find('\x1A');
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  ModelLines model;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\0') continue;
      if (c == '\r') {
        if (!line.empty() && line.back() == '\n') {
          line += c;
          continue;
        }
        while (i < bytes.size() && bytes[i] == '\0') ++i;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      line += c;
    }
    if (line.size() > kMaxTextLength) {
      model.tooLong = true;
      return model;
    }
    model.lines.push_back(std::move(line));
  }
  return model;
}

void checkLinesAgainstModel(std::string_view bytes, bool views) {
  const ModelLines model = modelLines(bytes);
  std::size_t n = 0;
  Text spare;
  try {
    for (;;) {
      const bool atEnd = atEndOfFile(kChannel) == -1;
      FUZZ_CHECK(atEnd == (n == model.lines.size() && !model.tooLong));
      std::string_view line;
      if (views) {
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
    checkLinesAgainstModel(bytes, (selector & 2) != 0);
  } else {
    checkMixedReads(plan, bytes.size());
  }
  closeChannels({kChannel});
  FUZZ_CHECK(tormex::fuzz::openDescriptorCount() == descriptors);
  return 0;
}
