// The Windows console back end with a console of the test's own behind the
// seam: what is written, and every step of the key wait.
#include "platform/windows/winconsole.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tormex::platform::windows {
namespace {

const HANDLE kInput = reinterpret_cast<HANDLE>(0x10);
const HANDLE kOutput = reinterpret_cast<HANDLE>(0x14);
const HANDLE kFile = reinterpret_cast<HANDLE>(0x18);

// A console that records the calls made to it.
struct FakeConsole {
  DWORD inputMode =
      ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT;
  DWORD outputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  DWORD refusedOutputFlags = 0;     // output modes with any of them are refused
  std::deque<INPUT_RECORD> before;  // typed before the wait began
  std::deque<INPUT_RECORD> during;  // typed while it waits, in order
  bool anyRead = false;
  std::wstring written;
  std::vector<std::size_t> writeSizes;
  DWORD takesAtMost = 0xFFFFFFFF;  // characters per write
  bool writesFail = false;
  std::vector<std::string> log;

  ConsoleCalls calls() {
    ConsoleCalls c;
    c.getMode = [this](HANDLE h, DWORD* mode) {
      if (h != kInput && h != kOutput) return FALSE;
      *mode = h == kInput ? inputMode : outputMode;
      return TRUE;
    };
    c.setMode = [this](HANDLE h, DWORD mode) {
      log.push_back("mode " + std::to_string(mode));
      if (h == kInput) inputMode = mode;
      if (h != kOutput) return TRUE;
      if ((mode & refusedOutputFlags) != 0) return FALSE;
      outputMode = mode;
      return TRUE;
    };
    c.write = [this](HANDLE, const wchar_t* text, DWORD n, DWORD* done) {
      if (writesFail) return FALSE;
      *done = std::min(n, takesAtMost);
      written.append(text, *done);
      writeSizes.push_back(n);
      return TRUE;
    };
    c.readInput = [this](HANDLE, INPUT_RECORD* record, DWORD, DWORD* got) {
      std::deque<INPUT_RECORD>& queue = before.empty() ? during : before;
      if (queue.empty()) return FALSE;  // the console is gone
      *record = queue.front();
      queue.pop_front();
      *got = 1;
      anyRead = true;
      log.push_back("read");
      return TRUE;
    };
    c.flushInput = [this](HANDLE) {
      // What is typed by now is gone: before the first read, the keys typed
      // before the wait; after it, the rest.
      const std::size_t n = before.size() + (anyRead ? during.size() : 0);
      before.clear();
      if (anyRead) during.clear();
      log.push_back("flush " + std::to_string(n));
      return TRUE;
    };
    c.sleep = [this](DWORD ms) { log.push_back("sleep " + std::to_string(ms)); };
    return c;
  }
};

INPUT_RECORD key(WORD virtualKey, wchar_t character, bool down = true) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  r.Event.KeyEvent.uChar.UnicodeChar = character;
  r.Event.KeyEvent.wRepeatCount = 1;
  return r;
}

INPUT_RECORD mouse() {
  INPUT_RECORD r{};
  r.EventType = MOUSE_EVENT;
  return r;
}

TEST(WindowsConsole, OnlyConsoleHandlesAreConsoles) {
  FakeConsole console;
  const ConsoleCalls calls = console.calls();
  EXPECT_TRUE(isConsole(calls, kInput));
  EXPECT_TRUE(isConsole(calls, kOutput));
  EXPECT_FALSE(isConsole(calls, kFile));  // a file, a pipe or NUL
  EXPECT_FALSE(isConsole(calls, INVALID_HANDLE_VALUE));
  EXPECT_FALSE(isConsole(calls, nullptr));
}

TEST(WindowsConsole, WritesTheTextAsUtf16) {
  FakeConsole console;
  // "a", 日, half-width ｶ, ① and a control picture, as the renderer made them.
  ASSERT_TRUE(writeConsoleText(console.calls(), kOutput,
                               "a\xe6\x97\xa5\xef\xbd\xb6\xe2\x91\xa0\xe2\x90\x9b\r\n"));
  EXPECT_EQ(console.written, L"a\u65e5\uff76\u2460\u241b\r\n");
}

TEST(WindowsConsole, LongTextGoesInPiecesAndWhatTheConsoleLeftIsWrittenAgain) {
  FakeConsole console;
  console.takesAtMost = 5000;
  const std::string text(20000, 'x');
  ASSERT_TRUE(writeConsoleText(console.calls(), kOutput, text));
  EXPECT_EQ(console.written, std::wstring(20000, L'x'));
  for (const std::size_t n : console.writeSizes) EXPECT_LE(n, 8192u);
}

TEST(WindowsConsole, ASurrogatePairIsNeverCut) {
  FakeConsole console;
  // 8191 characters, then one beyond the Basic Multilingual Plane.
  const std::string text = std::string(8191, 'x') + "\xf0\x9f\x98\x80";
  ASSERT_TRUE(writeConsoleText(console.calls(), kOutput, text));
  ASSERT_EQ(console.writeSizes.size(), 2u);
  EXPECT_EQ(console.writeSizes[0], 8191u);
  EXPECT_EQ(console.written.substr(8191), L"\U0001F600");
}

TEST(WindowsConsole, AConsoleThatRefusesStopsTheWrite) {
  FakeConsole console;
  console.writesFail = true;
  EXPECT_FALSE(writeConsoleText(console.calls(), kOutput, "abc"));
}

TEST(WindowsConsole, TheScreenTakesSequencesWithoutTheConsolesOwnReturn) {
  // With the console's return at the last column left on, the 80th
  // character of a line would move the cursor down, and the line end after
  // it leave a blank line.
  const DWORD plain = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  const DWORD sequences = ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  const DWORD noReturn = DISABLE_NEWLINE_AUTO_RETURN;
  const struct {
    DWORD before;
    DWORD refused;
    bool takesSequences;
    DWORD during;
  } cases[] = {
      {plain, 0, true, plain | sequences | noReturn},
      {plain | sequences, 0, true, plain | sequences | noReturn},
      {plain | sequences | noReturn, 0, true, plain | sequences | noReturn},
      {plain, noReturn, true, plain | sequences},  // a console without the flag
      {plain | sequences, noReturn, true, plain | sequences},
      {plain, sequences, false, plain},  // nor the sequences
  };
  for (const auto& c : cases) {
    FakeConsole console;
    console.outputMode = c.before;
    console.refusedOutputFlags = c.refused;
    OutputModeState state;
    EXPECT_EQ(startScreenOutput(console.calls(), kOutput, state), c.takesSequences) << c.before;
    EXPECT_EQ(console.outputMode, c.during) << c.before << " refusing " << c.refused;
    finishScreenOutput(console.calls(), kOutput, state);
    EXPECT_EQ(console.outputMode, c.before) << c.before << " refusing " << c.refused;
  }
  FakeConsole console;
  OutputModeState state;
  EXPECT_FALSE(startScreenOutput(console.calls(), kFile, state));
  EXPECT_TRUE(console.log.empty());
}

TEST(WindowsConsole, KeyWaitPausesDiscardsReadsOneKeyAndRestores) {
  FakeConsole console;
  const DWORD saved = console.inputMode;
  // Shift alone, a key going up and a mouse move are no key press; Ctrl-C
  // is one (with processed input off it is read as a key).
  console.before = {key('B', L'b'), key('B', L'b', false)};
  console.during = {key(VK_SHIFT, 0), key('A', L'a', false), mouse(), key('C', L'\x03'),
                    key('X', L'x')};
  KeyWaitState state;
  waitForKey(console.calls(), kInput, state);
  const DWORD raw =
      saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  const std::vector<std::string> expected = {
      "mode " + std::to_string(raw),
      "sleep 200",
      "flush 2",  // keys typed before the wait are discarded
      "read",
      "read",
      "read",
      "read",     // up to Ctrl-C
      "flush 1",  // and the key typed after it too
      "mode " + std::to_string(saved),
  };
  EXPECT_EQ(console.log, expected);
  EXPECT_EQ(console.inputMode, saved);
  EXPECT_FALSE(state.modeChanged);
  EXPECT_EQ(state.savedMode, saved);
}

TEST(WindowsConsole, KeyWaitRestoresTheModeWhenTheConsoleGoesAway) {
  FakeConsole console;
  const DWORD saved = console.inputMode;
  KeyWaitState state;
  waitForKey(console.calls(), kInput, state);  // nothing to read: the console is gone
  EXPECT_EQ(console.inputMode, saved);
  EXPECT_FALSE(state.modeChanged);
}

TEST(WindowsConsole, NoKeyWaitWithoutAConsole) {
  FakeConsole console;
  KeyWaitState state;
  waitForKey(console.calls(), kFile, state);
  EXPECT_TRUE(console.log.empty());
}

}  // namespace
}  // namespace tormex::platform::windows
