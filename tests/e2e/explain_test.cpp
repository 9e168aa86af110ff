// What the program says to people beside the DOS program's console, through
// runs of the built program: --help and --version, the line about ignored
// arguments, the explanation of every stop on standard error and the
// warnings about input files. Standard output and every file are compared
// too: they must stay as the DOS program left them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Four columns: 1 the default text, 2 numeric (field 1), 3 text (field 2),
// 4 text (default); fields of eight bytes.
std::string settingsFile(const std::string& data = "DATA.TXT", const std::string& base = "OUT",
                         const std::string& templateName = "MODEL",
                         const std::string& fields = "0,1,2,0") {
  return crLfLines({"data", data, "base", base, "template", templateName, "width", "8",
                    "fields, then defaults", fields, "P,,,-"});
}

const std::vector<std::string>& kModelLines = fourColumnTemplateLines();

const std::string kModel = crLfLines(kModelLines);
const std::string kData = crLfLines({"   12.5 ABCDEFGH", "       2BBBBBBBB"});
const std::string kRecords =
    "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n";

Tree goodInputs() {
  return {{"TORMEX.MEM", settingsFile()}, {"MODEL.sr", kModel}, {"DATA.TXT", kData}};
}

RunResult runWith(const TempDir& dir, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  return runInDirectory(dir, std::move(options));
}

// ---- --help, --version and other arguments -----------------------------

TEST(Arguments, HelpAndVersionTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string starts;  // what standard output starts with
  };
  // The version, then the copyright and the licence as GNU tools give them.
  const std::string version = "tormex " TORMEX_VERSION
                              "\n"
                              "Copyright (c) 2026 the tormex authors\n"
                              "License MIT: <https://opensource.org/licenses/MIT>.\n";
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: tormex\n"},
      {{"-h"}, "Usage: tormex\n"},
      {{"/?"}, "Usage: tormex\n"},
      {{"--version"}, version},
      {{"-V"}, version},
      {{"extra", "--help"}, "Usage: tormex\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    TempDir dir;
    for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
    const RunResult result = runWith(dir, c.arguments);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.starts_with(c.starts)) << result.output;
    EXPECT_EQ(result.errors, "");
    // No output file made, no input changed.
    EXPECT_EQ(readTree(dir.path()), goodInputs());
  }
}

TEST(Arguments, HelpSaysWhatTheProgramNeeds) {
  TempDir dir;
  const std::string usage = runWith(dir, {"--help"}).output;
  for (const char* needed :
       {"takes no arguments", "TORMEX.MEM", "VELKA", "\";\"", "PATH", "255", "man tormex"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  EXPECT_EQ(readTree(dir.path()), Tree{});
}

TEST(Arguments, OtherArgumentsAreIgnoredWithOneLine) {
  TempDir plain;
  for (const auto& [name, bytes] : goodInputs()) plain.write(name, bytes);
  const RunResult without = runWith(plain, {});
  ASSERT_EQ(without.exitStatus, 0);
  EXPECT_EQ(without.errors, "");

  TempDir dir;
  for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
  const RunResult with = runWith(dir, {"/B", "KEKKA.TXT"});
  EXPECT_EQ(with.exitStatus, 0);
  EXPECT_EQ(with.output, without.output);
  EXPECT_EQ(with.output, kRecords);
  EXPECT_EQ(readTree(dir.path()), readTree(plain.path()));
  EXPECT_EQ(with.errors,
            "tormex: arguments ignored: tormex takes none and reads its settings from TORMEX.MEM "
            "(see tormex --help)\n");
}

// ---- Every stop explained -------------------------------------------------

// The report on a redirected console, its line masked: the failing call
// was made in the source file whose number is given.
std::string report(const std::string& message, const char* source) {
  return "\r\n" + message + " in module tormex   at address " + source + ":????\r\n";
}

// The numbers of the source files that make the program's failing calls.
const char* const kDriver = "0010";
const char* const kSettings = "0011";
const char* const kConverter = "0012";
const char* const kWriter = "0013";

// The run's directory in standard error, as a host path and in DOS form,
// shown as <dir>, so that an expectation can name the files.
std::string maskDirectory(std::string text, const fs::path& dir) {
  std::string dos = dir.string();
  for (char& c : dos) c = c == '/' ? '\\' : c;
  for (const std::string& form : {dir.string(), "C:" + dos, dos}) {
    for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
      text.replace(at, form.size(), "<dir>");
    }
  }
  return text;
}

const std::string kRecordA = "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n";
const std::string kRecordB = "\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n";

// "が見つからない", " ファイルが見つかりません" and the header-range message, in Shift-JIS.
const std::string kIsNotFound = "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2";
const std::string kCannotBeFound =
    "\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1";
const std::string kUnsupportedVersion =
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xc8\x82\xa2"
    "DATA Ver\x82\xc5\x82\xb7";
const std::string kHeaderOutOfRange =
    "\x82\xcc\x8c\xa9\x8f\x6f\x82\xb5\x92\x6c\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7";
const std::string kNameTooLong =
    "\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc"
    "\x82\xb7";

std::string modelWith(const std::string& from, const std::string& to) {
  std::string model = kModel;
  const auto at = model.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from + " in the model");
  return model.replace(at, from.size(), to);
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

struct StopCase {
  const char* name;
  Tree files;                                   // the inputs, over goodInputs()
  std::vector<std::string> removed;             // inputs taken away
  std::function<void(const TempDir&)> prepare;  // anything else the case needs
  std::vector<std::string> environment;         // over baseEnvironment()
  RunOptions options;
  int status;
  std::string console;            // standard output, the address masked
  std::string errors;             // standard error, the directory as <dir>
  std::vector<std::string> made;  // the files the run makes
};

RunOptions withFileSizeLimit(long bytes) {
  RunOptions options;
  options.fileSizeLimit = bytes;
  return options;
}

RunOptions withOpenFileLimit(long files) {
  RunOptions options;
  options.openFileLimit = files;
  return options;
}

const std::string kSettingsLine4 =
    "the first output file, named after the output base name on settings line 4";

std::vector<StopCase> stopCases() {
  const std::string manyLines = repeated("   12.5 ABCDEFGH\r\n", 40);
  return {
      // The disk and the file system (docs/faults.md).
      {"DiskFull",
       {{"DATA.TXT", manyLines}},
       {},
       {},
       {},
       withFileSizeLimit(700),
       255,
       repeated(kRecordA, 40) + report("Disk full", kConverter),
       "tormex: Disk full writing <dir>/OUT.sr\ntormex: the host said: File too large\n",
       {"OUT.sr"}},
      {"OutputReadOnly",
       {{"OUT.sr", "old"}},
       {},
       [](const TempDir& dir) { ::chmod((dir.path() / "OUT.sr").c_str(), 0444); },
       {},
       {},
       255,
       report("Path/File access error", kWriter),
       "tormex: Path/File access error opening for writing <dir>/OUT.sr: " + kSettingsLine4 +
           "\ntormex: the file is read-only (its owner-write bit is clear)\n",
       {}},
      {"OutputIsADirectory",
       {},
       {},
       [](const TempDir& dir) { fs::create_directory(dir.path() / "OUT.sr"); },
       {},
       {},
       255,
       report("Path/File access error", kWriter),
       "tormex: Path/File access error opening for writing <dir>/OUT.sr: " + kSettingsLine4 +
           "\ntormex: it is a directory, a device or a pipe, not a file\n",
       {}},
      {"NoFileHandleLeft",
       {},
       {},
       {},
       {},
       withOpenFileLimit(4),
       255,
       report("Too many files", kWriter),
       "tormex: Too many files opening for writing <dir>\\OUT.SR: " + kSettingsLine4 +
           "\ntormex: the host said: Too many open files\n",
       {}},
      {"OutputDirectoryMissing",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "NODIR\\OUT")}},
       {},
       {},
       {},
       {},
       255,
       report("Path not found", kWriter),
       "tormex: Path not found opening for writing <dir>\\NODIR\\OUT.SR: " + kSettingsLine4 +
           "\ntormex: a directory of the name does not exist, or two host directories share its "
           "DOS name\n",
       {}},
      {"OutputIsTheDataFile",
       {{"TORMEX.MEM", settingsFile("DATA.SR", "DATA")}, {"DATA.SR", kData}},
       {"DATA.TXT"},
       {},
       {},
       {},
       255,
       report("File already open", kWriter),
       "tormex: File already open opening for writing <dir>/DATA.SR: " + kSettingsLine4 +
           "\ntormex: the program has that file open already, as one of its inputs or outputs\n",
       {}},
      {"DataFileIsADirectory",
       {},
       {"DATA.TXT"},
       [](const TempDir& dir) { fs::create_directory(dir.path() / "DATA.TXT"); },
       {},
       {},
       1,
       "DATA.TXT" + kIsNotFound + "\r\n",
       "tormex: the text data file named on settings line 2, \"DATA.TXT\", names no file: "
       "<dir>/DATA.TXT is a directory, a device or a pipe, not a file\n",
       {}},
      // Bytes in the input files.
      {"CtrlZInTheTemplateHeader",
       {{"MODEL.sr", modelWith("    100.000     -3.750", "    100.000 \x1a   -3.750")}},
       {},
       {},
       {},
       {},
       255,
       report("Input past end of file", kConverter),
       "tormex: Input past end of file in <dir>/MODEL.sr, line 4: header value H8\ntormex: a "
       "Ctrl-Z byte ends the file's data before it; a template holds 30 header values after "
       "its first line\n",
       {}},
      {"DataLineLongerThanTheTextLimit",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n" + std::string(32768, 'x') + "\r\n"}},
       {},
       {},
       {},
       {},
       255,
       kRecordA + report("Out of string space", kConverter),
       "tormex: Out of string space in <dir>/DATA.TXT, line 2\ntormex: a text would be longer "
       "than 32,767 bytes\n",
       {"OUT.sr"}},
      {"TemplateNoteLineLongerThanTheTextLimit",
       {{"MODEL.sr", modelWith("NOTE ONE", std::string(32768, 'n'))}},
       {},
       {},
       {},
       {},
       255,
       report("Out of string space", kConverter),
       "tormex: Out of string space in <dir>/MODEL.sr, line 19: note line 1\ntormex: a text "
       "would be longer than 32,767 bytes\n",
       {}},
      // Settings, templates and data that do not fit.
      {"TemplateCutOff",
       {{"MODEL.sr", modelWith("@\r\n@\r\nNOTE ONE\r\n", "")}},
       {},
       {},
       {},
       {},
       255,
       report("Input past end of file", kConverter),
       "tormex: Input past end of file in <dir>/MODEL.sr, line 17: the picture of column 3\n"
       "tormex: the file ends before it; its header calls for columns: 4, pair values: 2, "
       "note lines: 1\n",
       {}},
      {"SettingsCutOff",
       {{"TORMEX.MEM", "data\r\nDATA.TXT\r\nbase\r\nOUT\r\ntemplate\r\nMODEL\r\nwidth\r\n"}},
       {},
       {},
       {},
       {},
       255,
       report("Input past end of file", kSettings),
       "tormex: Input past end of file in <dir>/TORMEX.MEM, line 8: settings line 8, the field "
       "width\ntormex: the file ends before it; a settings file has eleven lines, each ending in "
       "CR LF\n",
       {}},
      {"TemplateVersionBelow2",
       {{"MODEL.sr", modelWith("Ver 2.0", "Ver 1.9")}},
       {},
       {},
       {},
       {},
       1,
       kUnsupportedVersion + "\r\n",
       "tormex: the template <dir>/MODEL.sr is version \" 1.9\" (the last four bytes of its "
       "first line); tormex reads version 2.0 and later\n",
       {}},
      {"TemplateWithTooManyColumns",
       {{"MODEL.sr", modelWith("      4.000", "     51.000")}},
       {},
       {},
       {},
       {},
       1,
       "MODEL.sr" + kHeaderOutOfRange + "\r\n",
       "tormex: the template <dir>/MODEL.sr has H2 = 51 columns; tormex holds at most 50\n",
       {}},
      {"TextColumnWithANumericPicture",
       {{"MODEL.sr", modelWith("#####.##\r\n@\r\n", "#####.##\r\n###.##\r\n")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\"    12.50" + report("Type mismatch", kConverter),
       "tormex: Type mismatch in <dir>/DATA.TXT, line 1: output column 3, field 2, bytes 9 to "
       "16 of the line's 16, \"ABCDEFGH\"\ntormex: column 3 is a text column, and its picture "
       "\"###.##\" has a numeric field\n",
       {"OUT.sr"}},
      {"PictureWithoutAField",
       {{"MODEL.sr", modelWith("#####.##", "No.")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Illegal function call", kConverter),
       "tormex: Illegal function call in <dir>/DATA.TXT, line 1: output column 2, field 1, "
       "bytes 1 to 8 of the line's 16, \"   12.5 \"\ntormex: the picture \"No.\" of column 2 "
       "has no field to fill (or is empty, or has more than 24 digit positions)\n",
       {"OUT.sr"}},
      {"NegativeFieldNumber",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "MODEL", "0,-1,2,0")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Illegal function call", kConverter),
       "tormex: Illegal function call in <dir>/DATA.TXT, line 1: output column 2, field -1, "
       "bytes -15 to -8 of the line's 16\ntormex: field number -1 and width 8 give a position "
       "before the line's start: neither may be below 0\n",
       {"OUT.sr"}},
      {"FieldPositionBeyondTheLimit",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "MODEL", "0,5000,2,0")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Overflow", kConverter),
       "tormex: Overflow in <dir>/DATA.TXT, line 1: output column 2, field 5000, bytes 39993 "
       "to 40000 of the line's 16\ntormex: field 5000 times width 8 is 40000, beyond the 32767 "
       "a position can be\n",
       {"OUT.sr"}},
      {"SectionCounterEnd",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n" + repeated("\r\n", 32768) + "       2BBBBBBBB\r\n"}},
       {},
       {},
       {},
       {},
       255,
       kRecordA + report("Overflow", kConverter),
       "tormex: Overflow in <dir>/DATA.TXT, line 32769\ntormex: a blank line here would start "
       "section 32768: 32,767 blank lines is the most\n",
       {"OUT.sr"}},
      {"SectionNameTooLong",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "PROFILE2024")},
        {"DATA.TXT", "   12.5 ABCDEFGH\r\n" + repeated("\r\n", 100) + "       2BBBBBBBB\r\n"}},
       {},
       {},
       {},
       {},
       1,
       kRecordA + "PROFIL100.sr" + kNameTooLong + "\r\n",
       "tormex: section 100 of <dir>/DATA.TXT would go to \"PROFIL100.sr\", more than the eight "
       "bytes a DOS name has before its extension: shorten the output base name on settings "
       "line 4, or use fewer blank lines\n",
       {"PROFIL.sr"}},
      // Numbers that do not read: the reason names the rule.
      {"PercentSuffixOnAFraction",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n   1.5% BBBBBBBB\r\n"}},
       {},
       {},
       {},
       {},
       255,
       kRecordA + "\"P\" " + report("Type mismatch", kConverter),
       "tormex: Type mismatch in <dir>/DATA.TXT, line 2: output column 2, field 1, bytes 1 to 8 "
       "of the line's 16, \"   1.5% \"\ntormex: the \"%\" suffix asks for a whole number from "
       "-32768 to 32767\n",
       {"OUT.sr"}},
      {"JisCodeWithTooFewDigits",
       {{"DATA.TXT", "   &J12 ABCDEFGH\r\n"}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Syntax error", kConverter),
       "tormex: Syntax error in <dir>/DATA.TXT, line 1: output column 2, field 1, bytes 1 to 8 "
       "of the line's 16, \"   &J12 \"\ntormex: \"&J\" needs four hexadecimal digits (a JIS "
       "code)\n",
       {"OUT.sr"}},
      {"FieldNumberBeyondTheIntegerRange",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "MODEL", "0,1,40000,0")}},
       {},
       {},
       {},
       {},
       255,
       report("Overflow", kSettings),
       "tormex: Overflow in <dir>/TORMEX.MEM, line 10: settings line 10, the field numbers, "
       "item 3, \"40000\"\ntormex: the value is outside -32768 to 32767, an Integer's range\n",
       {}},
      {"TemplateValueWithAnUnmetSuffix",
       {{"MODEL.sr", modelWith("      4.000", "      4.5% ")}},
       {},
       {},
       {},
       {},
       255,
       report("Type mismatch", kConverter),
       "tormex: Type mismatch in <dir>/MODEL.sr, line 2: header value H2, \"4.5%\"\ntormex: the "
       "\"%\" suffix asks for a whole number from -32768 to 32767\n",
       {}},
      // Files and names that are not found or refused (docs/formats.md, section 7).
      {"NoSettingsFile",
       {},
       {"TORMEX.MEM"},
       {},
       {},
       {},
       1,
       "  TORMEX.MEM" + kCannotBeFound + "\r\n",
       "tormex: TORMEX.MEM is neither in the current directory nor in the directories of PATH, "
       "searched in order: \"\\usr\\bin\", \"\\bin\"; VELKA (unset) would name the directories "
       "to search instead\n",
       {}},
      {"SettingsFileInNoVelkaDirectory",
       {},
       {},
       {},
       {"VELKA=C:\\TORMEX;/usr"},
       {},
       1,
       "   VELKA TORMEX.MEM" + kCannotBeFound + "\r\n",
       "tormex: TORMEX.MEM is in none of the directories of VELKA, searched in order: "
       "\"C:\\TORMEX\", \"/usr\" (the current directory and PATH are not searched when it is "
       "set)\n",
       {}},
      {"VelkaWithColons",
       {},
       {},
       {},
       {"VELKA=/usr/share:/usr/lib"},
       {},
       255,
       "\r\nBad file name in module ombrix   at address 0020:????\r\n",
       "tormex: Bad file name \"/usr/share:/usr/lib\\TORMEX.MEM\": item 1 of 1 of VELKA, "
       "\"/usr/share:/usr/lib\"\ntormex: a \":\" in \"share:\": DOS names cannot hold \" + , : ; "
       "< = > [ ] |; VELKA separates directories with \";\", not \":\"\n",
       {}},
      {"VelkaWithADotDirectory",
       {},
       {},
       {},
       {"VELKA=/root/.config/tormex"},
       {},
       255,
       "\r\nBad file name in module ombrix   at address 0020:????\r\n",
       "tormex: Bad file name \"/root/.config/tormex\\TORMEX.MEM\": item 1 of 1 of VELKA, "
       "\"/root/.config/tormex\"\ntormex: \".config\" starts with a dot: no DOS name does, so "
       "dot-files and dot-directories cannot be named; put TORMEX.MEM in a directory that no "
       "dot-directory holds\n",
       {}},
      {"DataFileMissing",
       {},
       {"DATA.TXT"},
       {},
       {},
       {},
       1,
       "DATA.TXT" + kIsNotFound + "\r\n",
       "tormex: the text data file named on settings line 2, \"DATA.TXT\", names no file: "
       "<dir>/DATA.TXT does not exist\n",
       {}},
      {"TemplateMissing",
       {},
       {"MODEL.sr"},
       {},
       {},
       {},
       1,
       "MODEL.sr" + kIsNotFound + "\r\n",
       "tormex: the template named on settings line 6, \"MODEL.sr\", names no file: "
       "<dir>/MODEL.sr does not exist\ntormex: settings line 6 gives \"MODEL\": a template "
       "name gets \".sr\", or its extension becomes \".SR\"\n",
       {}},
      {"DataFileOnAnotherDrive",
       {{"TORMEX.MEM", settingsFile("D:\\DATA.TXT")}},
       {},
       {},
       {},
       {},
       255,
       report("Device unavailable", kDriver),
       "tormex: Device unavailable \"D:\\DATA.TXT\": the text data file named on settings line "
       "2\ntormex: the only drive is C:\n",
       {}},
      {"DataFileNameTooLong",
       {{"TORMEX.MEM", settingsFile(repeated("ABCDEFGH\\", 15) + "D.TXT")}},
       {},
       {},
       {},
       {},
       255,
       report("Bad file name", kDriver),
       "tormex: Bad file name \"" + repeated("ABCDEFGH\\", 15) +
           "D.TXT\": the text data file named on settings line 2\ntormex: its full form "
           "<dir>\\" +
           repeated("ABCDEFGH\\", 15) +
           "D.TXT has 143 bytes (the working directory counted as one), more than the 129 DOS "
           "allows\n",
       {}},
      {"EmptyDataFileName",
       {{"TORMEX.MEM", settingsFile("")}},
       {},
       {},
       {},
       {},
       255,
       report("Bad file name or number", kConverter),
       "tormex: Bad file name or number: the text data file named on settings line 2\ntormex: "
       "the name is empty\n",
       {}},
  };
}

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class Stop : public testing::TestWithParam<StopCase> {};

// Each stop: the console and the exit status as the DOS program left them,
// the inputs unchanged, exactly the expected files made, and standard error
// saying what failed and where.
// What a run must leave: its status, console and standard error, the files
// made, and every other file as it was before.
void expectRun(const RunResult& result, const TempDir& dir, int status, const std::string& console,
               const std::string& errors, const std::vector<std::string>& made,
               const Tree& before) {
  EXPECT_EQ(result.exitStatus, status);
  EXPECT_EQ(maskReportLine(result.output), console);
  EXPECT_EQ(maskDirectory(result.errors, dir.path()), errors);
  Tree after = readTree(dir.path());
  for (const auto& name : made) {
    EXPECT_TRUE(after.contains(name)) << "no " << name;
    after.erase(name);
  }
  EXPECT_EQ(after, before);
}

TEST_P(Stop, IsExplainedOnStandardError) {
  const StopCase& c = GetParam();
  TempDir dir;
  Tree inputs = goodInputs();
  for (const auto& name : c.removed) inputs.erase(name);
  for (const auto& [name, bytes] : c.files) inputs[name] = bytes;
  for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
  if (c.prepare) c.prepare(dir);
  const Tree before = readTree(dir.path());

  RunOptions options = c.options;
  options.workingDirectory = dir.path();
  options.environment = baseEnvironment();
  for (const auto& entry : c.environment) options.environment.push_back(entry);
  const RunResult result = runProgram(options);

  expectRun(result, dir, c.status, c.console, c.errors, c.made, before);
}

INSTANTIATE_TEST_SUITE_P(Explanations, Stop, testing::ValuesIn(stopCases()),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

// A write that fails in the middle of a record line: the output file is the
// place, and the column and the data line are what was being written.
TEST(Explanations, DiskFullInARecordNamesTheFileColumnAndLine) {
  const std::string data = repeated("   12.5 ABCDEFGH\r\n", 5000);
  TempDir full;
  for (const auto& [name, bytes] : goodInputs()) full.write(name, bytes);
  full.write("DATA.TXT", data);
  const RunResult whole = runWith(full, {});
  ASSERT_EQ(whole.exitStatus, 0);

  TempDir dir;
  for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
  dir.write("DATA.TXT", data);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = baseEnvironment();
  options.fileSizeLimit = 70000;  // in the second 64 KiB block, written in a record
  const RunResult result = runProgram(options);
  EXPECT_EQ(result.exitStatus, 255);
  const std::string expectedReport = report("Disk full", kConverter);
  const std::string console = maskReportLine(result.output);
  ASSERT_TRUE(console.ends_with(expectedReport)) << console;
  EXPECT_TRUE(whole.output.starts_with(console.substr(0, console.size() - expectedReport.size())));
  EXPECT_EQ(readFile(dir.path() / "OUT.sr"), readFile(full.path() / "OUT.sr").substr(0, 70000));

  // The second block goes out when the column that fills it is written.
  const std::string errors = maskDirectory(result.errors, dir.path());
  const std::string first =
      "tormex: Disk full writing <dir>/OUT.sr: the record from <dir>/DATA.TXT, line ";
  ASSERT_TRUE(errors.starts_with(first)) << errors;
  EXPECT_TRUE(errors.ends_with("\ntormex: the host said: File too large\n")) << errors;
  // The line is the one whose record stopped: the records shown before it.
  const std::string records = console.substr(0, console.size() - expectedReport.size());
  std::size_t shown = 0;
  for (auto at = records.find("\r\n"); at != std::string::npos; at = records.find("\r\n", at + 2)) {
    ++shown;
  }
  std::size_t digits = 0;
  EXPECT_EQ(std::stoul(errors.substr(first.size()), &digits), shown + 1) << errors;
  EXPECT_TRUE(errors.substr(first.size() + digits).starts_with(", output column ")) << errors;
}

// ---- Warnings about input files --------------------------------------------

std::string warning(const std::string& file, const std::string& what) {
  const std::map<std::string, std::string> texts = {
      {"LF",
       " has LF line ends without CR, so it reads as one long line: end every line with CR "
       "LF, for example with sed 's/\\r*$/\\r/' (see formats.md, section 8)"},
      {"CRCRLF",
       " has CR CR LF line ends, which read as an empty line after every line: end "
       "every line with one CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, "
       "section 8)"},
      {"BOM",
       " starts with a UTF-8 byte order mark, which is read as part of its first line: "
       "drop it, for example with sed '1s/^\\xEF\\xBB\\xBF//' (see formats.md, section 8)"},
      {"UTF8",
       " reads as UTF-8, not Shift-JIS, so its Japanese takes three bytes a character "
       "and fields shift: convert it with iconv -f UTF-8 -t CP932 (see formats.md, "
       "section 8)"},
  };
  return "tormex: warning: <dir>/" + file + texts.at(what) + "\n";
}

struct WarningCase {
  const char* name;
  Tree files;  // over goodInputs()
  int status;
  std::string console;
  std::string errors;
  std::vector<std::string> made;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

std::vector<WarningCase> warningCases() {
  const std::string kLfModel = [] {
    std::string model;
    for (const auto& line : kModelLines) model += line + "\n";
    return model;
  }();
  // The mark spoils the first record's number, which is told at the end.
  const std::string kMarkReadAsNumber =
      "tormex: <dir>/DATA.TXT:1:1: warning: a numeric field held text that is not a number and "
      "was read as 0 or in part: \"\\xEF\\xBB\xEF\xBD\xBF   12\"\n";
  return {
      {"LfData",
       {{"DATA.TXT", "   12.5 ABCDEFGH\n       2BBBBBBBB\n"}},
       0,
       kRecordA,
       warning("DATA.TXT", "LF"),
       {"OUT.sr"}},
      {"CrCrLfData",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\r\n       2BBBBBBBB\r\r\n"}},
       0,
       kRecordA + kRecordB,
       warning("DATA.TXT", "CRCRLF"),
       {"OUT.sr", "OUT1.sr"}},
      {"ByteOrderMarkData",
       {{"DATA.TXT", "\xEF\xBB\xBF   12.5 ABCDEFGH\r\n"}},
       0,
       "\"P\"     0.00\".5 ABCDE\" \"-\" \r\n",
       warning("DATA.TXT", "BOM") + kMarkReadAsNumber,
       {"OUT.sr"}},
      {"Utf8Data",
       {{"DATA.TXT", "   12.5 \xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x95\xE3\x81\x8F\r\n"}},
       0,
       "\"P\"    12.50\"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\" \"-\" \r\n",
       warning("DATA.TXT", "UTF8"),
       {"OUT.sr"}},
      // One warning a kind, in this order, however often the file shows it.
      {"EveryKindInOneFile",
       {{"DATA.TXT", "\xEF\xBB\xBF   12.5 \xE6\x9D\xB1\xE4\xBA\xAC\n\n\n"}},
       0,
       "\"P\"     0.00\".5 \xE6\x9D\xB1\xE4\xBA\" \"-\" \r\n",
       warning("DATA.TXT", "LF") + warning("DATA.TXT", "BOM") + warning("DATA.TXT", "UTF8") +
           kMarkReadAsNumber,
       {"OUT.sr"}},
      // The settings file and the template are looked at too; the run then
      // stops as it always did, and says why.
      {"LfSettings",
       {{"TORMEX.MEM",
         [] {
           std::string settings = settingsFile();
           std::erase(settings, '\r');
           return settings;
         }()}},
       255,
       report("Input past end of file", kSettings),
       warning("TORMEX.MEM", "LF") +
           "tormex: Input past end of file in <dir>/TORMEX.MEM, line 1: settings line 2, the "
           "text data file name\ntormex: the file ends before it; a settings file has eleven "
           "lines, each ending in CR LF\n",
       {}},
      {"LfTemplate",
       {{"MODEL.sr", kLfModel}},
       1,
       "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xc8\x82\xa2"
       "DATA Ver\x82\xc5\x82\xb7\r\n",
       warning("MODEL.sr", "LF") +
           "tormex: the template <dir>/MODEL.sr is version \"ONE\\n\" (the last four bytes of "
           "its first line); tormex reads version 2.0 and later\n",
       {}},
      // Shift-JIS with CR LF, as it should be: no warning.
      {"ShiftJisData",
       {{"DATA.TXT", "   12.5 \x93\x8c\x8b\x9e\r\n"}},
       0,
       "\"P\"    12.50\"\x93\x8c\x8b\x9e\" \"-\" \r\n",
       "",
       {"OUT.sr"}},
  };
}

// ---- Warnings about data read as it was not meant --------------------------

// A record of the four columns with column 2 (numeric) taking field 2 and
// column 3 (text) field 1; number is what follows column 1's quote (its
// space, then column 2).
std::string record(const std::string& number, const std::string& text = "ABCDEFGH",
                   const std::string& first = "P") {
  return "\"" + first + "\"" + number + "\"" + text + "\" \"-\" \r\n";
}

// Settings of that layout with the given width line, and lines 9 to 11 and
// beyond as given.
std::string settingsWith(const std::string& width, std::vector<std::string> rest = {}) {
  std::vector<std::string> lines = {"data",     "DATA.TXT", "base",  "OUT",
                                    "template", "MODEL",    "width", width};
  if (rest.empty()) rest = {"fields, then defaults", "0,2,1,0", "P,,,-"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return crLfLines(lines);
}

std::vector<WarningCase> dataWarningCases() {
  const std::string kFieldTwo = settingsFile("DATA.TXT", "OUT", "MODEL", "0,2,1,0");
  return {
      // Text in numeric fields: one warning with the count, the first field
      // without its blanks and the column where its text starts. Blank
      // fields, default texts, blanks inside a number, full-width digits and
      // a type suffix are no text of that kind.
      {"NumericFieldsThatAreNotNumbers",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5", "ABCDEFGH        ", "ABCDEFGH  7.00kg",
                                "ABCDEFGH     ABC", "ABCDEFGH", "ABCDEFGH  1.2.3e",
                                "ABCDEFGH     1,5", "ABCDEFGH    \x82\x50\x82\x51",
                                "ABCDEFGH     12%", "ABCDEFGH\t  1 2.5", "ABCDEFGH - 1 . 5"})}},
       0,
       record("    12.50") + record("     0.00") + record("     7.00") + record("     0.00") +
           record("     0.00") + record("     1.20") + record("     1.00") + record("    12.00") +
           record("    12.00") + record("    12.50") + record("    -1.50"),
       "tormex: <dir>/DATA.TXT:3:11: warning: 4 numeric fields held text that is not a number "
       "and were read as 0 or in part; the first is \"7.00kg\"\n",
       {"OUT.sr"}},
      {"OneNumericFieldThatIsNotANumber",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5",
                                "ABCDEFGH  \x95\x9d"
                                "10"})}},
       0,
       record("    12.50") + record("     0.00"),
       "tormex: <dir>/DATA.TXT:2:11: warning: a numeric field held text that is not a number and "
       "was read as 0 or in part: \"\xE5\xB9\x85"
       "10\"\n",
       {"OUT.sr"}},
      // Counted across sections, with the count's thousands grouped.
      {"ThousandsOfFields",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", "ABCDEFGH    12.5\r\n\r\n" + repeated("ABCDEFGH  7.00kg\r\n", 1204)}},
       0,
       record("    12.50") + repeated(record("     7.00"), 1204),
       "tormex: <dir>/DATA.TXT:3:11: warning: 1,204 numeric fields held text that is not a "
       "number and were read as 0 or in part; the first is \"7.00kg\"\n",
       {"OUT.sr", "OUT1.sr"}},
      // A value too wide for its picture is written with "%" in front, and
      // the rest of its line moves.
      {"ValuesInTheOverflowForm",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH   99999", "ABCDEFGH123456.7", "ABCDEFGH -1.5E20"})}},
       0,
       record(" 99999.00") + record(" %123456.70") + record(" %-1500.00D+17"),
       "tormex: <dir>/DATA.TXT:2:9: warning: 2 numeric values were too wide for their columns' "
       "pictures and were written with \"%\" in front, which shifts the rest of their lines; "
       "the first is \"123456.7\"\n",
       {"OUT.sr"}},
      // A field width that is not a number: every field empty, or the number
      // that starts it.
      {"FieldWidthThatIsNotANumber",
       {{"TORMEX.MEM", settingsWith("\x95\x9d"
                                    "10")},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       record("     0.00", ""),
       "tormex: <dir>/TORMEX.MEM:8: warning: the field width \"\xE5\xB9\x85"
       "10\" is not a number "
       "and was read as 0, so every field is empty\n",
       {"OUT.sr"}},
      {"FieldWidthWithAUnit",
       {{"TORMEX.MEM", settingsWith("8cm")}, {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       record("    12.50"),
       "tormex: <dir>/TORMEX.MEM:8: warning: the field width \"8cm\" is not a number and was read "
       "as 8\n",
       {"OUT.sr"}},
      // A label put in before line 11: line 11 is the label, and the default
      // texts are never read. Blank lines after the eleventh are no warning.
      {"SettingsLinesAfterTheEleventh",
       {{"TORMEX.MEM", settingsWith("8", {"fields", "0,2,1,0", "defaults", "P,,,-", "   ", "",
                                          "\x81\x40", "more"})},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       "\"defaults\"    12.50\"ABCDEFGH\" \"\" \r\n",
       "tormex: <dir>/TORMEX.MEM:12: warning: 2 lines after the eleven that tormex reads are not "
       "blank and are never used; the first is \"P,,,-\"\n",
       {"OUT.sr"}},
      {"OneSettingsLineAfterTheEleventh",
       {{"TORMEX.MEM", settingsWith("8", {"fields", "0,2,1,0", "P,,,-", "", "  x  "})},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       record("    12.50"),
       "tormex: <dir>/TORMEX.MEM:13: warning: a line after the eleven that tormex reads is not "
       "blank and is never used: \"  x  \"\n",
       {"OUT.sr"}},
      // Every kind in one run, in this order: the settings', then the data's.
      {"EveryDataKindInOneRun",
       {{"TORMEX.MEM", settingsWith("8.0 ", {"fields", "0,2,1,0", "P,,,-", "more"})},
        {"DATA.TXT", crLfLines({"ABCDEFGH123456.7", "ABCDEFGH    12.5", "ABCDEFGH     ABC"})}},
       0,
       record(" %123456.70") + record("    12.50") + record("     0.00"),
       "tormex: <dir>/TORMEX.MEM:12: warning: a line after the eleven that tormex reads is not "
       "blank and is never used: \"more\"\n"
       "tormex: <dir>/DATA.TXT:3:14: warning: a numeric field held text that is not a number and "
       "was read as 0 or in part: \"ABC\"\n"
       "tormex: <dir>/DATA.TXT:1:9: warning: a numeric value was too wide for its column's "
       "picture and was written with \"%\" in front, which shifts the rest of its line: "
       "\"123456.7\"\n",
       {"OUT.sr"}},
      // A run that stops: the warnings about what came before the stop, then
      // its explanation.
      {"WarningsBeforeAStop",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH  7.00kg", "ABCDEFGH    1.5%"})}},
       255,
       record("     7.00") + "\"P\" " + report("Type mismatch", kConverter),
       "tormex: <dir>/DATA.TXT:1:11: warning: a numeric field held text that is not a number and "
       "was read as 0 or in part: \"7.00kg\"\n"
       "tormex: Type mismatch in <dir>/DATA.TXT, line 2: output column 2, field 2, bytes 9 to 16 "
       "of the line's 16, \"    1.5%\"\ntormex: the \"%\" suffix asks for a whole number from "
       "-32768 to 32767\n",
       {"OUT.sr"}},
      // Clean data and the usual settings: nothing.
      {"CleanDataAndBlankFields",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT",
         crLfLines({"ABCDEFGH    12.5", "ABCDEFGH        ", "ABCDEFGH", "ABCDEFGH    -0.5"})}},
       0,
       record("    12.50") + record("     0.00") + record("     0.00") + record("    -0.50"),
       "",
       {"OUT.sr"}},
  };
}

class Warning : public testing::TestWithParam<WarningCase> {};

// Each warning names the file and says what to do, before the conversion;
// what is converted stays as it was.
TEST_P(Warning, NamesTheFileAndChangesNothing) {
  const WarningCase& c = GetParam();
  TempDir dir;
  Tree inputs = goodInputs();
  for (const auto& [name, bytes] : c.files) inputs[name] = bytes;
  for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
  const RunResult result = runWith(dir, {});
  expectRun(result, dir, c.status, c.console, c.errors, c.made, inputs);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Warning, testing::ValuesIn(warningCases()),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Data, Warning, testing::ValuesIn(dataWarningCases()),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tormex::test
