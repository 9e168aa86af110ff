// Warnings about input files that will not read as their writer meant: a
// look at the first block a channel reads, made once per file.
#pragma once

#include <cstdint>
#include <string_view>

namespace tormex {

// What the first block of a file shows, as flags.
enum InputWarning : std::uint8_t {
  kLfLineEnds = 1,      // LF line ends and no CR LF at all
  kCrCrLfLineEnds = 2,  // CR CR LF somewhere
  kByteOrderMark = 4,   // starts with EF BB BF
  kUtf8Text = 8,        // valid UTF-8 with multi-byte characters
};

// The warnings a block calls for. wholeFile tells that the block holds the
// file's whole data; otherwise a character cut at its end is not held
// against it.
std::uint8_t inputWarnings(std::string_view block, bool wholeFile);

// Writes one line on standard error for each warning the block calls for,
// naming the file (its host path as people would type it) and saying what
// to do about it.
void warnAboutInput(std::string_view hostPath, std::string_view block, bool wholeFile);

}  // namespace tormex
