#include "platform/hostconsole.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "platform/windows/widetext.h"
#include "platform/windows/winconsole.h"

namespace tormex::platform {

namespace {

using windows::hostConsoleCalls;

// Read by the console's control handler, which runs on a thread of its own:
// the input mode to put back when the window is closed during the key wait.
windows::KeyWaitState keyWait;

// Ctrl-C and Ctrl-Break are ignored while the program runs. Closing the
// console window (or the end of the session) during the key wait puts the
// console's input mode back before the program ends.
BOOL WINAPI handleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // A console that signals Ctrl-C during the key wait although the wait
      // asked for it as input: it is the key, handed to the wait.
      if (keyWait.modeChanged) windows::postKey(keyWait.input, 'C', L'\x03');
      return TRUE;
    case CTRL_BREAK_EVENT:
      return TRUE;
    default:
      if (keyWait.modeChanged) ::SetConsoleMode(keyWait.input, keyWait.savedMode);
      return FALSE;
  }
}

bool breakKeyIgnored = false;

// The output mode the console had before the program's screen was set up
// on it, to be put back at the end.
windows::OutputModeState outputMode;

constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// A console gets the text as UTF-16; a file or a pipe gets the bytes.
void writeAll(HANDLE handle, std::string_view bytes) {
  if (windows::isConsole(hostConsoleCalls(), handle)) {
    windows::writeConsoleText(hostConsoleCalls(), handle, bytes);
    return;
  }
  std::size_t piece = kLargestPiece;
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size(), piece));
    // A closed pipe or a full disk is no failure of the program.
    if (!::WriteFile(handle, bytes.data(), wanted, &n, nullptr)) return;
    // A pipe in PIPE_NOWAIT mode without room for the piece takes nothing
    // and says so with success: its reader is only slow. It is waited for,
    // with smaller pieces (down to one byte, in case a piece is more than
    // the pipe ever holds), which grow again once they are taken.
    if (n == 0) {
      piece = std::max<std::size_t>(piece / 2, 1);
      ::Sleep(1);
      continue;
    }
    bytes.remove_prefix(n);
    piece = std::min(piece * 2, kLargestPiece);
  }
}

// Text for people: UTF-16 on a console, else in the code page that a
// redirected output is read in.
void writeForPeople(HANDLE handle, std::string_view utf8) {
  if (windows::isConsole(hostConsoleCalls(), handle)) {
    windows::writeConsoleText(hostConsoleCalls(), handle, utf8);
    return;
  }
  writeAll(handle, windows::toCodePage(windows::widen(utf8), windows::redirectedCodePage(), '?')
                       .value_or(std::string(utf8)));
}

}  // namespace

void keepStandardHandlesOpen() {
  // A missing standard handle gets NUL, so that writes to it go nowhere.
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

bool standardInputIsTerminal() {
  return windows::isConsole(hostConsoleCalls(), ::GetStdHandle(STD_INPUT_HANDLE));
}

bool standardOutputIsTerminal() {
  return windows::isConsole(hostConsoleCalls(), ::GetStdHandle(STD_OUTPUT_HANDLE));
}

void writeStandardOutput(std::string_view bytes) {
  writeAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

void writeStandardError(std::string_view utf8) {
  writeForPeople(::GetStdHandle(STD_ERROR_HANDLE), utf8);
}

void writeStandardOutputForPeople(std::string_view utf8) {
  writeForPeople(::GetStdHandle(STD_OUTPUT_HANDLE), utf8);
}

bool startTerminalOutput() {
  // A console without virtual-terminal processing shows the control bytes
  // as control pictures.
  return windows::startScreenOutput(hostConsoleCalls(), ::GetStdHandle(STD_OUTPUT_HANDLE),
                                    outputMode);
}

void finishTerminalOutput() {
  windows::finishScreenOutput(hostConsoleCalls(), ::GetStdHandle(STD_OUTPUT_HANDLE), outputMode);
}

void ignoreBreakKeyAndWriteSignals() {
  if (!breakKeyIgnored) breakKeyIgnored = ::SetConsoleCtrlHandler(handleControl, TRUE) != 0;
}

void restoreBreakKey() {
  if (breakKeyIgnored) ::SetConsoleCtrlHandler(handleControl, FALSE);
  breakKeyIgnored = false;
}

void waitForOneKey() {
  const bool handlerAdded = ::SetConsoleCtrlHandler(handleControl, TRUE) != 0;
  windows::waitForKey(hostConsoleCalls(), ::GetStdHandle(STD_INPUT_HANDLE), keyWait);
  if (handlerAdded) ::SetConsoleCtrlHandler(handleControl, FALSE);
}

}  // namespace tormex::platform
