// The version 2.0 profile data file: its header part in memory, and the
// writer that starts an output file from it.
#pragma once

#include <array>

#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

inline constexpr int kMaxColumns = 50;
inline constexpr int kMaxLayoutValues = 100;
inline constexpr int kMaxPairValues = 20;
inline constexpr int kMaxNoteLines = 30;

// The header part of a profile data file. Entry 0 of every table unused.
struct ProfileHeader {
  std::array<Single, 41> headerValues{};  // H1 to H30 in use
  std::array<Single, kMaxPairValues + 1> pairValues{};
  std::array<Integer, kMaxColumns + 1> columnKinds{};
  std::array<Integer, kMaxLayoutValues + 1> columnLayout{};
  std::array<Text, kMaxColumns + 1> columnPictures{};
  std::array<Text, kMaxNoteLines + 1> noteLines{};
};

// The derived counts, each rounded ties to even from the Single values.
Integer columnCount(const ProfileHeader& header);  // round(H2)
Integer pairCount(const ProfileHeader& header);    // round(2 x H3 + 2)
Integer layoutCount(const ProfileHeader& header);  // round(2 x H2)
Integer noteCount(const ProfileHeader& header);    // round(H1 + H4)

// Creates pathPrefix + name + ".sr" on channel 1, writes the header part and
// leaves the file open for the record lines.
void writeProfileFile(const Text& pathPrefix, const Text& name, const ProfileHeader& header);

}  // namespace tormex
