// The program's whole control flow, and the name derivations it makes.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "textio/numbers.h"
#include "textio/text.h"

namespace tormex {

// The settings values, owned by the driver for the whole run. Entries 1 to
// 48 of the tables come from the settings file; 0, 49 and 50 stay 0 / empty.
struct Settings {
  Text settingsDirectory;
  Text dataFileName;
  Text outputBaseName;
  Text templateFileName;
  Single fieldWidth = 0;
  std::array<Integer, 51> fieldNumbers{};
  std::array<Text, 51> defaultTexts{};
};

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

// Returns when name matches a file; otherwise writes it followed by
// "が見つからない" and ends the program.
// A failure of the name, and the explanation of the message, say what the
// name is (what); the explanation ends with the hint, when there is one.
void requireFile(const Text& name, std::string_view what, std::string_view hint = {});

// The driver: locate, read the settings, check, convert.
void runDriver();

// What the command line asks for. The program takes no arguments; the usage
// (--help, -h, /?) and the version (--version, -V) are written to standard
// output, and the exit status is returned. Other arguments are ignored, as
// they always were, with one line on standard error; nothing is returned
// then, and the conversion runs.
std::optional<int> answerArguments(std::span<const std::string_view> arguments);

}  // namespace tormex
