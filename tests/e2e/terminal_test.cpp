// The console as a person sees it: the built program run in a pseudo-terminal
// of its own (CI has none), and with a standard output that cannot be written.
//
// What each suite needs of the program besides the console:
//   Terminal                 the locator (works with the driver alone)
//   TerminalNeedsSettings    the channels and the settings reader
//   TerminalNeedsConverter   the whole conversion: channels, settings,
//                            pictures, the writer and the converter
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "conv/converter.h"
#include "support/testsupport.h"
#include "textio/channels.h"
#include "textio/console.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Long enough for a sanitizer build on a busy machine; only a program that
// hangs ever meets it.
constexpr auto kPatience = std::chrono::seconds(30);

const std::string kPrompt = "Hit any key to return to system";

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

constexpr tcflag_t kCookedFlags = ICANON | ECHO | ISIG;

// The program in a pseudo-terminal of 80 columns: standard output (and
// error) on the terminal, standard input on it too or on /dev/null, or
// standard output on a pipe while standard input stays on the terminal.
// The test keeps the terminal's other side open, so it can read its
// settings at any time, also after the program has ended. Keys typed ahead
// are typed (and echoed) before the program starts.
class PtyRun {
 public:
  enum class Wiring { BothOnTerminal, InputFromDevNull, OutputToPipe };

  PtyRun(const fs::path& directory, Wiring wiring = Wiring::BothOnTerminal,
         std::vector<std::string> environment = baseEnvironment(),
         const std::string& typedAhead = "") {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The terminal as a person has it, except that LF is not turned into
    // CR LF on the way out: the test sees the bytes as the program wrote them.
    ::tcgetattr(slave_, &initial_);
    initial_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    ::tcsetattr(slave_, TCSANOW, &initial_);
    ::tcgetattr(slave_, &initial_);
    if (!typedAhead.empty()) type(typedAhead);
    int pipeEnds[2] = {-1, -1};
    if (wiring == Wiring::OutputToPipe && ::pipe(pipeEnds) != 0) ADD_FAILURE() << "pipe failed";
    const int null = wiring == Wiring::InputFromDevNull ? ::open("/dev/null", O_RDONLY) : -1;
    RunOptions options;
    options.workingDirectory = directory;
    options.environment = std::move(environment);
    StandardHandles handles;
    handles.input = wiring == Wiring::InputFromDevNull ? null : slave_;
    handles.output = wiring == Wiring::OutputToPipe ? pipeEnds[1] : slave_;
    handles.error = slave_;
    pid_ = startProgram(options, handles, slave_);
    if (null >= 0) ::close(null);
    if (wiring == Wiring::OutputToPipe) {
      ::close(pipeEnds[1]);
      pipe_ = pipeEnds[0];
    }
  }

  ~PtyRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {master_, slave_, pipe_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // What the terminal has shown so far.
  const std::string& screen() const { return screen_; }
  // What went to the pipe, when standard output is one.
  const std::string& piped() const { return piped_; }

  bool ended() {
    poll(0);
    return ended_;
  }

  // Reads until the terminal shows text; false when the program ended
  // without showing it.
  bool waitForScreen(const std::string& text) {
    return waitFor([&] { return screen_.find(text) != std::string::npos; });
  }

  // Reads until the program has put the terminal into the key wait's mode
  // (no echo, one key at a time, no signal keys).
  bool waitForKeyWaitMode() {
    return waitFor([&] { return (settings().c_lflag & kCookedFlags) == 0; });
  }

  // Keys typed on the terminal.
  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "typing failed";
    }
  }

  // Types the key again and again until the program ends: the first keys
  // may fall into the pause before the wait and be discarded.
  void typeUntilEnded(const std::string& key) {
    const auto deadline = Clock::now() + kPatience;
    while (!ended() && Clock::now() < deadline) {
      type(key);
      const auto next = Clock::now() + std::chrono::milliseconds(500);
      while (!ended() && Clock::now() < next) poll(50);
    }
  }

  void sendSignal(int signalNumber) { ::kill(pid_, signalNumber); }

  // Reads until the program has ended and everything it wrote is read.
  void finish() {
    waitFor([] { return false; });
    if (!ended_) {
      ADD_FAILURE() << "the program did not end";
      return;
    }
    finalSettings_ = settings();
    ::close(slave_);
    slave_ = -1;
    drain(master_, screen_);
    if (pipe_ >= 0) drain(pipe_, piped_);
  }

  int exitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  int endingSignal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
  const termios& initialSettings() const { return initial_; }
  const termios& finalSettings() const { return finalSettings_; }

 private:
  termios settings() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }

  template <typename Done>
  bool waitFor(Done done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
      if (ended_ || Clock::now() >= deadline) return done();
      poll(50);
    }
    return true;
  }

  // Reads what is there (waiting up to timeoutMs for something) and notes
  // whether the program has ended.
  void poll(int timeoutMs) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {pipe_, POLLIN, 0}};
    const nfds_t count = pipe_ >= 0 ? 2 : 1;
    if (::poll(fds, count, timeoutMs) > 0) {
      readSome(master_, fds[0].revents, screen_);
      if (count == 2) readSome(pipe_, fds[1].revents, piped_);
    }
    if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  }

  static void readSome(int fd, short revents, std::string& into) {
    if ((revents & POLLIN) == 0) return;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  }

  // Everything left, up to the end of the data (EIO for a terminal whose
  // other side is closed).
  static void drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      into.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int pipe_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  termios initial_{};
  termios finalSettings_{};
  std::string screen_;
  std::string piped_;
};

// The test's own terminal settings come back after the program.
void expectSettingsRestored(const PtyRun& run) {
  EXPECT_EQ(run.finalSettings().c_lflag, run.initialSettings().c_lflag);
  EXPECT_EQ(run.finalSettings().c_iflag, run.initialSettings().c_iflag);
  EXPECT_EQ(run.finalSettings().c_cc[VMIN], run.initialSettings().c_cc[VMIN]);
}

// Shift-JIS texts and their UTF-8 forms.
// " ファイルが見つかりません"
const std::string kCannotBeFoundUtf8 =
    " \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8c\xe8\xa6\x8b\xe3\x81\xa4\xe3"
    "\x81\x8b\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93";
// 日本語 (93 FA 96 7B 8C EA), ｶﾀｶﾅ (B6 C0 B6 C5), ① (87 40), then \ and ~.
const std::string kMixedSjis = "\x93\xfa\x96\x7b\x8c\xea \xb6\xc0\xb6\xc5 \x87\x40 \\~";
const std::string kMixedUtf8 =
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xef\xbd\xb6\xef\xbe\x80\xef\xbd\xb6\xef\xbe\x85 "
    "\xe2\x91\xa0 \\~";

// A conversion setup: TORMEX.MEM, the template MODEL.sr with two text
// columns (picture "@", the whole text), and DATA.TXT. Column 1 is the
// default text P; column 2 is field 1 of width 100, so the whole data line.
// A data line L is thus shown as the record line "P" "L" and a blank:
// 7 characters more than L.
void writeSetup(const TempDir& dir, const std::string& data) {
  dir.write("TORMEX.MEM",
            "settings\r\nDATA.TXT\r\noutput base\r\nRESULT\r\ntemplate\r\nMODEL\r\n"
            "field width\r\n100\r\nfield numbers\r\n0,1\r\nP,-\r\n");
  std::string model = "Sorem DATA  Ver 2.0\r\n";
  for (int line = 0; line < 10; ++line) {
    model += line == 0 ? "      0.000      2.000      0.000\r\n"
                       : "      0.000      0.000      0.000\r\n";
  }
  model += "    0    0\r\n";
  model += "       1       0\r\n";
  model += "   1 100   1 100\r\n";
  model += "@\r\n@\r\n";
  dir.write("MODEL.sr", model);
  dir.write("DATA.TXT", data);
}

std::string recordLine(const std::string& dataLine) { return "\"P\" \"" + dataLine + "\" "; }

// Data lines of the given length, each different.
std::string dataLines(int count, std::size_t length) {
  std::string data;
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(length, '.');
    data += line + "\r\n";
  }
  return data;
}

// A normal run with standard output on a pipe: what the output files hold
// when nothing disturbs the program.
std::map<std::string, std::string> referenceFiles(const std::string& data) {
  TempDir dir;
  writeSetup(dir, data);
  const RunResult result = runInDirectory(dir);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  return readTree(dir.path());
}

// ---------------------------------------------------------------------------

TEST(Terminal, JapaneseMessageIsShownInUtf8) {
  // Whatever the locale, unless it is a Shift-JIS one, the terminal gets UTF-8.
  for (const std::string locale : {"LANG=C.UTF-8", "LC_ALL=C", ""}) {
    TempDir dir;
    std::vector<std::string> env = {"PATH=/nonexistent"};
    if (!locale.empty()) env.push_back(locale);
    PtyRun run(dir.path(), PtyRun::Wiring::BothOnTerminal, env);
    run.finish();
    // The message, then the explanation on standard error, which shares the
    // terminal.
    EXPECT_EQ(run.screen(),
              "  TORMEX.MEM" + kCannotBeFoundUtf8 +
                  "\r\ntormex: error: TORMEX.MEM is neither in the current directory \"" +
                  dir.path().string() +
                  "\" nor in the directories of PATH, searched in order: \"/nonexistent\"; "
                  "VELKA (unset) would name the directories to search instead\n")
        << locale;
    EXPECT_EQ(run.exitStatus(), 1) << locale;
  }
}

// A settings file of ten lines: "Input past end of file" at its eleventh read.
void writeTenLineSettings(const TempDir& dir) {
  dir.write("TORMEX.MEM",
            "settings\r\nDATA.TXT\r\noutput base\r\nRESULT\r\ntemplate\r\nMODEL\r\n"
            "field width\r\n8\r\nfield numbers\r\n1,2\r\n");
}

const std::string kReportOnScreen =
    "\r\nInput past end of file in module tormex   at address 0011:????\r\n";

// What standard error says after that report, in the same directory.
std::string tenLineSettingsExplanation(const TempDir&) {
  return "tormex: TORMEX.MEM: error: Input past end of file after line 10, at the end of the "
         "file: settings line 11 (the default texts)\ntormex: note: a settings file has eleven "
         "lines, each ending in CR LF\n";
}

TEST(TerminalNeedsSettings, FailureReportThenThePromptAndOneKey) {
  // Ctrl-C is a key like any other during the wait.
  for (const std::string key : {"x", "\x03"}) {
    TempDir dir;
    writeTenLineSettings(dir);
    // A key typed before the prompt does not count. It is typed before the
    // program starts, so that its echo comes first: typed after the start,
    // it could be echoed anywhere in the report on a busy machine.
    PtyRun run(dir.path(), PtyRun::Wiring::BothOnTerminal, baseEnvironment(), "e");
    ASSERT_TRUE(run.waitForScreen(kPrompt)) << maskReportLine(run.screen());
    ASSERT_TRUE(run.waitForKeyWaitMode());
    // Well beyond the pause: the early key must not have ended the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(run.ended()) << "a key typed before the prompt ended the wait";
    run.typeUntilEnded(key);
    run.finish();
    // The early key was echoed while the terminal was still cooked; the
    // report starts on a line of its own and the keys of the wait are not
    // shown.
    std::string screen = maskReportLine(run.screen());
    ASSERT_TRUE(screen.starts_with("e")) << screen;
    screen.erase(0, 1);
    // The explanation comes before the prompt, to be read during the wait.
    EXPECT_EQ(screen,
              kReportOnScreen + tenLineSettingsExplanation(dir) + "\r\n" + kPrompt + "\r\n");
    EXPECT_EQ(run.exitStatus(), 255);
    EXPECT_EQ(run.endingSignal(), 0);
    expectSettingsRestored(run);
  }
}

TEST(TerminalNeedsSettings, SignalDuringTheKeyWaitRestoresTheTerminal) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    TempDir dir;
    writeTenLineSettings(dir);
    PtyRun run(dir.path());
    ASSERT_TRUE(run.waitForScreen(kPrompt));
    ASSERT_TRUE(run.waitForKeyWaitMode());
    run.sendSignal(signalNumber);
    run.finish();
    EXPECT_EQ(run.endingSignal(), signalNumber);
    expectSettingsRestored(run);
  }
}

TEST(TerminalNeedsSettings, NoPromptUnlessBothEndsAreTerminals) {
  {
    TempDir dir;
    writeTenLineSettings(dir);
    PtyRun run(dir.path(), PtyRun::Wiring::InputFromDevNull);
    run.finish();
    EXPECT_EQ(maskReportLine(run.screen()), kReportOnScreen + tenLineSettingsExplanation(dir));
    EXPECT_EQ(run.exitStatus(), 255);
  }
  {
    TempDir dir;
    writeTenLineSettings(dir);
    PtyRun run(dir.path(), PtyRun::Wiring::OutputToPipe);
    run.finish();
    EXPECT_EQ(maskReportLine(run.piped()), kReportOnScreen);
    // Standard error stays on the terminal.
    EXPECT_EQ(run.screen(), tenLineSettingsExplanation(dir));
    EXPECT_EQ(run.exitStatus(), 255);
    expectSettingsRestored(run);
  }
}

TEST(TerminalNeedsConverter, RecordLineWithShiftJisAndKatakanaIsShownInUtf8) {
  TempDir dir;
  writeSetup(dir, kMixedSjis + "\r\n");
  PtyRun run(dir.path());
  run.finish();
  EXPECT_EQ(run.screen(), recordLine(kMixedUtf8) + "\r\n");
  EXPECT_EQ(run.exitStatus(), 0);
  // The file keeps the Shift-JIS bytes.
  const std::string file = readFile(dir.path() / "RESULT.sr");
  EXPECT_NE(file.find(recordLine(kMixedSjis) + "\r\n"), std::string::npos);
}

// A Shift-JIS locale of its own, made with localedef in dir (LOCPATH);
// false when the host cannot make one.
bool makeShiftJisLocale(const fs::path& dir) {
  const std::string command = "localedef --no-warnings=ascii -i ja_JP -f SHIFT_JIS '" +
                              (dir / "ja_JP.SJIS").string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(TerminalNeedsConverter, RecordLineKeepsItsBytesInAShiftJisLocale) {
  TempDir locales;
  if (!makeShiftJisLocale(locales.path())) GTEST_SKIP() << "localedef cannot make ja_JP.SJIS";
  TempDir dir;
  writeSetup(dir, kMixedSjis + "\r\n");
  std::vector<std::string> env = baseEnvironment();
  env.push_back("LOCPATH=" + locales.path().string());
  env.push_back("LC_ALL=ja_JP.SJIS");
  PtyRun run(dir.path(), PtyRun::Wiring::BothOnTerminal, env);
  run.finish();
  EXPECT_EQ(run.screen(), recordLine(kMixedSjis) + "\r\n");
  EXPECT_EQ(run.exitStatus(), 0);
}

// What the terminal's other side can read within the time given, stopping
// early once it ends with until.
std::string readTerminal(int master, const std::string& until, std::chrono::milliseconds patience) {
  std::string got;
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline && (until.empty() || !got.ends_with(until))) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(TerminalNeedsConverter, EachRecordLineReachesTheTerminalBeforeTheNextIsMade) {
  // In this process, with standard output on a terminal: the second data
  // line is too long to be read, so the conversion stops at it. By then the
  // first record line, and nothing of the second, is on the terminal.
  TempDir dir;
  writeSetup(dir, "first\r\n" + std::string(32768, 'x') + "\r\n");
  Settings settings;
  settings.dataFileName = "DATA.TXT";
  settings.outputBaseName = "RESULT";
  settings.templateFileName = "MODEL.sr";
  settings.fieldWidth = 100;
  settings.fieldNumbers[2] = 1;
  settings.defaultTexts[1] = "P";
  settings.defaultTexts[2] = "-";

  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  ::tcsetattr(slave, TCSANOW, &raw);
  const int savedOutput = ::dup(STDOUT_FILENO);
  ::dup2(slave, STDOUT_FILENO);
  std::string shown;
  {
    const WorkingDirectory cwd(dir.path());
    consoleStart();
    DataWarnings warnings;
    const Raised raised = failureOf([&] { convertProfileData(settings, warnings); });
    EXPECT_EQ(raised, FailureCode::OutOfStringSpace);
    shown = readTerminal(master, "\r\n", std::chrono::seconds(2));
    shown += readTerminal(master, "", std::chrono::milliseconds(100));
    closeAllChannelsQuietly();
    consoleFinish();
  }
  ::dup2(savedOutput, STDOUT_FILENO);
  ::close(savedOutput);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(shown, recordLine("first") + "\r\n");
}

TEST(TerminalNeedsConverter, LongRecordLinesWrapAtColumn80) {
  const std::string line85 = repeat('a', 78);  // a record line of 85 characters
  const std::string line80 = repeat('b', 73);  // one of exactly 80
  const std::string lineShort = "c";
  ASSERT_EQ(recordLine(line85).size(), 85u);
  ASSERT_EQ(recordLine(line80).size(), 80u);
  const std::string data = line85 + "\r\n" + line80 + "\r\n" + lineShort + "\r\n";

  TempDir dir;
  writeSetup(dir, data);
  PtyRun run(dir.path());
  run.finish();
  const std::string r85 = recordLine(line85);
  // The 85-character line wraps and is followed by no empty line; the one of
  // 80 fills the screen's line and the next line end leaves an empty line.
  EXPECT_EQ(run.screen(), r85.substr(0, 80) + "\r\n" + r85.substr(80) + "\r\n" +
                              recordLine(line80) + "\r\n\r\n" + recordLine(lineShort) + "\r\n");
  EXPECT_EQ(run.exitStatus(), 0);

  // Redirected, the column just counts on: both long lines get the empty line.
  TempDir again;
  writeSetup(again, data);
  const RunResult redirected = runInDirectory(again);
  EXPECT_EQ(redirected.output,
            r85 + "\r\n\r\n" + recordLine(line80) + "\r\n\r\n" + recordLine(lineShort) + "\r\n");
}

TEST(TerminalNeedsConverter, ControlBytesInDataAreShownNotSent) {
  TempDir dir;
  writeSetup(dir, "x\x1b[2Jy\x08z\x7f\r\n");
  PtyRun run(dir.path());
  run.finish();
  // ESC as ␛, BS as ␈, DEL as ␡.
  EXPECT_EQ(run.screen(), recordLine("x\xe2\x90\x9b[2Jy\xe2\x90\x88z\xe2\x90\xa1") + "\r\n");
  EXPECT_EQ(run.screen().find('\x1b'), std::string::npos);
  EXPECT_EQ(run.exitStatus(), 0);
}

TEST(TerminalNeedsConverter, CtrlCDuringARunHasNoEffect) {
  // Enough record lines that the program is still writing them when the
  // key comes: the terminal only takes so much before it is read.
  const std::string data = dataLines(400, 60) + "\r\n" + dataLines(400, 60);
  const auto expected = referenceFiles(data);
  TempDir dir;
  writeSetup(dir, data);
  PtyRun run(dir.path());
  ASSERT_TRUE(run.waitForScreen("\"P\" \"line 0 "));
  run.type("\x03");
  run.finish();
  EXPECT_EQ(run.endingSignal(), 0);
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(readTree(dir.path()), expected);
}

TEST(TerminalNeedsConverter, AConsoleThatCannotBeWrittenLosesNothing) {
  const std::string data = dataLines(2000, 60) + "\r\n" + dataLines(2000, 60);
  const auto expected = referenceFiles(data);
  ASSERT_EQ(expected.count("RESULT1.sr"), 1u);
  // Standard output a pipe whose reader is gone (tormex | true), and the
  // full device.
  for (const bool closedPipe : {true, false}) {
    TempDir dir;
    writeSetup(dir, data);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);  // the reader is gone before the program starts
    RunOptions options;
    options.workingDirectory = dir.path();
    options.environment = baseEnvironment();
    const int null = ::open("/dev/null", O_RDONLY);
    const int full = ::open("/dev/full", O_WRONLY);
    const pid_t pid = startProgram(options, {null, closedPipe ? pipeEnds[1] : full, full});
    ::close(null);
    ::close(full);
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << (closedPipe ? "closed pipe" : "/dev/full");
    EXPECT_EQ(WEXITSTATUS(status), 0) << (closedPipe ? "closed pipe" : "/dev/full");
    EXPECT_EQ(readTree(dir.path()), expected) << (closedPipe ? "closed pipe" : "/dev/full");
  }
}

}  // namespace
}  // namespace tormex::test
