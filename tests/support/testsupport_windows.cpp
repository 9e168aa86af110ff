// The Windows side of the test helpers: temporary directories and runs of
// the built program through CreateProcessW.
#include "support/testsupport.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>

namespace tormex::test {

namespace fs = std::filesystem;

// Tries up to a hundred random names and keeps the first directory that it creates itself; when
// none can be had it throws, so a constructed TempDir has a path.
TempDir::TempDir() {
  std::random_device seed;
  // The process id is mixed into the seed so that test programs running side by side draw
  // different names even if the random device gave them the same value.
  std::mt19937_64 random(seed() ^ ::GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("tormex-test-" + std::to_string(random() % 1000000000));
    // create_directory returns false for a directory that is already there, so a name in use costs
    // one attempt and is not shared.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

namespace {

std::wstring widen(const std::string& utf8) {
  // MultiByteToWideChar fails on a length of 0, so the empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only counts the UTF-16 units, the second fills a string of that size; the
  // length is passed, so no NUL is counted.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Owns one Windows handle. It cannot be copied, since two owners would close the same handle
// twice; reset may be called early and again by the destructor, because it leaves null behind.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    // Both values mean that nothing is open: null before any use, INVALID_HANDLE_VALUE after a
    // failed CreateFileW or CreateNamedPipeW.
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = nullptr;
  }
};

// A pipe whose one end the child inherits.
void makePipe(Handle& read, Handle& write, bool childReads) {
  // Both ends start inheritable, then the parent's end loses the flag. If the child inherited the
  // write end of its own input, it would never see the end of that input.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!::CreatePipe(&read.h, &write.h, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  ::SetHandleInformation(childReads ? write.h : read.h, HANDLE_FLAG_INHERIT, 0);
}

// A pipe whose write end, the child's, is in PIPE_NOWAIT mode: a full pipe
// takes nothing and says so with success. The read end waits as usual.
void makeNonBlockingPipe(Handle& read, Handle& write) {
  // The counter and the process id make each pipe name differ from those of earlier runs and of
  // other test processes.
  static std::atomic<unsigned> made{0};
  const std::wstring name = L"\\\\.\\pipe\\tormex-test-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(made++);
  read.h = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                              nullptr);
  if (read.h == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipeW failed");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Opening the name connects the two ends, so no ConnectNamedPipe call is needed. Only this end
  // is inheritable.
  write.h = ::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  if (write.h == INVALID_HANDLE_VALUE) throw std::runtime_error("opening the pipe failed");
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  if (!::SetNamedPipeHandleState(write.h, &mode, nullptr, nullptr)) {
    throw std::runtime_error("SetNamedPipeHandleState failed");
  }
}

// One argument of a command line, quoted the way the C runtime reads it back.
std::wstring quoted(const std::wstring& argument) {
  // The empty argument must get quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they are doubled and one more escapes the
    // quote, so a\"b becomes "a\\\"b". Before another character they stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

void readAll(HANDLE from, std::string& into) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    // Once every write end is closed, ReadFile fails with a broken pipe; that is the usual end of
    // the output, so a failure is not reported.
    if (!::ReadFile(from, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    into.append(buffer, n);
  }
}

}  // namespace

RunResult runProgram(const RunOptions& options) {
  if (options.fileSizeLimit || options.openFileLimit) {
    throw std::runtime_error("file size and open file limits are POSIX only");
  }
  Handle outRead, outWrite, errRead, errWrite, inRead, inWrite, null;
  if (options.slowNonBlockingOutput) {
    makeNonBlockingPipe(outRead, outWrite);
  } else {
    makePipe(outRead, outWrite, false);
  }
  makePipe(errRead, errWrite, false);
  makePipe(inRead, inWrite, true);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  null.h = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // closedInput wins over input; with neither, the child reads NUL and is at the end of its input
  // at once.
  startup.hStdInput = options.closedInput ? nullptr : options.input ? inRead.h : null.h;
  startup.hStdOutput = options.closedOutput ? nullptr : outWrite.h;
  startup.hStdError = errWrite.h;

  std::wstring environment;
  for (const auto& entry : options.environment) {
    environment += widen(entry);
    environment.push_back(L'\0');
  }
  // Each entry ends with a NUL and one more ends the block: A=1 alone gives A=1 and two NULs. An
  // empty block needs two as well, hence the next line.
  environment.push_back(L'\0');
  if (options.environment.empty()) environment.push_back(L'\0');

  // Made absolute against the parent's directory, so the program is found whatever working
  // directory the child gets.
  const std::wstring program = fs::absolute(fs::path(options.program)).make_preferred().wstring();
  std::wstring commandLine = quoted(program);
  for (const auto& argument : options.arguments) commandLine += L" " + quoted(widen(argument));
  const std::wstring directory =
      options.workingDirectory.empty()
          ? std::wstring()
          : fs::absolute(options.workingDirectory).make_preferred().wstring();

  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  // The TRUE lets the child inherit the pipe ends.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  // The parent must drop its copies of the child's ends: while it held a write end, readAll would
  // wait for ever after the child had ended.
  outWrite.reset();
  errWrite.reset();
  inRead.reset();
  RunResult result;
  // Standard error is read beside standard output, so that neither pipe
  // fills up while the other is waited on.
  std::thread errors([&] { readAll(errRead.h, result.errors); });
  if (options.input) {
    const std::string& bytes = *options.input;
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD n = 0;
      // A child that ends or closes its input without reading it all makes the write fail; the
      // rest is dropped and the run goes on.
      if (!::WriteFile(inWrite.h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                       nullptr) ||
          n == 0) {
        break;
      }
      done += n;
    }
  }
  // Closing the write end is what tells the child that its input is over.
  inWrite.reset();
  // A slow reader: the first read half a second after the start.
  if (options.slowNonBlockingOutput) ::Sleep(500);
  readAll(outRead.h, result.output);
  // The thread writes into result.errors, so it must be finished before result is returned.
  errors.join();
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  result.exitStatus = static_cast<int>(code);
  return result;
}

}  // namespace tormex::test
