// The version 2.0 profile data file: its header part in memory, and the
// writer that starts an output file from it.
#pragma once

#include <array>
#include <string_view>

#include "textio/failure.h"
#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

inline constexpr int kMaxColumns = 50;
inline constexpr int kMaxLayoutValues = 100;
inline constexpr int kMaxPairValues = 20;
inline constexpr int kMaxNoteLines = 30;
inline constexpr int kHeaderValueCount = 30;
// The header-value table has room for H1 to H40; the file holds H1 to H30.
inline constexpr int kHeaderValueCapacity = 40;
// What the name of every profile data file ends in.
inline constexpr std::string_view kProfileExtension = ".sr";

// The header part of a profile data file. Entry 0 of every table unused.
struct ProfileHeader {
  std::array<Single, kHeaderValueCapacity + 1> headerValues{};  // H1 to H30 in use
  std::array<Single, kMaxPairValues + 1> pairValues{};
  std::array<Integer, kMaxColumns + 1> columnKinds{};
  std::array<Integer, kMaxLayoutValues + 1> columnLayout{};
  std::array<Text, kMaxColumns + 1> columnPictures{};
  std::array<Text, kMaxNoteLines + 1> noteLines{};
};

// The counts that a header's values call for, and what each is worked out
// from in extended precision from the Single values: the columns H2, the
// pair values 2 x H3 + 2, the layout values 2 x H2, the note lines H1 + H4.
enum class HeaderCount { Columns, PairValues, LayoutValues, NoteLines };
Extended countBeforeRounding(const ProfileHeader& header, HeaderCount count);

// A count, rounded once, ties to even: 0 for a value below zero, "Overflow"
// above the Integer range. Reader and writer use the same function, so a
// file written from a header reads back into the same counts.
Integer headerCount(const ProfileHeader& header, HeaderCount count,
                    CallSite site = CallSite::current());

// Creates name + kProfileExtension on channel 1, writes the header part and
// leaves the file open for the record lines. The header's counts must lie
// within the table capacities (the converter makes sure of that).
void writeProfileFile(const Text& name, const ProfileHeader& header);

}  // namespace tormex
