// Faults and bad input, through runs of the built program: a disk that fills
// up, files that cannot be written or opened, lines past the text limit,
// NUL, Ctrl-Z and stray line-end bytes, cut-off templates, the section
// counter's end, binary garbage and a closed standard output. Each test
// checks the exit status, the console's report and every file left in the
// directory afterwards. docs/faults.md lists what each test proves.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

const std::string kCrLf = "\r\n";

// TORMEX.MEM: eleven lines, the values on lines 2, 4, 6, 8, 10 and 11.
std::string settingsFile(const std::string& base = "OUT", const std::string& data = "DATA.TXT",
                         const std::string& templateName = "MODEL") {
  return crLfLines({"data", data, "base", base, "template", templateName, "width", "8",
                    "fields, then defaults", "0,1,2,0", "P,,,-"});
}

// The template of the shared four-column conversion: its lines are exactly
// the header part of every output file.
const std::vector<std::string>& kModelLines = fourColumnTemplateLines();
const std::string kHeader = crLfLines(kModelLines);
// The template also holds a record line of its own, which is never read.
const std::string kModel = kHeader + "\"X\"     9.00\"ZZZZZZZZ\" \"-\" \r\n";

// Data lines and the record lines they give.
const std::string kLineA = "   12.5 ABCDEFGH";
const std::string kRecordA = "\"P\"    12.50\"ABCDEFGH\" \"-\" \r\n";
const std::string kLineB = "       2BBBBBBBB";
const std::string kRecordB = "\"P\"     2.00\"BBBBBBBB\" \"-\" \r\n";

// The report on a redirected console, its line masked: the failing call
// was made in the source file whose number is given.
std::string report(const std::string& message, const std::string& source) {
  return kCrLf + message + " in module tormex   at address " + source + ":????" + kCrLf;
}

// The numbers of the source files that make the program's failing calls.
const char* const kDriver = "0010";
const char* const kSettings = "0011";
const char* const kConverter = "0012";
const char* const kWriter = "0013";
const char* const kConversionSources[] = {kDriver, kSettings, kConverter, kWriter};

// "が見つからない" (is not found).
const std::string kIsNotFound = "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2";

// The three input files of a run.
Tree inputs(const std::string& data, const std::string& model = kModel,
            const std::string& settings = settingsFile()) {
  return {{"TORMEX.MEM", settings}, {"MODEL.sr", model}, {"DATA.TXT", data}};
}

void writeTree(const TempDir& dir, const Tree& tree) {
  for (const auto& [name, bytes] : tree) dir.write(name, bytes);
}

Tree with(Tree tree, const Tree& more) {
  for (const auto& [name, bytes] : more) tree[name] = bytes;
  return tree;
}

// A run in a fresh directory holding tree.
struct Outcome {
  int status = -1;
  std::string console;  // address masked
  Tree after;
};

Outcome convert(const Tree& tree, RunOptions options = {}) {
  TempDir dir;
  writeTree(dir, tree);
  const RunResult result = runInDirectory(dir, options);
  return {result.exitStatus, maskReportLine(result.output), readTree(dir.path())};
}

// A repeatable stream of bytes for the garbage tests.
std::string garbage(std::uint32_t seed, std::size_t size) {
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// ---- The disk fills up -----------------------------------------------------

// Three sections whose files hold 538, 4830 and 67180 bytes: the first
// and second written when they are closed, the third also when its first
// buffer of kOutputBlock bytes fills, in the middle of a record line.
std::string threeSections() {
  std::string data = kLineA + kCrLf + kLineB + kCrLf + kCrLf;
  for (int i = 0; i < 150; ++i) data += kLineB + kCrLf;
  data += kCrLf;
  for (int i = 0; i < 2300; ++i) data += kLineA + kCrLf;
  return data;
}

// An output file's buffer is written when it holds this many bytes.
constexpr std::size_t kOutputBlock = 64 * 1024;

// The pieces of kRecordA and kRecordB: four columns and the line end.
constexpr std::size_t kPieceSizes[] = {4, 8, 11, 4, 2};

// What the console shows of a file's record lines when the buffer write
// that ends at refusedAt (a file offset) is refused: every piece that the
// file took before it, that is every piece ending before refusedAt. The
// piece that fills the buffer, and everything after it, never reaches the
// console.
std::string echoBefore(const std::string& file, std::size_t refusedAt) {
  std::size_t end = kHeader.size();
  std::size_t shown = end;
  while (end < file.size()) {
    for (const std::size_t size : kPieceSizes) {
      end += size;
      if (end < refusedAt) shown = end;
    }
  }
  return file.substr(kHeader.size(), shown - kHeader.size());
}

class DiskFull : public ::testing::TestWithParam<long> {};

// With a file size limit (RLIMIT_FSIZE) a write past it comes back short, as
// on a full disk; the program ignores the signal the host sends for it. The
// files of the sections before the one being written are complete; that one
// holds exactly the bytes the disk took, a prefix of what it would have
// held; later sections have no file. The console shows the record lines of
// the complete files and, of the failing file, the pieces written before the
// refused buffer write: all of them when the file is refused at its close,
// and when a full buffer is refused, the pieces before the one that filled
// it.
TEST_P(DiskFull, EarlierFilesCompleteTheFailingOneAPrefix) {
  const long limit = GetParam();
  const Tree before = inputs(threeSections());
  const Outcome full = convert(before);
  ASSERT_EQ(full.status, 0);
  const std::vector<std::string> sections = {"OUT.sr", "OUT1.sr", "OUT2.sr"};
  for (const auto& name : sections) ASSERT_TRUE(full.after.count(name)) << name;
  ASSERT_GT(full.after.at("OUT2.sr").size(), kOutputBlock);

  RunOptions options;
  options.fileSizeLimit = limit;
  const Outcome cut = convert(before, options);
  EXPECT_EQ(cut.status, 255);

  Tree expected = before;
  std::string echoed;
  for (const auto& name : sections) {
    const std::string& whole = full.after.at(name);
    if (static_cast<long>(whole.size()) <= limit) {
      expected[name] = whole;
      echoed += whole.substr(kHeader.size());
      continue;
    }
    expected[name] = whole.substr(0, static_cast<std::size_t>(limit));
    // The first buffer write past the limit: a full buffer, or the last
    // bytes when the file is closed.
    const std::size_t refusedAt =
        (static_cast<std::size_t>(limit) / kOutputBlock + 1) * kOutputBlock;
    echoed += echoBefore(whole, refusedAt);
    break;
  }
  EXPECT_EQ(cut.console, echoed + report("Disk full", kConverter));
  EXPECT_EQ(cut.after, expected);
}

// With no byte allowed at all, in the first file's header, in its records
// (written when the file is closed), in the second file, in the third file's
// first buffer (refused when it fills inside a record line), and exactly at
// that buffer's end (refused at the close).
INSTANTIATE_TEST_SUITE_P(Limits, DiskFull,
                         ::testing::Values(0L, 100L, 520L, 700L, 1024L, 3000L, 6000L, 65536L));

TEST(Faults, FileSizeLimitIsDiskFull) {
  // As under "ulimit -f": the signal the host sends for the limit has its
  // default action, which would end the program; it is ignored, so the write
  // comes back short and is "Disk full", never an end by a signal.
  const Tree before = inputs(kLineA + kCrLf);
  const std::string whole = kHeader + kRecordA;
  for (const std::size_t limit : {std::size_t{0}, std::size_t{100}}) {
    TempDir dir;
    writeTree(dir, before);
    RunOptions options;
    options.fileSizeLimit = static_cast<long>(limit);
    const RunResult result = runInDirectory(dir, options);
    EXPECT_EQ(result.signal, 0) << limit;
    EXPECT_EQ(result.exitStatus, 255) << limit;
    EXPECT_EQ(maskReportLine(result.output), kRecordA + report("Disk full", kConverter)) << limit;
    EXPECT_EQ(readTree(dir.path()), with(before, {{"OUT.sr", whole.substr(0, limit)}})) << limit;
  }
}

// ---- Files that cannot be written or opened --------------------------------

TEST(Faults, OutputFileThatCannotBeWritten) {
  // The second section's file is read-only, a directory, a FIFO or a link to
  // a device: it is refused without being opened (so nothing waits for a
  // FIFO's reader), the first section's file is complete, and the refused
  // one keeps what it was.
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"read-only file",
       [](const fs::path& p) {
         writeFile(p, "keep");
         ::chmod(p.c_str(), 0444);
       }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }},
      {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Tree before = inputs(kLineA + kCrLf + kCrLf + kLineB + kCrLf);
    writeTree(dir, before);
    c.make(dir.path() / "OUT1.sr");
    const Tree made = readTree(dir.path());
    const auto type = fs::symlink_status(dir.path() / "OUT1.sr").type();
    const RunResult result = runInDirectory(dir);
    EXPECT_EQ(result.exitStatus, 255) << c.what;
    EXPECT_EQ(maskReportLine(result.output), kRecordA + report("Path/File access error", kWriter))
        << c.what;
    EXPECT_EQ(readTree(dir.path()), with(made, {{"OUT.sr", kHeader + kRecordA}})) << c.what;
    EXPECT_EQ(fs::symlink_status(dir.path() / "OUT1.sr").type(), type) << c.what;
  }
}

TEST(Faults, NoFileHandleLeft) {
  // Four handles: standard input, output and error, and one for the files
  // in turn; with the text data file open there is none for the output.
  const Tree before = inputs(kLineA + kCrLf);
  RunOptions options;
  options.openFileLimit = 4;
  const Outcome outcome = convert(before, options);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.console, report("Too many files", kWriter));
  EXPECT_EQ(outcome.after, before);

  options.openFileLimit = 5;
  EXPECT_EQ(convert(before, options).after, with(before, {{"OUT.sr", kHeader + kRecordA}}));
}

TEST(Faults, OutputDirectoryThatDoesNotExist) {
  const Tree before = inputs(kLineA + kCrLf, kModel, settingsFile("NODIR\\OUT"));
  const Outcome outcome = convert(before);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.console, report("Path not found", kWriter));
  EXPECT_EQ(outcome.after, before);
}

TEST(Faults, OutputFileThatIsTheDataFile) {
  // The data file is DATA.SR and the output base DATA: the first output file
  // would be the open data file itself, which is refused before anything is
  // written to it.
  const Tree before = {{"TORMEX.MEM", settingsFile("DATA", "DATA.SR")},
                       {"MODEL.sr", kModel},
                       {"DATA.SR", kLineA + kCrLf}};
  const Outcome outcome = convert(before);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.console, report("File already open", kWriter));
  EXPECT_EQ(outcome.after, before);
}

TEST(Faults, OutputFileThatIsTheTemplateReplacesIt) {
  // The template is read and closed before the first output file is made,
  // so an output base that names it replaces it with the output.
  const Tree before = inputs(kLineA + kCrLf, kModel, settingsFile("MODEL"));
  const Outcome outcome = convert(before);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.console, kRecordA);
  EXPECT_EQ(outcome.after, with(before, {{"MODEL.sr", kHeader + kRecordA}}));
}

TEST(Faults, OutputBaseEndingInAHalfCharacter) {
  // The base KEKKA followed by 0x92, the first byte of a double-byte
  // character without its second: the byte is dropped, so that the files are
  // KEKKA.sr and KEKKA1.sr and not a name whose 0x92 swallows the "." of
  // ".sr" (KEKKA?.s.r on the host) or a section number's digit.
  const Tree before =
      inputs(kLineA + kCrLf + kCrLf + kLineB + kCrLf, kModel, settingsFile("KEKKA\x92"));
  const Outcome outcome = convert(before);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.console, kRecordA + kRecordB);
  EXPECT_EQ(outcome.after,
            with(before, {{"KEKKA.sr", kHeader + kRecordA}, {"KEKKA1.sr", kHeader + kRecordB}}));
}

TEST(Faults, DataFileOrTemplateThatIsNoFile) {
  // A directory, a FIFO or a link to a device is no file: the search for it
  // finds nothing, and nothing is opened (a FIFO would wait for a writer,
  // /dev/zero never end).
  struct Kind {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Kind kinds[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const Kind& kind : kinds) {
    for (const std::string name : {"DATA.TXT", "MODEL.sr"}) {
      TempDir dir;
      Tree before = inputs(kLineA + kCrLf);
      before.erase(name);
      writeTree(dir, before);
      kind.make(dir.path() / name);
      const RunResult result = runInDirectory(dir);
      EXPECT_EQ(result.exitStatus, 1) << kind.what << " " << name;
      EXPECT_EQ(result.output, name + kIsNotFound + kCrLf) << kind.what << " " << name;
      EXPECT_EQ(readTree(dir.path()), before) << kind.what << " " << name;
    }
  }
}

// ---- Lines past the text limit --------------------------------------------

TEST(Faults, DataLineLongerThanTheTextLimit) {
  // 32,767 bytes are a line; one byte more is "Out of string space", with
  // the records before it in the file.
  const std::string longest(32767, 'x');
  const std::string fieldsOfLongest = "\"P\"     0.00\"xxxxxxxx\" \"-\" \r\n";
  const Tree fits = inputs(kLineA + kCrLf + longest + kCrLf);
  const Outcome ok = convert(fits);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.after, with(fits, {{"OUT.sr", kHeader + kRecordA + fieldsOfLongest}}));

  const Tree tooLong = inputs(kLineA + kCrLf + longest + "x" + kCrLf + kLineB + kCrLf);
  const Outcome failed = convert(tooLong);
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.console, kRecordA + report("Out of string space", kConverter));
  EXPECT_EQ(failed.after, with(tooLong, {{"OUT.sr", kHeader + kRecordA}}));
}

TEST(Faults, TemplateNoteLineLongerThanTheTextLimit) {
  std::vector<std::string> lines = kModelLines;
  lines.back() = std::string(32768, 'n');
  const Tree before = inputs(kLineA + kCrLf, crLfLines(lines));
  const Outcome outcome = convert(before);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.console, report("Out of string space", kConverter));
  EXPECT_EQ(outcome.after, before);
}

// ---- NUL, Ctrl-Z and stray line-end bytes ----------------------------------

// Every read drops NUL bytes, wherever they stand: a NUL before every byte
// of the settings, the template and the data changes nothing.
TEST(Faults, NulBytesAnywhereAreDropped) {
  const std::string data = kLineA + kCrLf + kCrLf + kLineB + kCrLf;
  const Tree clean = inputs(data);
  const Outcome expected = convert(clean);
  ASSERT_EQ(expected.status, 0);

  const auto sprinkle = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      out += '\0';
      out += c;
    }
    return out + '\0';
  };
  Tree nul;
  for (const auto& [name, bytes] : clean) nul[name] = sprinkle(bytes);
  const Outcome outcome = convert(nul);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.console, expected.console);
  Tree wanted = nul;
  for (const auto& [name, bytes] : expected.after) {
    if (!clean.count(name)) wanted[name] = bytes;
  }
  EXPECT_EQ(outcome.after, wanted);
}

TEST(Faults, CtrlZEndsTheData) {
  // In the data: nothing after it is read, not even a line end before it is
  // needed. In the template before its last note line: the template ends
  // early ("Input past end of file") and no output file is made. After the
  // template's note lines it is never reached.
  const std::string data = kLineA + kCrLf + "\x1a" + kLineB + kCrLf;
  const Tree inData = inputs(data);
  const Outcome a = convert(inData);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.console, kRecordA);
  EXPECT_EQ(a.after, with(inData, {{"OUT.sr", kHeader + kRecordA}}));

  const Tree inDataLine = inputs(kLineA + "\x1a" + kCrLf + kLineB + kCrLf);
  const Outcome b = convert(inDataLine);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.after, with(inDataLine, {{"OUT.sr", kHeader + kRecordA}}));

  const std::string cutModel =
      kHeader.substr(0, kHeader.size() - 10) + "\x1a" + kHeader.substr(kHeader.size() - 10);
  const Tree inTemplate = inputs(kLineA + kCrLf, cutModel);
  const Outcome c = convert(inTemplate);
  EXPECT_EQ(c.status, 255);
  EXPECT_EQ(c.console, report("Input past end of file", kConverter));
  EXPECT_EQ(c.after, inTemplate);

  const Tree afterNotes = inputs(kLineA + kCrLf, kHeader + "\x1a" + "garbage");
  const Outcome d = convert(afterNotes);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.after, with(afterNotes, {{"OUT.sr", kHeader + kRecordA}}));
}

TEST(Faults, LoneCrAndLfInTheData) {
  struct Case {
    const char* what;
    std::string data;
    Tree outputs;
    std::string console;
  };
  const std::vector<Case> cases = {
      // A lone CR ends a line, as CR LF does.
      {"lone CR",
       kLineA + "\r" + kLineB + "\r",
       {{"OUT.sr", kHeader + kRecordA + kRecordB}},
       kRecordA + kRecordB},
      // A lone LF is part of the line: it counts as a byte of the fields,
      // and reaches the file as it is (the console shows it as a line end).
      {"lone LF",
       "   3\n.5 ABCDEFGH\r\n",
       {{"OUT.sr", kHeader + "\"P\"     3.50\"ABCDEFGH\" \"-\" \r\n"}},
       "\"P\"     3.50\"ABCDEFGH\" \"-\" \r\n"},
      {"LF in a text field",
       "       1ABC\nEFGH\r\n",
       {{"OUT.sr", kHeader + "\"P\"     1.00\"ABC\nEFGH\" \"-\" \r\n"}},
       "\"P\"     1.00\"ABC\r\nEFGH\" \"-\" \r\n"},
      // LF CR is text, not a line end; the line goes on to the next CR LF.
      {"LF CR",
       "       1AB\n\rCDEF\r\n",
       {{"OUT.sr", kHeader + "\"P\"     1.00\"AB\n\rCDEF\" \"-\" \r\n"}},
       "\"P\"     1.00\"AB\r\n\r\nCDEF\" \"-\" \r\n"},
      // A lone CR between two sections' lines is an empty line.
      {"CR CR",
       kLineA + "\r\r" + kLineB + "\r\n",
       {{"OUT.sr", kHeader + kRecordA}, {"OUT1.sr", kHeader + kRecordB}},
       kRecordA + kRecordB},
      // A data file of LF bytes alone is one record line of blank fields.
      {"LF alone",
       "\n\n\n",
       {{"OUT.sr", kHeader + "\"P\"     0.00\"\" \"-\" \r\n"}},
       "\"P\"     0.00\"\" \"-\" \r\n"},
  };
  for (const Case& c : cases) {
    const Tree before = inputs(c.data);
    const Outcome outcome = convert(before);
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_EQ(outcome.console, c.console) << c.what;
    EXPECT_EQ(outcome.after, with(before, c.outputs)) << c.what;
  }
}

// ---- Templates cut off -----------------------------------------------------

TEST(Faults, TemplateCutOffAtEveryLine) {
  // Every line of the header part is needed: a template that stops after
  // any of them ends the run with "Input past end of file" before an
  // output file exists, whether or not its last line has its line end.
  for (std::size_t kept = 0; kept < kModelLines.size(); ++kept) {
    std::string cut;
    for (std::size_t i = 0; i < kept; ++i) cut += kModelLines[i] + kCrLf;
    for (const std::string& model : {cut, cut.substr(0, cut.size() >= 2 ? cut.size() - 2 : 0)}) {
      const Tree before = inputs(kLineA + kCrLf, model);
      const Outcome outcome = convert(before);
      EXPECT_EQ(outcome.status, 255) << kept << " lines";
      EXPECT_EQ(outcome.console, report("Input past end of file", kConverter)) << kept << " lines";
      EXPECT_EQ(outcome.after, before) << kept << " lines";
    }
  }
  // The header part alone is enough.
  const Tree whole = inputs(kLineA + kCrLf, kHeader);
  EXPECT_EQ(convert(whole).after, with(whole, {{"OUT.sr", kHeader + kRecordA}}));
}

TEST(Faults, SettingsCutOffAtEveryLine) {
  // All eleven lines are read, whatever they hold: a settings file that
  // stops after any of its first ten ends the run before a file is made.
  const std::string settings = settingsFile();
  std::size_t end = 0;
  for (int kept = 0; kept <= 10; ++kept) {
    const Tree before = inputs(kLineA + kCrLf, kModel, settings.substr(0, end));
    const Outcome outcome = convert(before);
    EXPECT_EQ(outcome.status, 255) << kept << " lines";
    EXPECT_EQ(outcome.console, report("Input past end of file", kSettings)) << kept << " lines";
    EXPECT_EQ(outcome.after, before) << kept << " lines";
    end = settings.find(kCrLf, end) + 2;
  }
}

// ---- The section counter ---------------------------------------------------

TEST(Faults, BlankLinesUpToTheSectionCountersEnd) {
  // 32,767 blank lines advance the counter to its largest value: the next
  // section is numbered 32767 (eight bytes with the base OUT).
  std::string data = kLineA + kCrLf;
  for (int i = 0; i < 32767; ++i) data += kCrLf;
  const Tree last = inputs(data + kLineB + kCrLf);
  const Outcome ok = convert(last);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.console, kRecordA + kRecordB);
  EXPECT_EQ(ok.after,
            with(last, {{"OUT.sr", kHeader + kRecordA}, {"OUT32767.sr", kHeader + kRecordB}}));

  // One blank line more is "Overflow"; the file written before is complete.
  const Tree over = inputs(data + kCrLf + kLineB + kCrLf);
  const Outcome failed = convert(over);
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.console, kRecordA + report("Overflow", kConverter));
  EXPECT_EQ(failed.after, with(over, {{"OUT.sr", kHeader + kRecordA}}));
}

// ---- Binary garbage --------------------------------------------------------

// What any run must leave: exit 0, 1 or 255; a console that ends with a
// line end; after 255 a report of one of the program's codes; the input
// files unchanged; nothing but output files added, each of them starting
// with the format's first line.
void expectCleanEnd(const Tree& before, const Outcome& outcome, const std::string& what) {
  EXPECT_TRUE(outcome.status == 0 || outcome.status == 1 || outcome.status == 255) << what;
  if (!outcome.console.empty()) {
    EXPECT_TRUE(outcome.console.ends_with(kCrLf)) << what;
  }
  if (outcome.status == 255) {
    static const std::vector<std::string> messages = {
        "Syntax error",        "Illegal function call",  "Overflow", "Type mismatch",
        "Out of string space", "Input past end of file", "Disk full"};
    const bool known = std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
      return std::any_of(
          std::begin(kConversionSources), std::end(kConversionSources),
          [&](const char* source) { return outcome.console.ends_with(report(m, source)); });
    });
    EXPECT_TRUE(known) << what << ": " << outcome.console;
  }
  for (const auto& [name, bytes] : outcome.after) {
    if (const auto input = before.find(name); input != before.end()) {
      EXPECT_EQ(bytes, input->second) << what << ": " << name;
    } else {
      EXPECT_TRUE(name.starts_with("OUT") && name.ends_with(".sr")) << what << ": " << name;
      EXPECT_TRUE(bytes.starts_with("Sorem DATA  Ver 2.0\r\n")) << what << ": " << name;
    }
  }
}

TEST(Faults, BinaryGarbageAsTemplate) {
  // Raw garbage fails the version test of its first line; garbage after a
  // good first line has no usable header values. Neither makes a file.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const std::string raw = garbage(seed, 700);
    for (const std::string& model : {raw, std::string("Sorem DATA  Ver 2.0\r\n").append(raw)}) {
      const Tree before = inputs(kLineA + kCrLf, model);
      const Outcome outcome = convert(before);
      const std::string what = "seed " + std::to_string(seed);
      expectCleanEnd(before, outcome, what);
      EXPECT_NE(outcome.status, 0) << what;
      EXPECT_EQ(outcome.after, before) << what;
    }
  }
}

TEST(Faults, BinaryGarbageAfterAGoodHeader) {
  // The header part is sound; the template's record lines, never read, are
  // garbage, and so is what follows its pictures in a second template.
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    const std::string what = "seed " + std::to_string(seed);
    const Tree tail = inputs(kLineA + kCrLf, kHeader + garbage(seed, 700));
    EXPECT_EQ(convert(tail).after, with(tail, {{"OUT.sr", kHeader + kRecordA}})) << what;

    // Garbage in place of the pictures and the note line.
    std::string model;
    for (std::size_t i = 0; i < 14; ++i) model += kModelLines[i] + kCrLf;
    const Tree pictures = inputs(kLineA + kCrLf, model + garbage(seed, 700));
    expectCleanEnd(pictures, convert(pictures), what);
  }
}

TEST(Faults, BinaryGarbageAsData) {
  // Whatever the bytes, the run ends cleanly; and since every read drops
  // NUL bytes and stops at Ctrl-Z, the same garbage without its NULs and cut
  // at its first Ctrl-Z gives the same files and console.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const std::string what = "seed " + std::to_string(seed);
    const std::string bytes = garbage(seed, 4000);
    const Tree before = inputs(bytes);
    const Outcome outcome = convert(before);
    expectCleanEnd(before, outcome, what);

    std::string cleaned = bytes.substr(0, bytes.find('\x1a'));
    std::erase(cleaned, '\0');
    const Tree cleanBefore = inputs(cleaned);
    const Outcome clean = convert(cleanBefore);
    EXPECT_EQ(outcome.status, clean.status) << what;
    EXPECT_EQ(outcome.console, clean.console) << what;
    Tree expected = clean.after;
    expected["DATA.TXT"] = bytes;
    EXPECT_EQ(outcome.after, expected) << what;
  }
}

// ---- Standard output closed ------------------------------------------------

TEST(Faults, StandardOutputClosed) {
  // The console cannot be written: the conversion still runs to its end.
  // With standard input closed as well, the first files opened would take
  // both their numbers; record lines far beyond what the console holds back
  // make it write out during the run, and none of it may land in a file.
  std::string data;
  std::string first = kHeader;
  for (int i = 0; i < 5000; ++i) {
    data += kLineA + kCrLf;
    first += kRecordA;
  }
  const Tree before = inputs(data + kCrLf + kLineB + kCrLf);
  const Tree cut = inputs(kLineA + kCrLf, kHeader.substr(0, 100));
  ASSERT_GT(convert(before).console.size(), 2u * 64 * 1024);
  for (const bool closedInput : {false, true}) {
    RunOptions options;
    options.closedOutput = true;
    options.closedInput = closedInput;
    const Outcome outcome = convert(before, options);
    EXPECT_EQ(outcome.status, 0) << closedInput;
    EXPECT_EQ(outcome.after, with(before, {{"OUT.sr", first}, {"OUT1.sr", kHeader + kRecordB}}))
        << closedInput;

    // A failure report has nowhere to go either; the status still tells.
    const Outcome failed = convert(cut, options);
    EXPECT_EQ(failed.status, 255) << closedInput;
    EXPECT_EQ(failed.after, cut) << closedInput;
  }
}

// ---- Host faults -----------------------------------------------------------

TEST(Faults, SlowNonBlockingStandardOutput) {
  // Standard output is a non-blocking pipe whose reader waits half a second:
  // its writes answer "try again" long before the console text is out. The
  // program waits for the reader; every console byte arrives, and the
  // failure report after them too.
  std::string data;
  for (int i = 0; i < 20000; ++i) data += kLineA + kCrLf;
  const Tree ends = inputs(data);
  const Tree fails = inputs(data + std::string(32768, 'x') + kCrLf);
  for (const Tree& before : {ends, fails}) {
    const Outcome normal = convert(before);
    ASSERT_GT(normal.console.size(), 500000u);
    RunOptions options;
    options.slowNonBlockingOutput = true;
    const Outcome slow = convert(before, options);
    EXPECT_EQ(slow.status, normal.status);
    EXPECT_EQ(slow.console.size(), normal.console.size());
    EXPECT_TRUE(slow.console == normal.console);
    EXPECT_TRUE(slow.after == normal.after);
  }
  EXPECT_TRUE(convert(fails).console.ends_with(report("Out of string space", kConverter)));
}

TEST(Faults, PathEntryWithABackslashInAName) {
  // A directory named "x\y" (one host name) on PATH has no DOS form, so the
  // entry is left out: it is never read as the directory x/y, whose settings
  // file stays unseen.
  TempDir dir;
  writeTree(dir, {{"MODEL.sr", kModel}, {"DATA.TXT", kLineA + kCrLf}});
  fs::create_directory(dir.path() / "x\\y");
  dir.write("x/y/TORMEX.MEM", settingsFile());
  RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = {"PATH=" + (dir.path() / "x\\y").string(), "LANG=C.UTF-8"};
  const RunResult result = runProgram(options);
  EXPECT_EQ(result.exitStatus, 1);
  // "  TORMEX.MEM ファイルが見つかりません"
  EXPECT_EQ(result.output,
            "  TORMEX.MEM \x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8"
            "\x82\xdc\x82\xb9\x82\xf1\r\n");
  EXPECT_FALSE(readTree(dir.path()).count("OUT.sr"));
}

// Runs the program with the output directory RO a read-only file system (a
// tmpfs of a mount namespace of its own) holding the files of files; false
// when the host allows no such namespace.
bool convertOnReadOnlyFileSystem(const Tree& tree, const Tree& files, Outcome& outcome) {
  TempDir dir;
  writeTree(dir, tree);
  const fs::path mountPoint = dir.path() / "RO";
  fs::create_directory(mountPoint);
  int channel[2];
  if (::pipe(channel) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    bool ready = ::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) == 0;
    if (ready && uid != 0) {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    ready = ready && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tormex-test", mountPoint.c_str(), "tmpfs", 0, nullptr) == 0;
    if (ready) {
      for (const auto& [name, bytes] : files) writeFile(mountPoint / name, bytes);
      ready = ::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    std::string answer = "-";
    if (ready) {
      const RunResult result = runInDirectory(dir);
      answer = std::to_string(result.exitStatus) + " " + maskReportLine(result.output);
    }
    const ssize_t written = ::write(channel[1], answer.data(), answer.size());
    ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (answer.empty() || answer == "-") return false;
  const std::size_t space = answer.find(' ');
  outcome.status = std::stoi(answer.substr(0, space));
  outcome.console = answer.substr(space + 1);
  outcome.after = readTree(dir.path());
  return true;
}

TEST(Faults, ReadOnlyFileSystem) {
  // A file to be made, or one to be replaced, on a read-only file system is
  // "Permission denied", as on a write-protected disk: not the "Path/File
  // access error" of a read-only file.
  const Tree before = inputs(kLineA + kCrLf, kModel, settingsFile("RO\\OUT"));
  for (const Tree& files : {Tree{}, Tree{{"OUT.sr", "old"}}}) {
    Outcome outcome;
    if (!convertOnReadOnlyFileSystem(before, files, outcome)) {
      GTEST_SKIP() << "no mount namespace for a read-only file system";
    }
    EXPECT_EQ(outcome.status, 255) << files.size();
    EXPECT_EQ(outcome.console, report("Permission denied", kWriter)) << files.size();
    EXPECT_EQ(outcome.after, before) << files.size();
  }
}

TEST(Faults, RelativeNameOf126Bytes) {
  // Against the 129-byte limit the working directory counts as the root:
  // "C:", "\\" and a relative name of 126 bytes fit, in any directory; one
  // byte more is "Bad file name".
  std::string directories;
  for (int i = 0; i < 13; ++i) directories += "ABCDEFGH\\";
  for (const std::string& name : {directories + "DATA1.TXT", directories + "DATA12.TXT"}) {
    std::string host = name;
    std::replace(host.begin(), host.end(), '\\', '/');
    const Tree before = with(inputs(""), {{host, kLineA + kCrLf}});
    const Tree settings = {{"TORMEX.MEM", settingsFile("OUT", name)}};
    const Outcome outcome = convert(with(before, settings));
    if (name.size() == 126) {
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.after, with(with(before, settings), {{"OUT.sr", kHeader + kRecordA}}));
    } else {
      ASSERT_EQ(name.size(), 127u);
      EXPECT_EQ(outcome.status, 255);
      EXPECT_EQ(outcome.console, report("Bad file name", kDriver));
      EXPECT_EQ(outcome.after, with(before, settings));
    }
  }
}

TEST(Faults, DoubleByteLeadBeforeASeparatorOrControlByte) {
  // In "A\x81/B" the 0x81 pairs with the "/": one name part, which the host
  // would take for the directory A\x81 and the file B.sr in it. A lead byte
  // before a byte that is no second byte makes the name "Bad file name", so
  // no file appears in that directory, nor one with a control byte.
  for (const std::string base : {"A\x81/B", "\x81\x01X"}) {
    TempDir dir;
    const Tree before = inputs(kLineA + kCrLf, kModel, settingsFile(base));
    writeTree(dir, before);
    fs::create_directory(dir.path() / "A\x81");
    const RunResult result = runInDirectory(dir);
    EXPECT_EQ(result.exitStatus, 255) << base;
    EXPECT_EQ(maskReportLine(result.output), report("Bad file name", kWriter)) << base;
    EXPECT_EQ(readTree(dir.path()), before) << base;
  }
}

TEST(Faults, ColonInsideATemplateOrOutputName) {
  // Only a ":" as the second byte is a drive: the template MODEL.Y:Z is
  // MODEL.SR, the output base OUT.Y:ZZZZZZZZ is OUT.
  const Tree before =
      inputs(kLineA + kCrLf, kModel, settingsFile("OUT.Y:ZZZZZZZZ", "DATA.TXT", "MODEL.Y:Z"));
  const Outcome outcome = convert(before);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.console, kRecordA);
  EXPECT_EQ(outcome.after, with(before, {{"OUT.sr", kHeader + kRecordA}}));
}

// ---- The promise and its proof --------------------------------------------

// docs/faults.md names a test for each row: every one of them must exist,
// and every fault test must be named there.
TEST(FaultsDocument, NamesEveryFaultTestAndOnlyTestsThatExist) {
  const std::string document = readFile(sourceDir() / "docs" / "faults.md");
  const std::string source = readFile(sourceDir() / "tests" / "e2e" / "faults_test.cpp");
  std::vector<std::string> defined;
  for (const std::string opening : {"\nTEST(Faults, ", "\nTEST_P(DiskFull, "}) {
    for (auto at = source.find(opening); at != std::string::npos;
         at = source.find(opening, at + 1)) {
      const std::size_t start = at + opening.size();
      const std::string name = source.substr(start, source.find(')', start) - start);
      defined.push_back(opening.starts_with("\nTEST_P") ? "Limits/DiskFull." + name
                                                        : "Faults." + name);
    }
  }
  ASSERT_FALSE(defined.empty());
  for (const auto& name : defined) {
    EXPECT_NE(document.find("`" + name + "`"), std::string::npos) << name << " is not in faults.md";
  }
  for (const std::string prefix : {"`Faults.", "`Limits/DiskFull."}) {
    for (auto at = document.find(prefix); at != std::string::npos;
         at = document.find(prefix, at + 1)) {
      const std::string name = document.substr(at + 1, document.find('`', at + 1) - at - 1);
      EXPECT_NE(std::find(defined.begin(), defined.end(), name), defined.end())
          << name << " in faults.md is no test";
    }
  }
  // The cases named in the table: "case `name`" and "cases `a`, `b`".
  for (auto at = document.find("case"); at != std::string::npos;
       at = document.find("case", at + 1)) {
    std::size_t tick = document.find_first_not_of("s ", at + 4);
    while (tick != std::string::npos && document[tick] == '`') {
      const std::size_t end = document.find('`', tick + 1);
      const std::string name = document.substr(tick + 1, end - tick - 1);
      EXPECT_TRUE(fs::is_directory(sourceDir() / "tests" / "e2e" / "cases" / name))
          << "case " << name << " in faults.md does not exist";
      tick = document.find_first_not_of(", ", end + 1);
    }
  }
}

}  // namespace
}  // namespace tormex::test
