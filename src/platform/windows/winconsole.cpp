/*
 * Writes UTF-8 text to a Windows console, turns on its escape sequences and waits for a key press.
 * Most functions reach the console through a ConsoleCalls table that the caller passes in, and
 * hostConsoleCalls gives the one backed by Win32. Changed modes are recorded in state objects:
 * finishScreenOutput undoes what startScreenOutput did, while waitForKey restores the input mode
 * itself before it returns normally.
 */
#include "platform/windows/winconsole.h"

#include <algorithm>
#include <string>

#include "platform/windows/widetext.h"

namespace tormex::platform::windows {

namespace {

// Keys that only change the next key (Shift, Ctrl, Alt, the lock keys) are
// no key press of their own.
bool isKeyPress(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return false;
    default:
      return true;
  }
}

// A console takes this many characters in one write at least.
constexpr std::size_t kWriteChunk = 8192;

}  // namespace

const ConsoleCalls& hostConsoleCalls() {
  static const ConsoleCalls calls{
      [](HANDLE h, DWORD* mode) { return ::GetConsoleMode(h, mode); },
      [](HANDLE h, DWORD mode) { return ::SetConsoleMode(h, mode); },
      [](HANDLE h, const wchar_t* text, DWORD n, DWORD* written) {
        return ::WriteConsoleW(h, text, n, written, nullptr);
      },
      [](HANDLE h, INPUT_RECORD* records, DWORD n, DWORD* got) {
        return ::ReadConsoleInputW(h, records, n, got);
      },
      [](HANDLE h) { return ::FlushConsoleInputBuffer(h); },
      [](DWORD milliseconds) { ::Sleep(milliseconds); },
  };
  return calls;
}

bool isConsole(const ConsoleCalls& calls, HANDLE handle) {
  DWORD mode = 0;
  // The mode can be read only from a console handle, so a file or a pipe gives false here.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && calls.getMode(handle, &mode);
}

bool writeConsoleText(const ConsoleCalls& calls, HANDLE output, std::string_view utf8) {
  const std::wstring text = widen(utf8);
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t n = std::min(kWriteChunk, text.size() - done);
    // A surrogate pair is never cut in two.
    if (done + n < text.size() && text[done + n - 1] >= 0xD800 && text[done + n - 1] <= 0xDBFF) {
      // If the unit at index 8191 is a high surrogate, this chunk ends at 8191 units and the pair
      // opens the next. The test holds only for a full chunk, so n cannot drop to zero.
      --n;
    }
    DWORD written = 0;
    // A write that succeeds with nothing written counts as failure; otherwise the loop would never
    // end.
    if (!calls.write(output, text.data() + done, static_cast<DWORD>(n), &written) || written == 0) {
      return false;
    }
    // Advancing by what was written, not by n, lets a short write resume at the right place.
    done += written;
  }
  return true;
}

// True means the console takes escape sequences. The state is filled in only when the mode was
// really changed, so finishScreenOutput otherwise leaves the console alone.
bool startScreenOutput(const ConsoleCalls& calls, HANDLE output, OutputModeState& state) {
  DWORD mode = 0;
  if (!calls.getMode(output, &mode)) return false;
  constexpr DWORD kSequences = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  const DWORD wanted = mode | kSequences | DISABLE_NEWLINE_AUTO_RETURN;
  if (mode == wanted) return true;
  if (!calls.setMode(output, wanted)) {
    // A console that refuses the one flag may still take the sequences.
    if ((mode & kSequences) == kSequences) return true;
    // The second try leaves out DISABLE_NEWLINE_AUTO_RETURN, which is not needed for the
    // sequences.
    if (!calls.setMode(output, mode | kSequences)) return false;
  }
  state.savedMode = mode;
  state.changed = true;
  return true;
}

void finishScreenOutput(const ConsoleCalls& calls, HANDLE output, OutputModeState& state) {
  if (state.changed) calls.setMode(output, state.savedMode);
  // With the flag cleared, a second call does nothing.
  state.changed = false;
}

unsigned redirectedCodePage() {
  const UINT console = ::GetConsoleOutputCP();
  // GetConsoleOutputCP gives 0 when the process has no console; the system's ANSI code page then
  // stands in.
  return console != 0 ? console : ::GetACP();
}

void waitForKey(const ConsoleCalls& calls, HANDLE input, KeyWaitState& state) {
  DWORD saved = 0;
  if (!calls.getMode(input, &saved)) return;
  state.input = input;
  state.savedMode = saved;
  // Set before the mode changes and cleared after it is restored, so the flag covers the whole
  // time in which savedMode may be needed.
  state.modeChanged = true;
  // One key at a time, not shown, and Ctrl-C read as a key rather than
  // taken by the console.
  calls.setMode(input, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                   ENABLE_PROCESSED_INPUT));
  calls.sleep(200);
  // Input that arrived before or during the pause is dropped, so only a later key ends the wait.
  calls.flushInput(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!calls.readInput(input, &record, 1, &got)) break;  // the console is gone
    // Key releases, modifier keys alone and events that are not keys are consumed here and the
    // wait goes on.
    if (got == 1 && isKeyPress(record)) break;
  }
  calls.flushInput(input);
  calls.setMode(input, saved);
  state.modeChanged = false;
}

// Queues a key-down record without a release, which is enough to end waitForKey unless virtualKey
// is one that isKeyPress ignores.
void postKey(HANDLE input, WORD virtualKey, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  DWORD written = 0;
  ::WriteConsoleInputW(input, &record, 1, &written);
}

}  // namespace tormex::platform::windows
