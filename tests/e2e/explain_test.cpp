// What the program says to people beside the DOS program's console, through
// runs of the built program: --help and --version, the line about ignored
// arguments, the explanation of every stop on standard error and the
// warnings about input files. Standard output and every file are compared
// too: they must stay as the DOS program left them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// Initialised before kModel, which reads it: constants at namespace scope in one source file are
// set up from top to bottom, so these declarations must keep their order.
const std::vector<std::string>& kModelLines = fourColumnTemplateLines();

// The template as the program reads it, every line ended with CR LF. Cases change a copy of it
// through modelWith, and the LfTemplate case joins the same lines with LF alone.
const std::string kModel = crLfLines(kModelLines);
// Two lines of 16 bytes, so at width 8 field 1 is bytes 1 to 8 ("   12.5 ") and field 2 is bytes 9
// to 16 ("ABCDEFGH"). Any change of length here moves the fields and with them the expected
// records and byte ranges.
const std::string kData = crLfLines({"   12.5 ABCDEFGH", "       2BBBBBBBB"});
// What the console shows for kData. Column 2 is a blank and then the value in the eight places of
// its picture #####.##, so 12.5 comes out as "    12.50" and the quote of column 3 follows at
// once. The bytes are the same as kRecordA followed by kRecordB.
const std::string kRecords =
    "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n";

// A set of inputs that converts with status 0 and no word on standard error, so a case changes
// just the file it is about. The settings say MODEL and the file is MODEL.sr, since a template
// name without an extension gets ".sr". The map is returned by value: a test may erase or
// overwrite entries without touching other cases.
Tree goodInputs() {
  return {{"TORMEX.MEM", settingsFile()}, {"MODEL.sr", kModel}, {"DATA.TXT", kData}};
}

// One run in a directory that the caller owns and has already filled, so the caller can still
// compare the tree after the run. Tests that need a limit or environment entries of their own
// build RunOptions themselves.
RunResult runWith(const TempDir& dir, std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  return runInDirectory(dir, std::move(options));
}

// ---- --help, --version and other arguments -----------------------------

TEST(Arguments, HelpAndVersionTouchNoFile) {
  // Both help and version requests are run beside inputs that would convert, so a request that was
  // overlooked would show up as a record on the console and an output file in the tree.
  struct Case {
    std::vector<std::string> arguments;
    std::string starts;  // what standard output starts with
  };
  // The version, then the copyright and the licence as GNU tools give them.
  const std::string version = "tormex " TORMEX_VERSION
                              "\n"
                              "Copyright (c) 2026 the tormex authors\n"
                              "License MIT: <https://opensource.org/licenses/MIT>.\n";
  // The expected text is compared as a prefix: the whole version and licence text must come first,
  // while for the help the first line is enough. The last row puts another argument in front, so
  // --help must win wherever it stands and not just as the first argument.
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: tormex\n"},
      {{"-h"}, "Usage: tormex\n"},
      {{"/?"}, "Usage: tormex\n"},
      {{"--version"}, version},
      {{"-V"}, version},
      {{"extra", "--help"}, "Usage: tormex\n"},
  };
  // Each row gets its own directory, so a file made by one request cannot be taken for a result of
  // the next. The trace shows the last argument, which is the one that asks for the text in each
  // row.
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

// A long option the program does not have: the usage on standard error,
// exit status 2, no conversion and no file written.
TEST(Arguments, UnknownLongOptionGivesTheUsageAndStatus2) {
  // The expected usage is taken from a --help run instead of a copy in the test, so rewording the
  // help needs no change here. That run has an empty directory, because --help does not need a
  // settings file.
  const std::string usage = [] {
    TempDir dir;
    return runWith(dir, {"--help"}).output;
  }();
  // "--Help" is refused, so option names keep their case, and "/B" in front of "--versoin" does
  // not hide the wrong option. The expected message is built from arguments.back(), so in a new
  // row the unknown option has to be the last argument.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--hlep"}, {"--Help"}, {"/B", "--versoin"}}) {
    SCOPED_TRACE(arguments.back());
    TempDir dir;
    for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
    const RunResult result = runWith(dir, arguments);
    EXPECT_EQ(result.exitStatus, 2);
    // Here the usage belongs to standard error, unlike after --help, so standard output has to
    // stay empty for whoever redirects it to a file.
    EXPECT_EQ(result.output, "");
    // Compared whole: one error line, then the usage byte for byte as --help prints it, and
    // nothing after that.
    EXPECT_EQ(result.errors,
              "tormex: error: unknown option \"" + arguments.back() + "\"\n" + usage);
    EXPECT_EQ(readTree(dir.path()), goodInputs());
  }
}

TEST(Arguments, HelpSaysWhatTheProgramNeeds) {
  TempDir dir;
  // The directory holds no input at all, which shows that the help can be read before any settings
  // file exists.
  const std::string usage = runWith(dir, {"--help"}).output;
  // Each word is looked for on its own, so the help may be reordered or reworded as long as these
  // stay: the settings file, the search variables and their separator, the exit status of a stop
  // and the manual page.
  for (const char* needed :
       {"takes no arguments", "TORMEX.MEM", "VELKA", "\";\"", "PATH", "255", "man tormex"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  // An empty tree before the run and an empty tree after it: the help leaves nothing behind.
  EXPECT_EQ(readTree(dir.path()), Tree{});
}

TEST(Arguments, OtherArgumentsAreIgnoredWithOneLine) {
  // The run without arguments is the measure for the second one. It is asserted first, since
  // comparing two runs that both stopped would prove nothing about ignored arguments.
  TempDir plain;
  for (const auto& [name, bytes] : goodInputs()) plain.write(name, bytes);
  const RunResult without = runWith(plain, {});
  ASSERT_EQ(without.exitStatus, 0);
  EXPECT_EQ(without.errors, "");

  TempDir dir;
  for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
  // Neither argument starts with "--", so both fall under the ignored ones and not under the
  // unknown options above. "KEKKA.TXT" looks like a file name but must not replace the data file
  // or the output name.
  const RunResult with = runWith(dir, {"/B", "KEKKA.TXT"});
  EXPECT_EQ(with.exitStatus, 0);
  EXPECT_EQ(with.output, without.output);
  // Comparing with the known records as well guards against both runs changing in the same way.
  EXPECT_EQ(with.output, kRecords);
  // The trees hold the output file too, so its bytes must be equal in both runs and not just the
  // console.
  EXPECT_EQ(readTree(dir.path()), readTree(plain.path()));
  EXPECT_EQ(with.errors,
            "tormex: note: arguments ignored: tormex takes none and reads its settings from "
            "TORMEX.MEM (see tormex --help)\n");
}

// ---- Every stop explained -------------------------------------------------

// The report on a redirected console, its line masked: the failing call
// was made in the source file whose number is given.
std::string report(const std::string& message, const char* source) {
  return "\r\n" + message + " in module tormex   at address " + source + ":????\r\n";
}

// The numbers of the source files that make the program's failing calls.
const char* const kDriver = "0010";
// Carried by stops that come up while the settings file is being read, such as a file that ends
// before its eleventh line or a field number beyond an Integer's range.
const char* const kSettings = "0011";
// Carried by stops in reading the template and in converting records. A failed write belongs here
// as well: DiskFull expects this number and not kWriter's.
const char* const kConverter = "0012";
// Carried by stops in opening an output file: a read-only file, a directory in its place, no
// handle left, a path that does not exist, or an empty base name.
const char* const kWriter = "0013";

// The run's directory in standard error, as a host path and in DOS form,
// shown as <dir>, so that an expectation can name the files.
std::string maskDirectory(std::string text, const fs::path& dir) {
  // The same directory can be shown with slashes or with backslashes, so the DOS form is made from
  // the host path by swapping each separator.
  std::string dos = dir.string();
  for (char& c : dos) c = c == '/' ? '\\' : c;
  // The form with "C:" has to be replaced before the one without it. For a run in /tmp/x the text
  // may hold C:\tmp\x\D.TXT; if \tmp\x were replaced first, "C:<dir>\D.TXT" would be left and the
  // expected "<dir>\D.TXT" would not match.
  for (const std::string& form : {dir.string(), "C:" + dos, dos}) {
    // The search goes on from the place of the last replacement. "<dir>" does not contain any of
    // the three forms, so each round uses up one occurrence and the loop ends.
    for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
      text.replace(at, form.size(), "<dir>");
    }
  }
  return text;
}

// The record of the first line of kData, on its own for runs that stop after one record. For a
// stop inside the next record, a case appends the columns shown until then and the report.
const std::string kRecordA = "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n";
// The record of the second line of kData. Cases in which both lines are converted add it after
// kRecordA.
const std::string kRecordB = "\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n";

// "が見つからない", " ファイルが見つかりません" and the header-range message, in Shift-JIS.
const std::string kIsNotFound = "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2";
// For the settings file alone; a data file or template that is not found gets kIsNotFound. The
// text starts with its own blank, so a case puts it straight after "TORMEX.MEM" and adds just the
// CR LF.
const std::string kCannotBeFound =
    "\x20\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9"
    "\x82\xf1";
// The literal is split before "DATA" because a hexadecimal escape takes in every hexadecimal digit
// that follows it: without the split, D and A would become part of the escape before them. The
// splits inside other expected texts, such as the one before "ABCDEFGH", are there for the same
// reason.
const std::string kUnsupportedVersion =
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xc8\x82\xa2"
    "DATA Ver\x82\xc5\x82\xb7";
// Follows the name of the template on the console. It is expected for H2 = 51 and also for H2 =
// 50.4, where the count of columns is still below 51 but twice the count rounds to 101, above the
// 100 layout values.
const std::string kHeaderOutOfRange =
    "\x82\xcc\x8c\xa9\x8f\x6f\x82\xb5\x92\x6c\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7";
// Follows the name that would have been made, as in "PROFIL100.sr": that file is not created, and
// the run ends with status 1 instead of a report with an address.
const std::string kNameTooLong =
    "\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc"
    "\x82\xb7";

// Changes the first occurrence in a copy of the template. A replacement of the same length keeps
// every later column of the line in place: "      4.000" and "     51.000" are both 11 bytes, so
// the error for H2 can be expected at 2:17. Longer or shorter texts move what follows on that
// line, and a text with CR LF in it moves the line numbers too.
std::string modelWith(const std::string& from, const std::string& to) {
  std::string model = kModel;
  const auto at = model.find(from);
  // If the text is not in the template the case must not go on: it would run with the unchanged
  // template and report a stop that did not happen, instead of a wrong search text.
  if (at == std::string::npos) throw std::runtime_error("no " + from + " in the model");
  return model.replace(at, from.size(), to);
}

// Builds long inputs and the records expected from them with the same count, as in 40 data lines
// and 40 times kRecordA. A count of 0 gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// One row of the tables below, written as a braced list without member names, so the order of the
// members is part of every row: a member put in the middle would shift the values of all of them.
// Empty braces stand for "nothing special", down to empty run options.
struct StopCase {
  // Becomes part of the test's name, so it may hold just letters, digits and underscores and must
  // not occur twice in a table. The test body also compares it with "VelkaTwice" and
  // "NoFileHandleLeft", so renaming those two rows means changing the body.
  const char* name;
  Tree files;                                   // the inputs, over goodInputs()
  // Taken away before the row's own files are added, so a name in both lists would still be
  // written.
  std::vector<std::string> removed;             // inputs taken away
  // Runs after the inputs are written and before the tree is recorded. It can therefore change the
  // mode of an input file, and what it creates counts as present before the run. Left empty, it is
  // skipped.
  std::function<void(const TempDir&)> prepare;  // anything else the case needs
  std::vector<std::string> environment;         // over baseEnvironment()
  // Carries the limits of the run. The test sets the working directory and the environment itself,
  // so values for those two in a row would be overwritten; environment entries belong in the
  // member above.
  RunOptions options;
  // The rows hold two values: 255 for a stop with a report that names a module and an address, and
  // 1 for a stop with a plain message on the console.
  int status;
  // Compared whole, with everything shown before the stop. A row therefore also fixes how far the
  // conversion got: "\"P\" " in front of the report means that column 1 was out and column 2
  // failed.
  std::string console;              // standard output, the address masked
  // In the order in which they are printed: the error first, then its notes. Warnings stand where
  // the run prints them, which may be before or after the error.
  std::vector<std::string> errors;  // the lines of standard error (see expectErrors)
  // These files have to be new. expectRun drops the names from the tree after the run but not from
  // the one before, so an input that the run overwrites cannot be listed here. An empty list says
  // that the run stopped before it created an output.
  std::vector<std::string> made;    // the files the run makes
};

// Lets a row of the table give a limit as a single expression. The limit stands in for a full
// disk: the host refuses the write with "File too large", and the program reports "Disk full".
RunOptions withFileSizeLimit(long bytes) {
  RunOptions options;
  options.fileSizeLimit = bytes;
  return options;
}

// The number includes handles that are open for other reasons than the output. With 4, the run
// still gets through its inputs and fails at opening the first output file, which is the stop that
// NoFileHandleLeft expects.
RunOptions withOpenFileLimit(long files) {
  RunOptions options;
  options.openFileLimit = files;
  return options;
}

const std::string kSettingsLine4 =
    "the first output file, named after the output base name on settings line 4";

// Every row is a change to goodInputs() that makes the run stop, with the whole console and the
// whole standard error it must leave. Names are quoted on standard error with their backslashes
// doubled, so one backslash in a DOS name is four in an expected line here and one in a console
// text is two. Places count lines and bytes from 1, and a row that changes the settings or the
// template has to keep them in step.
std::vector<StopCase> stopCases() {
  // Forty equal lines, whose records all fit into one 64 KiB block. The block is not written until
  // the records are done, so DiskFull expects all 40 records on the console before the report,
  // although the file may hold no more than 700 bytes.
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
       {"OUT.sr: error: Disk full while writing it", "note: the host said: File too large",
        "note: the file holds the first 700 bytes tormex wrote to it: tormex writes in blocks of "
        "64 KiB, so nothing after those bytes reached the file"},
       {"OUT.sr"}},
      {"OutputReadOnly",
       {{"OUT.sr", "old"}},
       {},
       [](const TempDir& dir) { ::chmod((dir.path() / "OUT.sr").c_str(), 0444); },
       {},
       {},
       255,
       report("Path/File access error", kWriter),
       {"OUT.sr: error: Path/File access error while opening it for writing: the first output "
        "file, named after the output base name on settings line 4",
        "note: the file is read-only (its owner-write bit is clear)"},
       {}},
      {"OutputIsADirectory",
       {},
       {},
       [](const TempDir& dir) { fs::create_directory(dir.path() / "OUT.sr"); },
       {},
       {},
       255,
       report("Path/File access error", kWriter),
       {"OUT.sr: error: Path/File access error while opening it for writing: the first output "
        "file, named after the output base name on settings line 4",
        "note: it is a directory, a device or a pipe, not a file"},
       {}},
      {"NoFileHandleLeft",
       {},
       {},
       {},
       {},
       withOpenFileLimit(4),
       255,
       report("Too many files", kWriter),
       {"TORMEX.MEM:4:1: error: Too many files while opening it for writing: the first output "
        "file, named after the output base name on settings line 4, \"OUT.sr\"",
        "note: the host said: Too many open files"},
       {}},
      {"OutputDirectoryMissing",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "NODIR\\OUT")}},
       {},
       {},
       {},
       {},
       255,
       report("Path not found", kWriter),
       {"TORMEX.MEM:4:1: error: Path not found while opening it for writing: the first output "
        "file, named after the output base name on settings line 4, \"NODIR\\\\OUT.sr\"",
        "note: the directory <dir> has no directory \"NODIR\""},
       {}},
      {"OutputIsTheDataFile",
       {{"TORMEX.MEM", settingsFile("DATA.SR", "DATA")}, {"DATA.SR", kData}},
       {"DATA.TXT"},
       {},
       {},
       {},
       255,
       report("File already open", kWriter),
       {"DATA.SR: error: File already open while opening it for writing: the first output file, "
        "named after the output base name on settings line 4",
        "note: the program has that file open already, as one of its inputs or outputs"},
       {}},
      {"DataFileIsADirectory",
       {},
       {"DATA.TXT"},
       [](const TempDir& dir) { fs::create_directory(dir.path() / "DATA.TXT"); },
       {},
       {},
       1,
       "DATA.TXT" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:2:1: error: the text data file \"DATA.TXT\" names no file: DATA.TXT is a "
        "directory, a device or a pipe, not a file"},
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
       {"MODEL.sr:4:13: error: Input past end of file: header value H8",
        "note: a Ctrl-Z byte here ends the file's data",
        "note: a template holds 30 header values after its first line"},
       {}},
      {"DataLineLongerThanTheTextLimit",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n" + std::string(32768, 'x') + "\r\n"}},
       {},
       {},
       {},
       {},
       255,
       kRecordA + report("Out of string space", kConverter),
       {"DATA.TXT:2:1: error: Out of string space",
        "note: a text would be longer than 32,767 bytes"},
       {"OUT.sr"}},
      {"TemplateNoteLineLongerThanTheTextLimit",
       {{"MODEL.sr", modelWith("NOTE ONE", std::string(32768, 'n'))}},
       {},
       {},
       {},
       {},
       255,
       report("Out of string space", kConverter),
       {"MODEL.sr:19:1: error: Out of string space: note line 1",
        "note: a text would be longer than 32,767 bytes"},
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
       {"MODEL.sr: error: Input past end of file after line 16, at the end of the file: the "
        "picture of column 3",
        "note: its header calls for columns: 4, pair values: 2, note lines: 1"},
       {}},
      {"SettingsCutOff",
       {{"TORMEX.MEM", "data\r\nDATA.TXT\r\nbase\r\nOUT\r\ntemplate\r\nMODEL\r\nwidth\r\n"}},
       {},
       {},
       {},
       {},
       255,
       report("Input past end of file", kSettings),
       {"TORMEX.MEM: error: Input past end of file after line 7, at the end of the file: settings "
        "line 8 (the field width)",
        "note: a settings file has eleven lines, each ending in CR LF"},
       {}},
      {"TemplateVersionBelow2",
       {{"MODEL.sr", modelWith("Ver 2.0", "Ver 1.9")}},
       {},
       {},
       {},
       {},
       1,
       kUnsupportedVersion + "\r\n",
       {"MODEL.sr:1: error: the template is version \" 1.9\" (the last four bytes of its first "
        "line); tormex reads version 2.0 and later",
        "TORMEX.MEM:6:1: note: the template is named on this settings line"},
       {}},
      {"TemplateWithTooManyColumns",
       {{"MODEL.sr", modelWith("      4.000", "     51.000")}},
       {},
       {},
       {},
       {},
       1,
       "MODEL.sr" + kHeaderOutOfRange + "\r\n",
       {"MODEL.sr:2:17: error: the template has H2 = 51 columns; tormex holds at most 50"},
       {}},
      {"TextColumnWithANumericPicture",
       {{"MODEL.sr", modelWith("#####.##\r\n@\r\n", "#####.##\r\n###.##\r\n")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\"    12.50" + report("Type mismatch", kConverter),
       {"MODEL.sr:17:1: error: Type mismatch: the picture of column 3, \"###.##\"",
        "note: column 3 is a text column, and its picture has a numeric field",
        "MODEL.sr:13:24: note: the kind of column 3 is not 1 here, so the column is text",
        "DATA.TXT:1:1: note: met in the record of this line, output column 3"},
       {"OUT.sr"}},
      {"PictureWithoutAField",
       {{"MODEL.sr", modelWith("#####.##", "No.")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Illegal function call", kConverter),
       {"MODEL.sr:16:1: error: Illegal function call: the picture of column 2, \"No.\"",
        "note: the picture \"No.\" of column 2 has no field to fill",
        "MODEL.sr:13:16: note: the kind of column 2 is 1 (numeric) here",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"NegativeFieldNumber",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "MODEL", "0,-1,2,0")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Illegal function call", kConverter),
       {"TORMEX.MEM:10:3: error: Illegal function call: field number -1 of output column 2",
        "note: field number -1 and width 8 give a position before the line's start: neither may be "
        "below 0",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"FieldPositionBeyondTheLimit",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "MODEL", "0,5000,2,0")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Overflow", kConverter),
       {"TORMEX.MEM:10:3: error: Overflow: field number 5000 of output column 2",
        "note: field 5000 times width 8 is 40000, beyond the 32767 a position can be",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"SectionCounterEnd",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n" + repeated("\r\n", 32768) + "       2BBBBBBBB\r\n"}},
       {},
       {},
       {},
       {},
       255,
       kRecordA + report("Overflow", kConverter),
       {"DATA.TXT:32769:1: error: Overflow",
        "note: a blank line here would start section 32768: 32,767 blank lines is the most"},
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
       {"DATA.TXT:102: error: section 100, which starts on this line, would go to "
        "\"PROFIL100.sr\", more than the eight bytes a DOS name has before its extension",
        "TORMEX.MEM:4:1: note: shorten the output base name on this settings line, or use fewer "
        "blank lines"},
       {"PROFIL.sr"}},
      // The faults of the review, each placed on the line that holds it.
      {"WidthBelowZero",
       {{"TORMEX.MEM", crLfLines({"data", "DATA.TXT", "base", "OUT", "template", "MODEL", "width",
                                  "-8", "fields", "0,1,2,0", "P,,,-"})}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" \r\nIllegal function call in module tormex   at address 0012:????\r\n",
       {"TORMEX.MEM:8:1: error: Illegal function call: the field width",
        "note: field number 1 and width -8 give bytes 1 to -8 of the line: a width below 0 gives "
        "no position",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"EmptyPicture",
       {{"MODEL.sr", modelWith("#####.##", "")}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" \r\nIllegal function call in module tormex   at address 0012:????\r\n",
       {"MODEL.sr:16:1: error: Illegal function call: the picture of column 2, \"\"",
        "note: the picture of column 2 is empty",
        "MODEL.sr:13:16: note: the kind of column 2 is 1 (numeric) here",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"FirstColumnPictureWithoutAField",
       {{"MODEL.sr", modelWith("2.500\r\n   10   20\r\n       1       1       0       0\r\n   1   "
                               "8   9   8  17   8  25   8\r\n@",
                               "2.500\r\n   10   20\r\n       1       1       0       0\r\n   1   "
                               "8   9   8  17   8  25   8\r\nabc")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nIllegal function call in module tormex   at address 0012:????\r\n",
       {"MODEL.sr:15:1: error: Illegal function call: the picture of column 1, \"abc\"",
        "note: the picture \"abc\" of column 1 has no field to fill",
        "DATA.TXT:1:1: note: met in the record of this line, output column 1"},
       {"OUT.sr"}},
      {"PictureWithTwentyFiveDigits",
       {{"MODEL.sr", modelWith("#####.##", std::string(25, '#'))}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" \r\nIllegal function call in module tormex   at address 0012:????\r\n",
       {"MODEL.sr:16:1: error: Illegal function call: the picture of column 2, "
        "\"#########################\"",
        "note: the picture \"#########################\" of column 2 has a numeric field of more "
        "than 24 digit positions",
        "MODEL.sr:13:16: note: the kind of column 2 is 1 (numeric) here",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"DefaultTextThatIsNoNumber",
       {{"TORMEX.MEM", crLfLines({"data", "DATA.TXT", "base", "OUT", "template", "MODEL", "width",
                                  "8", "fields", "0,2,1,0", "P,1.5%,,-"})},
        {"DATA.TXT", "   12.5 \r\n"}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" \r\nType mismatch in module tormex   at address 0012:????\r\n",
       {"TORMEX.MEM:11:3: error: Type mismatch: default text 2 of settings line 11, taken by "
        "output column 2, \"1.5%\"",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767",
        "DATA.TXT:1:1: note: met in the record of this line, output column 2"},
       {"OUT.sr"}},
      {"CommaOnAValueLinePushesTheLinesDown",
       {{"TORMEX.MEM", crLfLines({"data", "DATA.TXT,OLD", "base", "OUT", "template", "MODEL",
                                  "width", "8", "fields", "0,1,2,0", "P,,,-"})}},
       {},
       {},
       {},
       {},
       1,
       "template.sr\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\r\n",
       {"TORMEX.MEM:5:1: error: the template \"template.sr\" names no file: template.sr does not "
        "exist",
        "TORMEX.MEM:2:1: note: the value of settings line 2 ends at a comma, so the rest of this "
        "line was read as settings line 3, and every later line one line down",
        "note: settings line 6 gives \"template\": a template name gets \".sr\", or its extension "
        "becomes \".SR\"",
        "TORMEX.MEM:7: warning: the field width \"width\" is not a number and was read as 0, so "
        "every field is empty",
        "TORMEX.MEM:11: warning: a line after the eleven that tormex reads is not blank and is "
        "never used: \"P,,,-\""},
       {}},
      {"HalfAColumnTooManyForTheLayouts",
       {{"MODEL.sr", modelWith("      4.000", "     50.400")}},
       {},
       {},
       {},
       {},
       1,
       "MODEL."
       "sr\x82\xCC\x8C\xA9\x8Fo\x82\xB5\x92l\x82\xAA\x94\xCD\x88\xCD\x8AO\x82\xC5\x82\xB7\r\n",
       {"MODEL.sr:2:17: error: the template has H2 = 50.4 columns, which call for 2 x H2 = 100.8 "
        "layout values, 101 when rounded; tormex holds at most 100"},
       {}},
      {"EmptyTemplateName",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:6:1: error: Bad file name: the template, \".sr\"",
        "note: the name on this settings line is empty, so it is only the \".sr\" that a name "
        "without an extension gets"},
       {}},
      {"EmptyOutputBaseName",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0013:????\r\n",
       {"TORMEX.MEM:4:1: error: Bad file name: the first output file, named after the output base "
        "name on settings line 4, \".sr\"",
        "note: the output base name on this settings line is empty, so the output file would have "
        "no name before its \".sr\""},
       {}},
      {"NameClimbingAboveTheRoot",
       {{"TORMEX.MEM", settingsFile(repeated("..\\", 30) + "DATA.TXT")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, "
        "\"..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\.."
        "\\\\..\\\\..\\\\..\\\\..\\\\..\\\\\"... (98 bytes in all)",
        "note: the name climbs above the root: it has more \"..\" than directories before them"},
       {}},
      {"LeadByteBeforeASeparator",
       {{"TORMEX.MEM", settingsFile("A\x81/B")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, \"A\\x81/B\"",
        "note: in \"A\\x81/B\", the byte 0x81 starts a double-byte character, and the byte after "
        "it, 0x2F, cannot be its second byte (a second byte is 0x40 to 0xFC, not 0x7F)"},
       {}},
      {"LeadByteBeforeAControlByte",
       {{"TORMEX.MEM", settingsFile("R\x81\x01X")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, \"R\\x81\\x01X\"",
        "note: in \"R\\x81\\x01X\", the byte 0x81 starts a double-byte character, and the byte "
        "after it, 0x01, cannot be its second byte (a second byte is 0x40 to 0xFC, not 0x7F)"},
       {}},
      {"VelkaWithABlankBeforeADriveLetter",
       {},
       {},
       {},
       {"VELKA=C:\\A; C:\\B"},
       {},
       255,
       "\r\nBad file name in module ombrix   at address 0020:????\r\n",
       {"error: Bad file name: item 2 of 2 of VELKA, \" C:\\\\B\", \" C:\\\\B\\\\TORMEX.MEM\"",
        "note: a \":\" in \" C:\": DOS names cannot hold \" + , : ; < = > [ ] |",
        "note: the blanks before the drive letter are part of the name: write no blank around the "
        "\";\" between the directories of VELKA"},
       {}},
      {"VelkaInLowerCase",
       {},
       {"TORMEX.MEM"},
       {},
       {"velka=/srv/tormex"},
       {},
       1,
       "  TORMEX.MEM \x83t\x83@\x83"
       "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n",
       {"error: TORMEX.MEM is neither in the current directory \"<dir>\" nor in the directories of "
        "PATH, searched in order: \"/usr/bin\", \"/bin\"; velka is set, but tormex reads only "
        "VELKA, in upper case"},
       {}},
      {"VelkaTwice",
       {},
       {},
       {},
       {" VELKA =/srv/first", "VELKA=/srv/second"},
       {},
       1,
       "   VELKA TORMEX.MEM \x83t\x83@\x83"
       "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n",
       {"error: TORMEX.MEM is in none of the directories of VELKA, searched in order: "
        "\"/srv/first\" (the current directory and PATH are not searched when it is set)",
        "note: the environment has 2 entries named VELKA with the blanks around them dropped; "
        "tormex reads the first, \" VELKA \""},
       {}},
      {"VelkaNamingAFile",
       {},
       {},
       {},
       {"VELKA=DATA.TXT"},
       {},
       1,
       "   VELKA TORMEX.MEM \x83t\x83@\x83"
       "C\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n",
       {"error: TORMEX.MEM is in none of the directories of VELKA, searched in order: \"DATA.TXT\" "
        "(the current directory and PATH are not searched when it is set)",
        "note: \"DATA.TXT\" is a file, not a directory"},
       {}},
      {"OutputDirectoryThatIsAFile",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "out\\sub\\RES")}, {"out", "a file"}},
       {},
       {},
       {},
       {},
       255,
       "\r\nPath not found in module tormex   at address 0013:????\r\n",
       {"TORMEX.MEM:4:1: error: Path not found while opening it for writing: the first output "
        "file, named after the output base name on settings line 4, \"out\\\\sub\\\\RES.sr\"",
        "note: \"out\" in <dir> is a file, not a directory"},
       {}},
      // Unsafe bytes in a name and in a field: escaped, and cut after 60 bytes.
      {"ControlBytesAndNewlineInADataFileName",
       {{"TORMEX.MEM", settingsFile("\x1b[2J\nX.TXT")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, \"\\x1B[2JX.TXT\"",
        "note: a control byte (0x1B) in \"\\x1B[2JX.TXT\": DOS names cannot hold one"},
       {}},
      {"LongFieldThatIsNoNumber",
       {{"DATA.TXT", "   1.5% " + std::string(30000, 'x') + "\r\n"},
        {"TORMEX.MEM", crLfLines({"data", "DATA.TXT", "base", "OUT", "template", "MODEL", "width",
                                  "30008", "fields", "0,1,2,0", "P,,,-"})}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" \r\nType mismatch in module tormex   at address 0012:????\r\n",
       {"DATA.TXT:1:1: error: Type mismatch: output column 2, field 1, bytes 1 to 30008 of the "
        "line's 30008, \"   1.5% xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"... (30,008 "
        "bytes in all)",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767"},
       {"OUT.sr"}},
      {"BackslashXInAFieldAndTheByte0x80",
       {{"DATA.TXT",
         ".5%\\x80\x80"
         "ABCDEFGH\r\n"}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" \r\nType mismatch in module tormex   at address 0012:????\r\n",
       {"DATA.TXT:1:1: error: Type mismatch: output column 2, field 1, bytes 1 to 8 of the line's "
        "16, \".5%\\\\x80\\x80\"",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767"},
       {"OUT.sr"}},
      // Numbers that do not read: the reason names the rule.
      {"PercentSuffixOnAFraction",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n   1.5% BBBBBBBB\r\n"}},
       {},
       {},
       {},
       {},
       255,
       kRecordA + "\"P\" " + report("Type mismatch", kConverter),
       {"DATA.TXT:2:1: error: Type mismatch: output column 2, field 1, bytes 1 to 8 of the line's "
        "16, \"   1.5% \"",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767"},
       {"OUT.sr"}},
      {"JisCodeWithTooFewDigits",
       {{"DATA.TXT", "   &J12 ABCDEFGH\r\n"}},
       {},
       {},
       {},
       {},
       255,
       "\"P\" " + report("Syntax error", kConverter),
       {"DATA.TXT:1:1: error: Syntax error: output column 2, field 1, bytes 1 to 8 of the line's "
        "16, \"   &J12 \"",
        "note: \"&J\" needs four hexadecimal digits (a JIS code)"},
       {"OUT.sr"}},
      {"FieldNumberBeyondTheIntegerRange",
       {{"TORMEX.MEM", settingsFile("DATA.TXT", "OUT", "MODEL", "0,1,40000,0")}},
       {},
       {},
       {},
       {},
       255,
       report("Overflow", kSettings),
       {"TORMEX.MEM:10:5: error: Overflow: item 3 of settings line 10 (the field numbers), "
        "\"40000\"",
        "note: the value is outside -32768 to 32767, an Integer's range"},
       {}},
      {"TemplateValueWithAnUnmetSuffix",
       {{"MODEL.sr", modelWith("      4.000", "      4.5% ")}},
       {},
       {},
       {},
       {},
       255,
       report("Type mismatch", kConverter),
       {"MODEL.sr:2:18: error: Type mismatch: header value H2, \"4.5%\"",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767"},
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
       {"error: TORMEX.MEM is neither in the current directory \"<dir>\" nor in the directories of "
        "PATH, searched in order: \"/usr/bin\", \"/bin\"; VELKA (unset) would name the directories "
        "to search instead"},
       {}},
      {"SettingsFileInNoVelkaDirectory",
       {},
       {},
       {},
       {"VELKA=C:\\TORMEX;/usr"},
       {},
       1,
       "   VELKA TORMEX.MEM" + kCannotBeFound + "\r\n",
       {"error: TORMEX.MEM is in none of the directories of VELKA, searched in order: "
        "\"C:\\\\TORMEX\", \"/usr\" (the current directory and PATH are not searched when it is "
        "set)"},
       {}},
      {"VelkaWithColons",
       {},
       {},
       {},
       {"VELKA=/usr/share:/usr/lib"},
       {},
       255,
       "\r\nBad file name in module ombrix   at address 0020:????\r\n",
       {"error: Bad file name: item 1 of 1 of VELKA, \"/usr/share:/usr/lib\", "
        "\"/usr/share:/usr/lib\\\\TORMEX.MEM\"",
        "note: a \":\" in \"share:\": DOS names cannot hold \" + , : ; < = > [ ] |",
        "note: VELKA separates directories with \";\", not \":\""},
       {}},
      {"VelkaWithADotDirectory",
       {},
       {},
       {},
       {"VELKA=/root/.config/tormex"},
       {},
       255,
       "\r\nBad file name in module ombrix   at address 0020:????\r\n",
       {"error: Bad file name: item 1 of 1 of VELKA, \"/root/.config/tormex\", "
        "\"/root/.config/tormex\\\\TORMEX.MEM\"",
        "note: \".config\" starts with a dot: no DOS name does, so dot-files and dot-directories "
        "cannot be named",
        "note: move or rename the file so that no name in its path starts with a dot"},
       {}},
      {"VelkaClimbingAboveTheRoot",
       {},
       {},
       {},
       {"VELKA=" + repeated("../", 30) + "srv"},
       {},
       255,
       "\r\nBad file name in module ombrix   at address 0020:????\r\n",
       {"error: Bad file name: item 1 of 1 of VELKA, \"" + repeated("../", 20) +
            "\"... (93 bytes in all), \"" + repeated("../", 20) + "\"... (104 bytes in all)",
        "note: the name climbs above the root: it has more \"..\" than directories before them"},
       {}},
      {"DataFileWithAColonInside",
       {{"TORMEX.MEM", settingsFile("SUB:DATA.TXT")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, \"SUB:DATA.TXT\"",
        "note: a \":\" in \"SUB:DATA.TXT\": DOS names cannot hold \" + , : ; < = > [ ] |",
        "note: a \":\" only ever follows a drive letter"},
       {}},
      {"DataFileInADotDirectory",
       {{"TORMEX.MEM", settingsFile(".cache\\DATA.TXT")}},
       {},
       {},
       {},
       {},
       255,
       "\r\nBad file name in module tormex   at address 0010:????\r\n",
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, \".cache\\\\DATA.TXT\"",
        "note: \".cache\" starts with a dot: no DOS name does, so dot-files and dot-directories "
        "cannot be named",
        "note: move or rename the file so that no name in its path starts with a dot"},
       {}},
      {"DataFileMissing",
       {},
       {"DATA.TXT"},
       {},
       {},
       {},
       1,
       "DATA.TXT" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:2:1: error: the text data file \"DATA.TXT\" names no file: DATA.TXT does not "
        "exist"},
       {}},
      {"TemplateMissing",
       {},
       {"MODEL.sr"},
       {},
       {},
       {},
       1,
       "MODEL.sr" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:6:1: error: the template \"MODEL.sr\" names no file: MODEL.sr does not exist",
        "note: settings line 6 gives \"MODEL\": a template name gets \".sr\", or its extension "
        "becomes \".SR\""},
       {}},
      {"DataFileOnAnotherDrive",
       {{"TORMEX.MEM", settingsFile("D:\\DATA.TXT")}},
       {},
       {},
       {},
       {},
       255,
       report("Device unavailable", kDriver),
       {"TORMEX.MEM:2:1: error: Device unavailable: the text data file, \"D:\\\\DATA.TXT\"",
        "note: the only drive is C:"},
       {}},
      {"DataFileNameTooLong",
       {{"TORMEX.MEM", settingsFile(repeated("ABCDEFGH\\", 15) + "D.TXT")}},
       {},
       {},
       {},
       {},
       255,
       report("Bad file name", kDriver),
       {"TORMEX.MEM:2:1: error: Bad file name: the text data file, "
        "\"ABCDEFGH\\\\ABCDEFGH\\\\ABCDEFGH\\\\ABCDEFGH\\\\ABCDEFGH\\\\ABCDEFGH\\\\ABCDEF\"... "
        "(140 bytes in all)",
        "note: its full form "
        "<dir>"
        "\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH"
        "\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\D.TXT has 143 bytes (the "
        "working directory counted as one), more than the 129 DOS allows"},
       {}},
      {"EmptyDataFileName",
       {{"TORMEX.MEM", settingsFile("")}},
       {},
       {},
       {},
       {},
       255,
       report("Bad file name or number", kConverter),
       {"TORMEX.MEM:2:1: error: Bad file name or number: the text data file named on settings line "
        "2",
        "note: the name is empty"},
       {}},
  };
}

// GoogleTest finds this function through the namespace of its argument and uses it to show the
// parameter of a test. Without it the parameter would be printed as raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own: the directory and inputs are made inside the test body. The name ties
// that body to the tables it is run with, and a build with the fault seam adds a second table.
class Stop : public testing::TestWithParam<StopCase> {};

// The languages standard error is checked in, each with the environment
// entries that ask for it. In English every line is compared whole; in any
// other language each line must keep the English line's place (what comes
// before "error: ", "warning: " or "note: ") and be translated.
struct Language {
  // Shown in the trace of a failure, since one test runs its case once in each language and the
  // case name alone would not tell which run went wrong.
  const char* name;
  // An empty list means English: expectErrors looks at this and not at the name to choose between
  // comparing whole lines and comparing places. A further language therefore needs at least one
  // entry.
  std::vector<std::string> environment;
};

// A Japanese UTF-8 locale of the tests' own, made once with localedef
// (LOCPATH), so that nothing needs to be installed system-wide; the
// WebAssembly host knows its locales by name and needs none.
std::string japaneseLocalePath() {
#if defined(__EMSCRIPTEN__)
  return "";
#else
  // Static, so the locale is made once and its directory stays for the runs of all later tests. It
  // has to be declared before the flag below, whose initialiser writes into it.
  static const TempDir dir;
  static const bool made = [] {
    // The output name contains a slash, so localedef writes the locale to that path and not into
    // the system's own collection. The single quotes keep a path with blanks in one piece, and its
    // messages are dropped because the check below reports a failure in its own words.
    const std::string command = "localedef --no-warnings=ascii -i ja_JP -f UTF-8 '" +
                                (dir.path() / "ja_JP.UTF-8").string() + "' >/dev/null 2>&1";
    // The exit status alone is not relied on: the locale also has to be there under the name that
    // LC_ALL will ask for.
    return std::system(command.c_str()) == 0 && fs::exists(dir.path() / "ja_JP.UTF-8");
  }();
  // An EXPECT and not an ASSERT, because ASSERT returns without a value and this function returns
  // a string. The failure counts for the test that first asks for the languages; later tests then
  // fail on lines that are not translated.
  EXPECT_TRUE(made) << "localedef cannot make ja_JP.UTF-8: run scripts/install-deps.sh (locales)";
  return dir.path().string();
#endif
}

// English has to stay first: callers take front() as the language for whole comparisons, both as
// the default of expectRun and for the run that cannot open its catalogue.
const std::vector<Language>& languages() {
  // Built at the first call, which comes from inside a test, so localedef is not run when the
  // program just lists its tests or runs others. Being static, the list also keeps the references
  // handed out by front() valid.
  static const std::vector<Language> all = {
      {"English", {}}, {"Japanese", {"LOCPATH=" + japaneseLocalePath(), "LC_ALL=ja_JP.UTF-8"}}};
  return all;
}

// The place of an English line: "DATA.TXT:3:9: " before "error: ".
std::string placeOf(const std::string& line) {
  // npos is larger than any position, so it serves as the start value for the minimum and still
  // marks a line without a kind at the end.
  std::size_t at = std::string::npos;
  // The earliest kind counts, since the words after it may hold another one. "TORMEX.MEM:4:1:
  // error: Path not found" gives "TORMEX.MEM:4:1: ", and "note: the host said" gives an empty
  // place.
  for (const char* kind : {"error: ", "warning: ", "note: "}) at = std::min(at, line.find(kind));
  // Without this check a line of no known kind would be returned whole, because substr with npos
  // runs to the end, and the full text would then be asked for as a place.
  return at == std::string::npos ? std::string() : line.substr(0, at);
}

// Standard error against its expected lines, each given without "tormex: "
// and its line end, the run's directory as <dir>.
void expectErrors(const std::string& actual, const std::vector<std::string>& expected,
                  const Language& language) {
  // The wording is fixed in English alone. All expected lines are joined and compared in one go,
  // which also checks their number, their order and the last line end; an empty list demands an
  // empty standard error.
  if (language.environment.empty()) {
    std::string all;
    for (const auto& line : expected) all += "tormex: " + line + "\n";
    EXPECT_EQ(actual, all);
    return;
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < actual.size();) {
    // A last piece without a line end is kept as a line: end becomes the size of the text, and
    // start then passes it, which ends the loop.
    const std::size_t end = std::min(actual.find('\n', start), actual.size());
    lines.push_back(actual.substr(start, end - start));
    start = end + 1;
  }
  // Has to be an ASSERT, since the loop below reads both lists with one index. It leaves this
  // function only, so the checks on the files that follow in expectRun still run.
  ASSERT_EQ(lines.size(), expected.size()) << actual;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // File names, line numbers and byte positions do not depend on the language, so the start of
    // the line must be the same as in English. Where the place is empty this asks for "tormex: "
    // and no more.
    EXPECT_TRUE(lines[i].starts_with("tormex: " + placeOf(expected[i]))) << lines[i];
    // A line equal to the English one has come through without a translation. The translated words
    // themselves are not compared, so this shows that a message is in the catalogue and not that
    // it is worded well.
    EXPECT_NE(lines[i], "tormex: " + expected[i]) << "not translated: " << lines[i];
  }
}

// What a run must leave: its status, console and standard error, the files
// made, and every other file as it was before.
void expectRun(const RunResult& result, const TempDir& dir, int status, const std::string& console,
               const std::vector<std::string>& errors, const std::vector<std::string>& made,
               const Tree& before, const Language& language = languages().front()) {
  EXPECT_EQ(result.exitStatus, status);
  EXPECT_EQ(maskReportLine(result.output), console);
  // The directory is different for every run, so its name is replaced before the comparison;
  // expected lines write <dir> in its place.
  expectErrors(maskDirectory(result.errors, dir.path()), errors, language);
  Tree after = readTree(dir.path());
  // Listed files must exist and are then taken out of the tree, so that the comparison below is
  // left with the files that were there before. What they contain is not checked here.
  for (const auto& name : made) {
    EXPECT_TRUE(after.contains(name)) << "no " << name;
    after.erase(name);
  }
  // One comparison covers three things: no input was changed, none was removed, and no file was
  // made that the case does not list. In OutputReadOnly it also shows that OUT.sr still holds
  // "old".
  EXPECT_EQ(after, before);
}

// Each stop: the console and the exit status as the DOS program left them,
// the inputs unchanged, exactly the expected files made, and standard error
// saying what failed and where, in every language.
TEST_P(Stop, IsExplainedOnStandardError) {
  const StopCase& c = GetParam();
  // The case has two entries that both read as VELKA and expects the first to be taken, so it
  // depends on the order of the environment. The name is a C string, hence the string_view: == on
  // the bare pointers would compare addresses.
  if (kUnderEmulator && std::string_view(c.name) == "VelkaTwice") {
    GTEST_SKIP() << "under qemu-user the environment's order is qemu's, not the one given";
  }
  // The whole case is run anew in each language, with a directory of its own, because an output
  // file left by the first run would change what the second finds.
  for (const Language& language : languages()) {
    SCOPED_TRACE(language.name);
    TempDir dir;
    // The order matters: removed names go first, then the row's files replace or join the rest,
    // and then everything is written. OutputIsTheDataFile uses both, dropping DATA.TXT and
    // bringing DATA.SR.
    Tree inputs = goodInputs();
    for (const auto& name : c.removed) inputs.erase(name);
    for (const auto& [name, bytes] : c.files) inputs[name] = bytes;
    for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
    // Comes after the writing, as a chmod needs its file to exist. Calling an empty std::function
    // would throw, so rows without a preparation are passed over.
    if (c.prepare) c.prepare(dir);
    // Read back from the disk instead of taken from inputs, because the preparation may have
    // changed the tree as well.
    const Tree before = readTree(dir.path());

    // A copy, since the row is shared by the runs in all languages and each run has its own
    // directory and environment.
    RunOptions options = c.options;
    options.workingDirectory = dir.path();
    // Starts from the fixed base environment and adds the row's entries and then those of the
    // language, in this order. Whole entries are appended, so a row can give a name in lower case
    // or with blanks around it, or give a name twice.
    options.environment = baseEnvironment();
    for (const auto& entry : c.environment) options.environment.push_back(entry);
    for (const auto& entry : language.environment) options.environment.push_back(entry);
    const RunResult result = runProgram(options);

    // With no file handle left, the catalogue cannot be read either, and
    // standard error stays in English.
    const bool noHandleLeft = std::string_view(c.name) == "NoFileHandleLeft";
    expectRun(result, dir, c.status, c.console, c.errors, c.made, before,
              noHandleLeft ? languages().front() : language);
  }
}

// Both tables of the fixture use this as their name generator, which is why the names in a table
// must be unique and plain.
std::string caseName(const testing::TestParamInfo<StopCase>& info) { return info.param.name; }

// The prefix becomes the first part of the test names, as in
// Explanations/Stop.IsExplainedOnStandardError/DiskFull, and keeps this table apart from the one
// with injected host errors.
INSTANTIATE_TEST_SUITE_P(Explanations, Stop, testing::ValuesIn(stopCases()), caseName);

#if defined(TORMEX_FAULT_INJECTION)
// Host errors that only the fault seam makes, run in the build with the
// seam: every stat of an existing host path that ends in pathEnd fails with
// error, as when the disk cannot be read (EIO), a directory of the path may
// not be searched (EACCES) or links make a loop (ELOOP). The run stops as
// for a missing file; the explanation gives what the host said.
std::vector<std::string> failingStats(const std::string& pathEnd, int error) {
  // The entries go into a row's environment list and so reach just the run of that row. The error
  // is passed as the number that the macro has on this host, as errno values differ between
  // systems. A path end that starts with "/" matches a whole name: "/DATA.TXT" does not match a
  // file called OLDDATA.TXT.
  return {"TORMEX_FAULT_KIND=stat of an existing name", "TORMEX_FAULT_PATH=" + pathEnd,
          "TORMEX_FAULT_AT=1", "TORMEX_FAULT_MODE=always",
          "TORMEX_FAULT_ERROR=" + std::to_string(error)};
}

std::vector<StopCase> hostErrorCases() {
  // The setting names the file in DOS form, with a backslash, while the key of the tree is a host
  // path with a slash. Two cases share these inputs: in one the data file cannot be looked up, in
  // the other the directory above it.
  const Tree inSub = {{"TORMEX.MEM", settingsFile("SUB\\DATA.TXT")}, {"SUB/DATA.TXT", kData}};
  // The file exists below SET, and the fault hits it there. The extra entry makes SET the one
  // directory to be searched, so the good TORMEX.MEM in the current directory must not be used in
  // its place.
  std::vector<std::string> velka = failingStats("/SET/TORMEX.MEM", EIO);
  velka.push_back("VELKA=SET");
  // Status and console are the same as for a file that does not exist, since the DOS messages know
  // no other reason. The difference is on standard error, where the host's own words must appear,
  // for the file itself or for a directory on the way to it.
  return {
      {"SettingsFileUnreadable",
       {},
       {},
       {},
       failingStats("/TORMEX.MEM", EIO),
       {},
       1,
       "  TORMEX.MEM" + kCannotBeFound + "\r\n",
       {"error: TORMEX.MEM is neither in the current directory \"<dir>\" nor in the directories of "
        "PATH, searched in order: \"/usr/bin\", \"/bin\"; VELKA (unset) would name the "
        "directories to search instead",
        "note: TORMEX.MEM cannot be looked up: the host said: Input/output error"},
       {}},
      {"SettingsFileInAVelkaDirectoryUnreadable",
       {{"SET/TORMEX.MEM", settingsFile()}},
       {},
       {},
       velka,
       {},
       1,
       "   VELKA TORMEX.MEM" + kCannotBeFound + "\r\n",
       {"error: TORMEX.MEM is in none of the directories of VELKA, searched in order: \"SET\" (the "
        "current directory and PATH are not searched when it is set)",
        "note: SET/TORMEX.MEM cannot be looked up: the host said: Input/output error"},
       {}},
      {"DataFileUnreadable",
       {},
       {},
       {},
       failingStats("/DATA.TXT", EIO),
       {},
       1,
       "DATA.TXT" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:2:1: error: the text data file \"DATA.TXT\" names no file: DATA.TXT cannot be "
        "looked up: the host said: Input/output error"},
       {}},
      {"DataFileBelowADirectoryNotSearchable",
       inSub,
       {},
       {},
       failingStats("/SUB/DATA.TXT", EACCES),
       {},
       1,
       "SUB\\DATA.TXT" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:2:1: error: the text data file \"SUB\\\\DATA.TXT\" names no file: SUB/DATA.TXT "
        "cannot be looked up: the host said: Permission denied"},
       {}},
      {"DirectoryOfTheDataFileUnreadable",
       inSub,
       {},
       {},
       failingStats("/SUB", EIO),
       {},
       1,
       "SUB\\DATA.TXT" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:2:1: error: the text data file \"SUB\\\\DATA.TXT\" names no file: the "
        "directory SUB cannot be read: the host said: Input/output error"},
       {}},
      {"TemplateInALoopOfLinks",
       {},
       {},
       {},
       failingStats("/MODEL.sr", ELOOP),
       {},
       1,
       "MODEL.sr" + kIsNotFound + "\r\n",
       {"TORMEX.MEM:6:1: error: the template \"MODEL.sr\" names no file: MODEL.sr cannot be looked "
        "up: the host said: Too many levels of symbolic links",
        "note: settings line 6 gives \"MODEL\": a template name gets \".sr\", or its extension "
        "becomes \".SR\""},
       {}},
  };
}

// Runs the same test body, so these stops are also checked in every language and for unchanged
// inputs.
INSTANTIATE_TEST_SUITE_P(InjectedHostErrors, Stop, testing::ValuesIn(hostErrorCases()), caseName);
#endif

// A write that fails in the middle of a record line: the output file is the
// place, and the column and the data line are what was being written.
TEST(Explanations, DiskFullInARecordNamesTheFileColumnAndLine) {
  // 5000 lines of 18 bytes, enough for an output that goes well past one 64 KiB block. The failure
  // then comes in the middle of the conversion and not when the file is finished, as it does in
  // DiskFull.
  const std::string data = repeated("   12.5 ABCDEFGH\r\n", 5000);
  TempDir full;
  for (const auto& [name, bytes] : goodInputs()) full.write(name, bytes);
  full.write("DATA.TXT", data);
  // The same inputs without a limit give the complete console and output file, of which the
  // stopped run must leave an exact beginning.
  const RunResult whole = runWith(full, {});
  ASSERT_EQ(whole.exitStatus, 0);

  TempDir dir;
  for (const auto& [name, bytes] : goodInputs()) dir.write(name, bytes);
  dir.write("DATA.TXT", data);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = baseEnvironment();
  // A block is 65536 bytes, so the first one fits and the second fails after another 70000 - 65536
  // = 4464 bytes.
  options.fileSizeLimit = 70000;  // in the second 64 KiB block, written in a record
  const RunResult result = runProgram(options);
  EXPECT_EQ(result.exitStatus, 255);
  const std::string expectedReport = report("Disk full", kConverter);
  const std::string console = maskReportLine(result.output);
  // An ASSERT, because the lines below cut the report off by its length, which would go wrong on a
  // console that ends otherwise.
  ASSERT_TRUE(console.ends_with(expectedReport)) << console;
  // What was shown before the stop must be the start of the full run's console, so no record was
  // dropped, repeated or changed on the way to the failure.
  EXPECT_TRUE(whole.output.starts_with(console.substr(0, console.size() - expectedReport.size())));
  // Everything up to the limit must have arrived, and it must equal the first 70000 bytes of the
  // complete file.
  EXPECT_EQ(readFile(dir.path() / "OUT.sr"), readFile(full.path() / "OUT.sr").substr(0, 70000));

  // The second block goes out when the column that fills it is written;
  // the explanation names that record and what the file holds.
  const std::string errors = maskDirectory(result.errors, dir.path());
  // Ends just before the line number, which is not fixed here but worked out from the console
  // below.
  const std::string first =
      "tormex: OUT.sr: error: Disk full while writing it: the record of DATA.TXT, line ";
  // Also guards the calls of substr further down, which start at first.size().
  ASSERT_TRUE(errors.starts_with(first)) << errors;
  EXPECT_TRUE(errors.ends_with(
      "\ntormex: note: the host said: File too large\ntormex: note: the file holds the first "
      "70,000 bytes tormex wrote to it: tormex writes in blocks of 64 KiB, so nothing after "
      "those bytes reached the file\n"))
      << errors;
  // The line is the one whose record stopped: the records shown before it.
  const std::string records = console.substr(0, console.size() - expectedReport.size());
  // Each finished record ends in CR LF and the one that stopped does not, so counting the line
  // ends counts the finished records. The CR LF that opens the report has been cut off with it. A
  // step of 2 moves past the pair just found.
  std::size_t shown = 0;
  for (auto at = records.find("\r\n"); at != std::string::npos; at = records.find("\r\n", at + 2)) {
    ++shown;
  }
  std::size_t digits = 0;
  EXPECT_EQ(std::stoul(errors.substr(first.size()), &digits), shown + 1) << errors;
  // The column is left open, because it depends on which one happens to fill the block; that a
  // column is named at all is what counts.
  EXPECT_TRUE(errors.substr(first.size() + digits).starts_with(", output column ")) << errors;
}

// A working directory whose name holds an escape sequence and a newline, or
// is Latin-1 (no UTF-8): the name is shown escaped, on one line.
TEST(Explanations, OddWorkingDirectoryNamesAreEscaped) {
  // Each pair is the name on the disk and the form in which it must be shown. A newline becomes a
  // backslash and n, other bytes that cannot be printed as they are become \x and two upper-case
  // digits, and quotes and backslashes get a backslash in front, so the quoted name can be read
  // back without doubt.
  const std::pair<std::string, std::string> names[] = {
      {"a\x1b[31mb\nc", "a\\x1B[31mb\\nc"},
      {"caf\xe9", "caf\\xE9"},
      {"say \"\\\"", "say \\\"\\\\\\\""},
  };
  for (const auto& [name, shown] : names) {
    // The escaped form is traced, so that a failure does not send the control bytes to the
    // terminal.
    SCOPED_TRACE(shown);
    TempDir dir;
    // Made below a temporary directory, so just the last part of the path is odd and the rest can
    // be expected as it is.
    const fs::path odd = dir.path() / name;
    fs::create_directory(odd);
    RunOptions options;
    options.workingDirectory = odd;
    options.environment = baseEnvironment();
    // The directory is empty, so the run stops for want of TORMEX.MEM. That is the message that
    // names the working directory, which is what this test is after.
    const RunResult result = runProgram(options);
    EXPECT_EQ(result.exitStatus, 1);
    // Compared without maskDirectory, because the exact form of the path is the point here. The
    // equality also rules out a second line, which an unescaped newline in the name would cause.
    EXPECT_EQ(result.errors,
              "tormex: error: TORMEX.MEM is neither in the current directory \"" +
                  dir.path().string() + "/" + shown +
                  "\" nor in the directories of PATH, searched in order: \"/usr/bin\", \"/bin\"; "
                  "VELKA (unset) would name the directories to search instead\n");
  }
}

// ---- Warnings about input files --------------------------------------------

struct WarningCase {
  // Names the test, under the same limits as in StopCase. The struct has fewer members than that
  // one, as these cases need no preparation, no removed inputs and no limits on the run.
  const char* name;
  Tree files;  // over goodInputs()
  // Not 0 in every row: some inputs draw a warning and then stop the run, and the row then expects
  // the warning and the error.
  int status;
  std::string console;
  // An empty list is a case of its own: it says that the input looks unusual but must not draw any
  // warning.
  std::vector<std::string> errors;  // the lines of standard error (see expectErrors)
  // A second file, such as OUT1.sr, shows that an empty line was read and started a new section.
  std::vector<std::string> made;
};

// Serves the same purpose as the one for StopCase: a failed test shows the name of its case.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

// Inputs with the wrong line ends or encoding. The conversion itself takes the bytes as they are,
// so each row gives the odd record that results along with the warning that explains it.
std::vector<WarningCase> warningCases() {
  // Joined anew from the template's lines, so that the single difference from kModel is the
  // missing CR at each line end.
  const std::string kLfModel = [] {
    std::string model;
    for (const auto& line : kModelLines) model += line + "\n";
    return model;
  }();
  // With LF alone the data is one long line, so just kRecordA is shown. A byte order mark takes 3
  // of the 8 bytes of field 1: the field ends after "   12", reads as 0, and field 2 becomes ".5
  // ABCDE". In Utf8Data four characters take 12 bytes, so the 8 bytes of field 2 end inside the
  // third. CR CR LF gives an extra empty line, which starts a section and so makes OUT1.sr.
  return {
      {"LfData",
       {{"DATA.TXT", "   12.5 ABCDEFGH\n       2BBBBBBBB\n"}},
       0,
       kRecordA,
       {"DATA.TXT: warning: the file has LF line ends without CR, so it reads as one long line: "
        "end every line with CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, section "
        "8)"},
       {"OUT.sr"}},
      {"CrCrLfData",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\r\n       2BBBBBBBB\r\r\n"}},
       0,
       kRecordA + kRecordB,
       {"DATA.TXT:1: warning: this line ends in CR CR LF, which reads as the line and an empty "
        "line after it: end every line with one CR LF, for example with sed 's/\\r*$/\\r/' (see "
        "formats.md, section 8)"},
       {"OUT.sr", "OUT1.sr"}},
      {"ByteOrderMarkData",
       {{"DATA.TXT", "\xEF\xBB\xBF   12.5 ABCDEFGH\r\n"}},
       0,
       "\"P\"     0.00\".5 ABCDE\" \"-\" \r\n",
       {"DATA.TXT: warning: the file starts with a UTF-8 byte order mark, which is read as part of "
        "its first line: drop it, for example with sed '1s/^\\xEF\\xBB\\xBF//' (see formats.md, "
        "section 8)",
        "DATA.TXT:1:1: warning: a numeric field held text that is not a number and was read as 0 "
        "or in part: \"\\xEF\\xBB\xEF\xBD\xBF   12\""},
       {"OUT.sr"}},
      {"Utf8Data",
       {{"DATA.TXT", "   12.5 \xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\x95\xE3\x81\x8F\r\n"}},
       0,
       "\"P\"    12.50\"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\" \"-\" \r\n",
       {"DATA.TXT: warning: the file reads as UTF-8, not Shift-JIS, so its characters beyond ASCII "
        "take more bytes than tormex counts and fields shift: convert it with iconv -f UTF-8 -t "
        "CP932 (see formats.md, section 8)"},
       {"OUT.sr"}},
      // One warning a kind, in this order, however often the file shows it.
      {"EveryKindInOneFile",
       {{"DATA.TXT", "\xEF\xBB\xBF   12.5 \xE6\x9D\xB1\xE4\xBA\xAC\n\n\n"}},
       0,
       "\"P\"     0.00\".5 \xE6\x9D\xB1\xE4\xBA\" \"-\" \r\n",
       {"DATA.TXT: warning: the file has LF line ends without CR, so it reads as one long line: "
        "end every line with CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, section "
        "8)",
        "DATA.TXT: warning: the file starts with a UTF-8 byte order mark, which is read as part of "
        "its first line: drop it, for example with sed '1s/^\\xEF\\xBB\\xBF//' (see formats.md, "
        "section 8)",
        "DATA.TXT: warning: the file reads as UTF-8, not Shift-JIS, so its characters beyond ASCII "
        "take more bytes than tormex counts and fields shift: convert it with iconv -f UTF-8 -t "
        "CP932 (see formats.md, section 8)",
        "DATA.TXT:1:1: warning: a numeric field held text that is not a number and was read as 0 "
        "or in part: \"\\xEF\\xBB\xEF\xBD\xBF   12\""},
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
       {"TORMEX.MEM: warning: the file has LF line ends without CR, so it reads as one long line: "
        "end every line with CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, section "
        "8)",
        "TORMEX.MEM: error: Input past end of file after line 11, at the end of the file: settings "
        "line 2 (the text data file name)",
        "note: a settings file has eleven lines, each ending in CR LF"},
       {}},
      {"LfTemplate",
       {{"MODEL.sr", kLfModel}},
       1,
       "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xc8\x82\xa2"
       "DATA Ver\x82\xc5\x82\xb7\r\n",
       {"MODEL.sr: warning: the file has LF line ends without CR, so it reads as one long line: "
        "end every line with CR LF, for example with sed 's/\\r*$/\\r/' (see formats.md, section "
        "8)",
        "MODEL.sr:1: error: the template is version \"ONE\\n\" (the last four bytes of its first "
        "line); tormex reads version 2.0 and later",
        "TORMEX.MEM:6:1: note: the template is named on this settings line"},
       {}},
      // CR CR LF once: the warning names that line, and only the line after
      // it reads as an empty one.
      {"CrCrLfOnce",
       {{"DATA.TXT", "   12.5 ABCDEFGH\r\n       2BBBBBBBB\r\r\n       3CCCCCCCC\r\n"}},
       0,
       "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n\"P\"     "
       "3.00\"CCCCCCCC\" \"-\" \r\n",
       {"DATA.TXT:2: warning: this line ends in CR CR LF, which reads as the line and an empty "
        "line after it: end every line with one CR LF, for example with sed 's/\\r*$/\\r/' (see "
        "formats.md, section 8)"},
       {"OUT.sr", "OUT1.sr"}},
      // UTF-8 that is not Japanese: the warning does not say Japanese.
      {"Utf8EuroSign",
       {{"DATA.TXT",
         "   12.5 \xE2\x82\xAC"
         "5     \r\n"}},
       0,
       "\"P\"    12.50\"\xE2\x82\xAC"
       "5    \" \"-\" \r\n",
       {"DATA.TXT: warning: the file reads as UTF-8, not Shift-JIS, so its characters beyond ASCII "
        "take more bytes than tormex counts and fields shift: convert it with iconv -f UTF-8 -t "
        "CP932 (see formats.md, section 8)"},
       {"OUT.sr"}},
      // Half-width katakana in Shift-JIS, whose pairs are UTF-8 too: no warning.
      {"HalfWidthKatakana",
       {{"DATA.TXT", "   12.5 \xC3\xBD\xC4\xB0\r\n"}},
       0,
       "\"P\"    12.50\"\xC3\xBD\xC4\xB0\" \"-\" \r\n",
       {},
       {"OUT.sr"}},
      // Shift-JIS with CR LF, as it should be: no warning.
      {"ShiftJisData",
       {{"DATA.TXT", "   12.5 \x93\x8c\x8b\x9e\r\n"}},
       0,
       "\"P\"    12.50\"\x93\x8c\x8b\x9e\" \"-\" \r\n",
       {},
       {"OUT.sr"}},
  };
}

// ---- Warnings about data read as it was not meant --------------------------

// A record of the four columns with column 2 (numeric) taking field 2 and
// column 3 (text) field 1; number is what follows column 1's quote (its
// space, then column 2).
std::string record(const std::string& number, const std::string& text = "ABCDEFGH",
                   const std::string& first = "P") {
  // The caller gives the number with the blank that separates the columns, nine bytes for a value
  // that fits: "    12.50". A value in the overflow form is longer, as in " %123456.70", and
  // pushes the rest of the line to the right.
  return "\"" + first + "\"" + number + "\"" + text + "\" \"-\" \r\n";
}

// Settings of that layout with the given width line, and lines 9 to 11 and
// beyond as given.
std::string settingsWith(const std::string& width, std::vector<std::string> rest = {}) {
  // The first eight lines are the same in every case but for the width, which is taken as text so
  // that a case can give "8cm" or "7.5".
  std::vector<std::string> lines = {"data",     "DATA.TXT", "base",  "OUT",
                                    "template", "MODEL",    "width", width};
  if (rest.empty()) rest = {"fields, then defaults", "0,2,1,0", "P,,,-"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return crLfLines(lines);
}

// Inputs that convert but hold values that were probably meant otherwise. Each kind of warning is
// given once in a run, with a count and the place of the first, so the rows check the singular and
// the plural wording as well as the position.
std::vector<WarningCase> dataWarningCases() {
  // Swaps the two fields: the text comes from bytes 1 to 8 and the number from bytes 9 to 16. A
  // line can then end inside the numeric field or before it without losing its text.
  const std::string kFieldTwo = settingsFile("DATA.TXT", "OUT", "MODEL", "0,2,1,0");
  // Places point at the first byte that is not blank: in "ABCDEFGH  7.00kg" field 2 starts at byte
  // 9 and its text at byte 11, hence 3:11. Of that row's eleven lines four count: 7.00kg, ABC,
  // 1.2.3e and 1,5. For the picture #####.## the value 99999 still fits, while 123456.7 needs six
  // places before the point and becomes "%123456.70", ten bytes instead of eight.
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
       {"DATA.TXT:3:11: warning: 4 numeric fields held text that is not a number and were read as "
        "0 or in part; the first is \"7.00kg\""},
       {"OUT.sr"}},
      {"OneNumericFieldThatIsNotANumber",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5",
                                "ABCDEFGH  \x95\x9d"
                                "10"})}},
       0,
       record("    12.50") + record("     0.00"),
       {"DATA.TXT:2:11: warning: a numeric field held text that is not a number and was read as 0 "
        "or in part: \"\xE5\xB9\x85"
        "10\""},
       {"OUT.sr"}},
      // Counted across sections, with the count's thousands grouped.
      {"ThousandsOfFields",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", "ABCDEFGH    12.5\r\n\r\n" + repeated("ABCDEFGH  7.00kg\r\n", 1204)}},
       0,
       record("    12.50") + repeated(record("     7.00"), 1204),
       {"DATA.TXT:3:11: warning: 1,204 numeric fields held text that is not a number and were read "
        "as 0 or in part; the first is \"7.00kg\""},
       {"OUT.sr", "OUT1.sr"}},
      // A value too wide for its picture is written with "%" in front, and
      // the rest of its line moves.
      {"ValuesInTheOverflowForm",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH   99999", "ABCDEFGH123456.7", "ABCDEFGH -1.5E20"})}},
       0,
       record(" 99999.00") + record(" %123456.70") + record(" %-1500.00D+17"),
       {"DATA.TXT:2:9: warning: 2 numeric values were too wide for their columns' pictures and "
        "were written with \"%\" in front, which shifts the rest of their lines; the first is "
        "\"123456.7\""},
       {"OUT.sr"}},
      // A field width that is not a number: every field empty, or the number
      // that starts it.
      {"FieldWidthThatIsNotANumber",
       {{"TORMEX.MEM", settingsWith("\x95\x9d"
                                    "10")},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       record("     0.00", ""),
       {"TORMEX.MEM:8: warning: the field width \"\xE5\xB9\x85"
        "10\" is not a number and was read as 0, so every field is empty"},
       {"OUT.sr"}},
      {"FieldWidthWithAUnit",
       {{"TORMEX.MEM", settingsWith("8cm")}, {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       record("    12.50"),
       {"TORMEX.MEM:8: warning: the field width \"8cm\" is not a number and was read as 8"},
       {"OUT.sr"}},
      // A label put in before line 11: line 11 is the label, and the default
      // texts are never read. Blank lines after the eleventh are no warning.
      {"SettingsLinesAfterTheEleventh",
       {{"TORMEX.MEM", settingsWith("8", {"fields", "0,2,1,0", "defaults", "P,,,-", "   ", "",
                                          "\x81\x40", "more"})},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       "\"defaults\"    12.50\"ABCDEFGH\" \"\" \r\n",
       {"TORMEX.MEM:12: warning: 2 lines after the eleven that tormex reads are not blank and are "
        "never used; the first is \"P,,,-\""},
       {"OUT.sr"}},
      {"OneSettingsLineAfterTheEleventh",
       {{"TORMEX.MEM", settingsWith("8", {"fields", "0,2,1,0", "P,,,-", "", "  x  "})},
        {"DATA.TXT", crLfLines({"ABCDEFGH    12.5"})}},
       0,
       record("    12.50"),
       {"TORMEX.MEM:13: warning: a line after the eleven that tormex reads is not blank and is "
        "never used: \"  x  \""},
       {"OUT.sr"}},
      // Every kind in one run, in this order: the settings', then the data's.
      {"EveryDataKindInOneRun",
       {{"TORMEX.MEM", settingsWith("8.0 ", {"fields", "0,2,1,0", "P,,,-", "more"})},
        {"DATA.TXT", crLfLines({"ABCDEFGH123456.7", "ABCDEFGH    12.5", "ABCDEFGH     ABC"})}},
       0,
       record(" %123456.70") + record("    12.50") + record("     0.00"),
       {"TORMEX.MEM:12: warning: a line after the eleven that tormex reads is not blank and is "
        "never used: \"more\"",
        "DATA.TXT:3:14: warning: a numeric field held text that is not a number and was read as 0 "
        "or in part: \"ABC\"",
        "DATA.TXT:1:9: warning: a numeric value was too wide for its column's picture and was "
        "written with \"%\" in front, which shifts the rest of its line: \"123456.7\""},
       {"OUT.sr"}},
      // A run that stops: the warnings about what came before the stop, then
      // its explanation.
      {"WarningsBeforeAStop",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT", crLfLines({"ABCDEFGH  7.00kg", "ABCDEFGH    1.5%"})}},
       255,
       record("     7.00") + "\"P\" " + report("Type mismatch", kConverter),
       {"DATA.TXT:1:11: warning: a numeric field held text that is not a number and was read as 0 "
        "or in part: \"7.00kg\"",
        "DATA.TXT:2:9: error: Type mismatch: output column 2, field 2, bytes 9 to 16 of the line's "
        "16, \"    1.5%\"",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767"},
       {"OUT.sr"}},
      // A field that its line ends inside: the stop is placed on the first
      // byte of the part the line holds (width 7.5: field 2 of a 12-byte
      // line is its last round(12 - 7.5) = 4 bytes, 9 to 12).
      {"StopInThePartOfAFieldThatTheLineHolds",
       {{"TORMEX.MEM", settingsWith("7.5")}, {"DATA.TXT", crLfLines({"ABCDEFGH1.5%"})}},
       255,
       "\"P\" " + report("Type mismatch", kConverter),
       {"DATA.TXT:1:9: error: Type mismatch: output column 2, field 2, bytes 9 to 15 of the line's "
        "12, \"1.5%\"",
        "note: the \"%\" suffix asks for a whole number from -32768 to 32767"},
       {"OUT.sr"}},
      // Clean data and the usual settings: nothing.
      {"CleanDataAndBlankFields",
       {{"TORMEX.MEM", kFieldTwo},
        {"DATA.TXT",
         crLfLines({"ABCDEFGH    12.5", "ABCDEFGH        ", "ABCDEFGH", "ABCDEFGH    -0.5"})}},
       0,
       record("    12.50") + record("     0.00") + record("     0.00") + record("    -0.50"),
       {},
       {"OUT.sr"}},
  };
}

// Separate from Stop because its parameter is a different struct; the checks after the run are
// shared through expectRun.
class Warning : public testing::TestWithParam<WarningCase> {};

// Each warning names the file and says what to do, before the conversion;
// what is converted stays as it was.
TEST_P(Warning, NamesTheFileAndChangesNothing) {
  const WarningCase& c = GetParam();
  for (const Language& language : languages()) {
    SCOPED_TRACE(language.name);
    TempDir dir;
    // The row's files replace those of the good inputs by name, so a row about the data still has
    // working settings and a working template.
    Tree inputs = goodInputs();
    for (const auto& [name, bytes] : c.files) inputs[name] = bytes;
    for (const auto& [name, bytes] : inputs) dir.write(name, bytes);
    RunOptions options;
    options.workingDirectory = dir.path();
    options.environment = baseEnvironment();
    // The language entries are the single addition to the base environment, as no warning in these
    // tables depends on a variable.
    for (const auto& entry : language.environment) options.environment.push_back(entry);
    const RunResult result = runProgram(options);
    // The inputs as written serve as the tree before the run, since nothing touches the directory
    // in between. A warning must therefore leave the file it is about exactly as it was, wrong
    // line ends and all.
    expectRun(result, dir, c.status, c.console, c.errors, c.made, inputs, language);
  }
}

// Two tables use this fixture, so each needs its own prefix; GoogleTest would otherwise see the
// same test suite name twice.
INSTANTIATE_TEST_SUITE_P(Inputs, Warning, testing::ValuesIn(warningCases()),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           // The generator has to return a std::string, while the row holds a C
                           // string.
                           return std::string(info.param.name);
                         });
// The same test body for the rows about misread values. Names have to be unique within one table
// only, as the prefix keeps the two apart.
INSTANTIATE_TEST_SUITE_P(Data, Warning, testing::ValuesIn(dataWarningCases()),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tormex::test
