#include "platform/hostconsole.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/posix/localeinfo.h"

namespace tormex::platform {

namespace {

// What the handlers of the key wait need: the terminal settings to put back.
// Written before the handlers are installed, read only by them.
termios savedTerminal{};
volatile std::sig_atomic_t terminalChanged = 0;

struct sigaction previousInterrupt {};
bool interruptChanged = false;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP};

// SIGTERM or SIGHUP during the key wait: the terminal gets its settings back,
// then the signal ends the program as it would have without the handler.
extern "C" void restoreTerminalAndEnd(int signalNumber) {
  if (terminalChanged != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);  // delivered once the handler returns
}

void pauseBriefly() {
  timespec remaining{0, 200'000'000};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// A non-blocking output that answered "try again": waits until it takes
// more (or reports an error, which the next write then meets).
bool waitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  for (;;) {
    if (::poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitUntilWritable(fd)) return;
      continue;
    }
    if (n <= 0) return;  // refused for good (closed pipe, full disk): no failure
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void keepStandardHandlesOpen() {
  // The lowest free descriptor is the one an open returns, so taking them in
  // order fills each closed one.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void writeStandardOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

void writeStandardError(std::string_view utf8) {
  writeAll(STDERR_FILENO, posix::toLocaleEncoding(utf8));
}

void writeStandardOutputForPeople(std::string_view utf8) {
  writeAll(STDOUT_FILENO, posix::toLocaleEncoding(utf8));
}

// A terminal takes the ANSI sequences as it is.
bool startTerminalOutput() { return true; }
void finishTerminalOutput() {}

void ignoreBreakKeyAndWriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  interruptChanged = ::sigaction(SIGINT, &ignore, &previousInterrupt) == 0;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void restoreBreakKey() {
  if (interruptChanged) ::sigaction(SIGINT, &previousInterrupt, nullptr);
  interruptChanged = false;
}

void waitForOneKey() {
  if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;

  struct sigaction handler {};
  handler.sa_handler = restoreTerminalAndEnd;
  sigemptyset(&handler.sa_mask);
  for (const int s : kEndingSignals) sigaddset(&handler.sa_mask, s);
  struct sigaction previous[std::size(kEndingSignals)]{};
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &handler, &previous[i]);
  }

  // One key at a time, not shown, and Ctrl-C, Ctrl-\, Ctrl-Z, Ctrl-S, Ctrl-V
  // and the like are keys like any other.
  termios raw = savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminalChanged = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  pauseBriefly();
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  for (;;) {
    char key = 0;
    const ssize_t n = ::read(STDIN_FILENO, &key, 1);
    if (n < 0 && errno == EINTR) continue;
    break;  // a key, or a terminal that is gone
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);

  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalChanged = 0;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
}

}  // namespace tormex::platform
