// The Windows console back end: console text written as UTF-16 and the key
// wait, with the console calls behind a seam so that tests can stand in for
// a console.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <functional>
#include <string_view>

namespace tormex::platform::windows {

struct ConsoleCalls {
  std::function<BOOL(HANDLE, DWORD*)> getMode;
  std::function<BOOL(HANDLE, DWORD)> setMode;
  std::function<BOOL(HANDLE, const wchar_t*, DWORD, DWORD*)> write;
  std::function<BOOL(HANDLE, INPUT_RECORD*, DWORD, DWORD*)> readInput;
  std::function<BOOL(HANDLE)> flushInput;
  std::function<void(DWORD)> sleep;
};

// The calls of the host's own console.
const ConsoleCalls& hostConsoleCalls();

// A handle counts as the console when the console knows its mode; a file,
// a pipe or NUL does not.
bool isConsole(const ConsoleCalls& calls, HANDLE handle);

// Writes console text (UTF-8) to the console as UTF-16. Returns false when
// the console refused it; nothing is retried.
bool writeConsoleText(const ConsoleCalls& calls, HANDLE output, std::string_view utf8);

// The output mode to put back at the end, when it was changed.
struct OutputModeState {
  DWORD savedMode = 0;
  bool changed = false;
};

// Prepares the console for the program's screen: its virtual-terminal
// processing on, for BEL, FF, VT and the cursor bytes, and its own return at
// the last column off, since the screen's column rules end a full line
// themselves (with it, a line of 80 characters would be followed by a
// blank one). True when the console takes the sequences.
bool startScreenOutput(const ConsoleCalls& calls, HANDLE output, OutputModeState& state);
// Puts the output mode back as it was.
void finishScreenOutput(const ConsoleCalls& calls, HANDLE output, OutputModeState& state);

// The code page of text for people on a redirected output: the console's
// output code page, or the ANSI code page where there is no console.
unsigned redirectedCodePage();

// What a handler must know to put the console's input mode back when the
// console window is closed during the key wait.
struct KeyWaitState {
  HANDLE input = nullptr;
  DWORD savedMode = 0;
  std::atomic<bool> modeChanged{false};
};

// The key wait: a pause of about 0.2 s, keys typed before discarded, one key
// press read without echo (Ctrl-C is a key like any other), keys after it
// discarded, and the console's input mode put back.
void waitForKey(const ConsoleCalls& calls, HANDLE input, KeyWaitState& state);

// Puts one key press into the console's input, for the key wait to read.
void postKey(HANDLE input, WORD virtualKey, wchar_t character);

}  // namespace tormex::platform::windows
