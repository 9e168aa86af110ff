// The program's whole control flow, and the name derivations it makes.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "textio/failure.h"
#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

// The settings values, owned by the driver for the whole run. Entries 1 to
// 48 of the tables come from the settings file; 0, 49 and 50 stay 0 / empty.
// Where the settings values were read, for explanations: the place of
// each settings line as read (entries 1 to 11), lines 10 and 11 as read,
// and the first value line that ended at a comma before its line end,
// which pushes every later line down (0: none).
struct SettingsPlaces {
  std::array<FilePlace, 12> line{};
  Text fieldNumbers;
  Text defaultTexts;
  int commaLine = 0;
};

struct Settings {
  SettingsPlaces places;
  Text settingsDirectory;
  Text dataFileName;
  Text outputBaseName;
  Text templateFileName;
  Single fieldWidth = 0;
  std::array<Integer, 51> fieldNumbers{};
  std::array<Text, 51> defaultTexts{};
};

// The place of item index (from 1) of settings line 10 or 11, and a note on
// a comma that pushed the lines down, for explanations.
FilePlace settingsItemPlace(const Settings& settings, int line, int index = 0);
void addSettingsNotes(Failure& failure, const Settings& settings, int line);
void addSettingsNotes(std::vector<Note>& notes, const Settings& settings, int line);

// Where the file-name part of a name starts, counted from 0: after its last
// "\" or "/", found character by character so that the second byte of a
// double-byte character is never taken for a separator, or after a drive
// ("X:" at the start).
std::size_t fileNamePartStart(std::string_view name);

// The output base name: the file-name part loses everything from its first
// "." and is cut to six bytes (never inside a double-byte character).
Text deriveOutputBaseName(std::string_view name);

// The template name: the file-name part gets ".sr" appended when it has no
// ".", else everything from its first "." is replaced by ".SR".
Text deriveTemplateFileName(std::string_view name);

// A file the settings name: what it is, where the settings name it, and
// notes for the explanation when it is missing.
struct RequiredFile {
  std::string what;  // "the text data file"
  FilePlace place;
  std::vector<Note> notes;
  bool emptyName = false;  // the settings line was empty
};

// Returns when name matches a file; otherwise writes it followed by
// "が見つからない" and ends the program. A failure of the name, and the
// explanation of the message, say what the name is and where it was read.
void requireFile(const Text& name, const RequiredFile& required);

// The driver: locate, read the settings, check, convert.
void runDriver();

// What the command line asks for. The program takes no arguments; the usage
// (--help, -h, /?) and the version (--version, -V) are written to standard
// output, and the exit status is returned. A long option it does not have
// (--hlep) gets the usage on standard error and exit status 2. Other
// arguments (DOS batch files may pass some) are ignored, with one line on
// standard error; nothing is returned then, and the conversion runs.
std::optional<int> answerArguments(std::span<const std::string_view> arguments);

}  // namespace tormex
