/*
 * Asks the host whether the standard streams are terminals, writes bytes to standard output and
 * ignores two signals; restoring the break key and waiting for a key do nothing.
 */
#include "platform/hostconsole.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tormex::platform {

bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a console that cannot be written is no failure
    // A write may take only some of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ignoreBreakKey() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

void restoreBreakKey() {}

void waitForOneKey() {}

}  // namespace tormex::platform
