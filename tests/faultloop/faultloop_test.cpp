// The fault loop: the program built with the fault seam runs three
// conversions again and again, the Nth call to the host's file system failing
// (once, or from then on for good) with EIO, ENOSPC, EACCES or EMFILE, for
// N = 1, 2, ... until a run makes fewer calls than N. Every run must end
// cleanly: status 0, 1 or 255, no signal, no sanitizer report, no hang; a
// 255 ends with a failure report and a 1 with one of the program's own
// lines; every output file left is the fault-free run's file or the start of
// it, at most one of them cut short, and no other file appears; a run that
// ends with 0 has lost nothing, and a fault returned to the program ends
// with a report or a message unless the program rightly does without the
// call that failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/testsupport.h"
#include "textio/failure.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

struct Scenario {
  const char* name;
  Tree inputs;
  std::vector<std::string> environment;
  // Only every stride-th N past the first calls (which open and look up
  // the files) is tried: the many block reads and writes in between are
  // alike.
  long fullUpTo = 0;
  long stride = 1;
};

Tree exampleFiles() {
  Tree tree;
  for (const char* name : {"TORMEX.MEM", "MODEL.sr", "SOKUTEI.TXT"}) {
    tree[name] = readFile(sourceDir() / "examples" / name);
  }
  return tree;
}

Scenario makeScenario(const std::string& which) {
  Scenario s;
  s.environment = baseEnvironment();
  Tree example = exampleFiles();
  if (which == "example") {
    s.name = "the example";
    s.inputs = example;
  } else if (which == "velka") {
    // The settings file is found through VELKA, in a directory of its own.
    s.name = "settings found through VELKA";
    s.inputs = {{"SET/TORMEX.MEM", example.at("TORMEX.MEM")},
                {"MODEL.sr", example.at("MODEL.sr")},
                {"SOKUTEI.TXT", example.at("SOKUTEI.TXT")}};
    s.environment.push_back("VELKA=NONE;SET");
  } else {
    s.name = "three sections of 20,000 lines";
    std::string data;
    for (int section = 0; section < 3; ++section) {
      if (section > 0) data += "\r\n";
      for (int i = 0; i < 20000; ++i) data += "12.5    103.25  ABCD    A\r\n";
    }
    s.inputs = example;
    s.inputs["SOKUTEI.TXT"] = data;
    s.fullUpTo = 60;
    s.stride = 4;
  }
  return s;
}

// The program's own one-line messages, in Shift-JIS.
const std::vector<std::string> kMessageEndings = {
    "\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2",  // が見つからない
    // ファイルが見つかりません
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82"
    "\xf1",
    "\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xc8\x82\xa2\x44\x41\x54\x41\x20\x56\x65\x72\x82\xc5\x82"
    "\xb7",  // 対応してないDATA Verです
    "\x82\xcc\x8c\xa9\x8f\x6f\x82\xb5\x92\x6c\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7",
    // の見出し値が範囲外です
    "\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82"
    "\xb7",  // のファイル名が長すぎます
};

// The last line of the console, without its CR LF; empty when the console
// does not end with CR LF.
std::string lastLine(const std::string& console) {
  if (!console.ends_with("\r\n")) return {};
  const std::string body = console.substr(0, console.size() - 2);
  const std::size_t start = body.rfind("\r\n");
  return start == std::string::npos ? body : body.substr(start + 2);
}

// "<message> in module <name> at address SSSS:LLLL", the message one of the
// program's failure texts.
bool isFailureReport(const std::string& line) {
  const std::size_t in = line.find(" in module ");
  const std::size_t at = line.find(" at address ");
  if (in == std::string::npos || at == std::string::npos || at + 12 + 9 != line.size()) {
    return false;
  }
  const std::string message = line.substr(0, in);
  for (int code = 1; code < 256; ++code) {
    if (isFailureCode(code) && failureMessage(code) == message) return true;
  }
  return false;
}

// The host calls whose failure the program may rightly do without: a run
// in which only these failed may end normally. A file that was only read
// loses nothing when its close fails. A name is looked for by its spelling
// and then in its directory's listing; a failed look is "not there", so a
// run that still ends normally, with the fault-free run's files and
// console, found the name the other way or did not need it. A file whose
// identity is unknown is told from the others by its full name. Past the
// eleven lines of the settings file the program only looks for lines to
// warn about: what cannot be read there was never going to be used.
const std::set<std::string> kCallsDoneWithout = {
    "close of an input",
    "stat of a missing name",
    "stat of an existing name",
    "open of a directory",
    "read of a directory",
    "fstat for a file's identity",
    "read at the end of the settings file",
};

struct FaultRun {
  RunResult result;
  Tree after;
  long calls = -1;
  std::vector<std::string> failedCalls;  // the kinds of call made to fail
};

class FaultLoop : public ::testing::TestWithParam<std::tuple<std::string, int>> {
 protected:
  FaultRun run(const Scenario& scenario, long failAt, bool always, int error) {
    TempDir dir;
    for (const auto& [name, bytes] : scenario.inputs) dir.write(name, bytes);
    const fs::path countFile = counts_.path() / "calls";
    fs::remove(countFile);
    RunOptions options;
    options.workingDirectory = dir.path();
    options.environment = scenario.environment;
    options.environment.push_back("TORMEX_FAULT_CALLS=" + countFile.string());
    if (failAt > 0) {
      options.environment.push_back("TORMEX_FAULT_AT=" + std::to_string(failAt));
      options.environment.push_back(std::string("TORMEX_FAULT_MODE=") +
                                    (always ? "always" : "once"));
      options.environment.push_back("TORMEX_FAULT_ERROR=" + std::to_string(error));
    }
    options.timeLimitSeconds = 60;
    FaultRun r;
    r.result = runProgram(options);
    // The run's directory, which differs from run to run, as <dir>.
    const std::string path = dir.path().string();
    for (auto at = r.result.errors.find(path); at != std::string::npos;
         at = r.result.errors.find(path, at)) {
      r.result.errors.replace(at, path.size(), "<dir>");
    }
    r.after = readTree(dir.path());
    if (fs::exists(countFile)) {
      const std::vector<std::string> lines = readLines(countFile);
      if (!lines.empty()) r.calls = std::stol(lines.front());
      r.failedCalls.assign(lines.begin() + (lines.empty() ? 0 : 1), lines.end());
    }
    return r;
  }

  TempDir counts_;
};

TEST_P(FaultLoop, EveryRunEndsCleanlyAndLosesNothingComplete) {
  const auto& [which, error] = GetParam();
  const Scenario scenario = makeScenario(which);
  const FaultRun clean = run(scenario, 0, false, 0);
  ASSERT_EQ(clean.result.exitStatus, 0) << clean.result.output;
  // The fault-free run says nothing but warnings about the data.
  for (std::size_t start = 0; start < clean.result.errors.size();) {
    const std::size_t end = clean.result.errors.find('\n', start);
    ASSERT_NE(end, std::string::npos) << clean.result.errors;
    EXPECT_NE(clean.result.errors.substr(start, end - start).find(": warning: "), std::string::npos)
        << clean.result.errors;
    start = end + 1;
  }
  ASSERT_GT(clean.calls, 0);
  Tree outputs;
  for (const auto& [name, bytes] : clean.after) {
    if (!scenario.inputs.count(name)) outputs[name] = bytes;
  }
  ASSERT_FALSE(outputs.empty());

  long runs = 0;
  std::map<int, long> ends;
  long outputCloses = 0;  // runs in which the close of an output file failed
  long reportedOutputCloses = 0;
  for (const bool always : {false, true}) {
    for (long n = 1;; n += (n < scenario.fullUpTo ? 1 : scenario.stride)) {
      const FaultRun r = run(scenario, n, always, error);
      ++runs;
      ++ends[r.result.exitStatus];
      const std::string what = std::string(scenario.name) + ", call " + std::to_string(n) +
                               (always ? " and every later one" : " once") + ", errno " +
                               std::to_string(error);
      ASSERT_EQ(r.result.signal, 0) << what;
      ASSERT_GE(r.calls, 0) << what << ": no count of the calls";
      EXPECT_EQ(r.result.errors.find("Sanitizer"), std::string::npos) << what << r.result.errors;
      EXPECT_EQ(r.result.errors.find("runtime error"), std::string::npos)
          << what << r.result.errors;
      const int status = r.result.exitStatus;
      EXPECT_TRUE(status == 0 || status == 1 || status == 255) << what << ": " << status;
      // Standard error explains every end but the normal one, whatever the
      // host said; a normal end leaves it without an explanation, as the
      // fault-free run does (with its warnings about the data).
      if (status == 0) {
        EXPECT_EQ(r.result.errors, clean.result.errors) << what;
      } else {
        EXPECT_TRUE(r.result.errors.starts_with("tormex: ")) << what << ": " << r.result.errors;
      }
      const std::string line = lastLine(r.result.output);
      if (status == 255) {
        EXPECT_TRUE(isFailureReport(line)) << what << ": " << r.result.output;
      } else if (status == 1) {
        bool known = false;
        for (const auto& ending : kMessageEndings) known = known || line.ends_with(ending);
        EXPECT_TRUE(known) << what << ": " << r.result.output;
      }
      int cut = 0;
      for (const auto& [name, bytes] : r.after) {
        if (const auto input = scenario.inputs.find(name); input != scenario.inputs.end()) {
          EXPECT_TRUE(bytes == input->second) << what << ": the input " << name << " changed";
          continue;
        }
        const auto expected = outputs.find(name);
        if (expected == outputs.end()) {
          ADD_FAILURE() << what << ": a file " << name << " appeared";
          continue;
        }
        if (bytes == expected->second) continue;
        EXPECT_TRUE(expected->second.starts_with(bytes))
            << what << ": " << name << " is no start of the fault-free file";
        ++cut;
      }
      EXPECT_LE(cut, 1) << what;
      if (status == 0) {
        EXPECT_TRUE(r.after == clean.after) << what << ": a run that ended normally lost files";
        EXPECT_TRUE(r.result.output == clean.result.output) << what;
        for (const std::string& call : r.failedCalls) {
          EXPECT_TRUE(kCallsDoneWithout.count(call))
              << what << ": the " << call << " failed and the run ended normally";
        }
      }
      for (const std::string& call : r.failedCalls) {
        if (call != "close of an output") continue;
        ++outputCloses;
        if (status == 255) ++reportedOutputCloses;
      }
      if (HasFailure()) return;
      if (r.calls < n) break;
    }
  }
  // Some run made the close of an output file fail, and every such run ended
  // with a report.
  EXPECT_GT(outputCloses, 0);
  EXPECT_EQ(reportedOutputCloses, outputCloses);
  std::cout << "fault loop: " << scenario.name << ", errno " << error << ": " << runs << " runs ("
            << clean.calls << " host calls without a fault): " << ends[0] << " ended normally, "
            << ends[1] << " with a message, " << ends[255] << " with a report\n";
  RecordProperty("runs", static_cast<int>(runs));
}

INSTANTIATE_TEST_SUITE_P(Host, FaultLoop,
                         ::testing::Combine(::testing::Values("example", "velka", "sections"),
                                            ::testing::Values(EIO, ENOSPC, EACCES, EMFILE)),
                         [](const ::testing::TestParamInfo<FaultLoop::ParamType>& info) {
                           const int error = std::get<1>(info.param);
                           const char* name = error == EIO      ? "EIO"
                                              : error == ENOSPC ? "ENOSPC"
                                              : error == EACCES ? "EACCES"
                                                                : "EMFILE";
                           return std::get<0>(info.param) + "_" + name;
                         });

}  // namespace
}  // namespace tormex::test
