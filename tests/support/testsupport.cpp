#include "support/testsupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tormex::test {

namespace fs = std::filesystem;

#ifndef _WIN32
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tormex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // Make read-only files and directories removable again.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_symlink(ignored)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  const fs::path target = path_ / relative;
  fs::create_directories(target.parent_path());
  writeFile(target, bytes);
  return target;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> readTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      tree[fs::relative(entry.path(), root).generic_string()] = readFile(entry.path());
    }
  }
  return tree;
}

std::string crLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

const std::vector<std::string>& fourColumnTemplateLines() {
  // The header that the end-to-end cases' outputs start with, but with H4
  // (the first value of its third line) at 0: the note lines number
  // round(H1 + H4), so the one note line kept, plain ASCII like every line
  // before it, is the last.
  static const std::vector<std::string> lines = [] {
    std::istringstream in(readFile(sourceDir() / "tests" / "e2e" / "model-header.txt"));
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);) header.push_back(line);
    header.at(2).replace(0, 11, "      0.000");
    header.pop_back();
    return header;
  }();
  return lines;
}

std::vector<std::string> baseEnvironment() { return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}; }

RunResult runInDirectory(const TempDir& dir, RunOptions options) {
  options.workingDirectory = dir.path();
  options.environment = baseEnvironment();
  return runProgram(options);
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
namespace {

// In a child about to start the program: every signal's action back to its
// default and no signal blocked, as a user's shell starts a program (the
// test process may ignore SIGPIPE, for one).
void restoreDefaultSignals() {
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Replaces this process with the program that argv[0] names, with exactly
// the environment envp. In a cross build the program runs under the
// emulator that CTest runs the tests with.
[[noreturn]] void execProgram(char* const argv[], char* const envp[]) {
#ifdef TORMEX_EMULATOR
  // The emulator and its arguments, separated by "|", before the program.
  std::vector<std::string> words;
  std::stringstream list(TORMEX_EMULATOR);
  for (std::string word; std::getline(list, word, '|');) words.push_back(word);
  std::vector<char*> line;
  for (auto& word : words) line.push_back(word.data());
  for (char* const* arg = argv; *arg != nullptr; ++arg) line.push_back(*arg);
  line.push_back(nullptr);
  ::execve(line[0], line.data(), envp);
#else
  ::execve(argv[0], argv, envp);
#endif
  ::_exit(127);
}

}  // namespace

pid_t startProgram(const RunOptions& options, const StandardHandles& handles,
                   int controllingTerminal) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid != 0) return pid;
  if (controllingTerminal >= 0) {
    ::setsid();
    ::ioctl(controllingTerminal, TIOCSCTTY, 0);
  }
  const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  const int sources[] = {handles.input, handles.output, handles.error};
  for (int i = 0; i < 3; ++i) {
    if (sources[i] < 0) {
      ::close(targets[i]);
    } else {
      ::dup2(sources[i], targets[i]);
    }
  }
  // The program starts with its standard handles alone open.
  ::close_range(3, ~0U, 0);
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
    ::_exit(126);
  }
  if (options.fileSizeLimit) {
    const rlimit limit{static_cast<rlim_t>(*options.fileSizeLimit),
                       static_cast<rlim_t>(*options.fileSizeLimit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.openFileLimit) {
    const rlimit limit{static_cast<rlim_t>(*options.openFileLimit),
                       static_cast<rlim_t>(*options.openFileLimit)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  restoreDefaultSignals();
  if (options.timeLimitSeconds) ::alarm(*options.timeLimitSeconds);
  std::vector<char*> env;
  for (const auto& entry : options.environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
  for (const auto& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execProgram(argv.data(), env.data());
}

RunResult runProgram(const RunOptions& options) {
  int outPipe[2];
  int inPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(inPipe) != 0 || ::pipe(errPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (options.slowNonBlockingOutput &&
      ::fcntl(outPipe[1], F_SETFL, ::fcntl(outPipe[1], F_GETFL) | O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  const int null = options.closedInput || options.input ? -1 : ::open("/dev/null", O_RDONLY);
  StandardHandles handles;
  handles.input = options.closedInput ? -1 : options.input ? inPipe[0] : null;
  handles.output = options.closedOutput ? -1 : outPipe[1];
  handles.error = errPipe[1];
  const pid_t pid = startProgram(options, handles);
  if (null >= 0) ::close(null);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(inPipe[0]);
  if (options.input) {
    const std::string& bytes = *options.input;
    std::size_t done = 0;
    // A program that ends before it read all of its input makes this write
    // fail with EPIPE instead of ending the test. A handler, unlike an
    // ignored disposition, is never passed on to a program started later.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    ::sigaction(SIGPIPE, &quiet, nullptr);
    while (done < bytes.size()) {
      const ssize_t n = ::write(inPipe[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(inPipe[1]);
  if (options.slowNonBlockingOutput) ::usleep(500'000);
  // Standard output and error are read side by side, so that neither pipe
  // fills up while the other is waited on.
  RunResult result;
  char buffer[65536];
  pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  while (open > 0) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(ends[i].fd);
        ends[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}
#endif

std::string maskReportLine(std::string text) {
  static constexpr std::string_view kMarker = " at address ";
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (auto at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at + 1)) {
    const std::size_t address = at + kMarker.size();
    if (address + 9 > text.size() || text[address + 4] != ':') continue;
    bool shaped = true;
    for (std::size_t i = 0; i < 9; ++i) shaped = shaped && (i == 4 || hex(text[address + i]));
    if (shaped) text.replace(address + 5, 4, "????");
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const Raised& raised) {
  if (raised.code == 0) return out << "no failure";
  return out << "failure " << raised.code << " (" << failureMessage(raised.code) << ") at "
             << raised.site.file_name() << ":" << raised.site.line();
}

}  // namespace tormex::test
