#include "textio/processframe.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "platform/hostconsole.h"
#include "textio/channels.h"
#include "textio/console.h"
#include "textio/ending.h"
#include "textio/explanation.h"
#include "textio/failure.h"
#include "textio/messages.h"
#include "textio/quoting.h"
#include "textio/report.h"

namespace tormex {

namespace {

// The failure reported for an exception that is no failure of the program's.
Failure programFault(std::string_view what, CallSite site = CallSite::current()) {
  Failure failure{FailureCode::ProgramFault, site};
  failure.reason = tr("a fault inside tormex: {1}", {shownForPeople(what, TextKind::Host)});
  failure.hint = tr("please report it, with the settings, template and data of the run");
  return failure;
}

// Writes the report of a failure, then what standard error says about it.
void report(const Failure& failure) {
  consoleWriteReport(failureReport(failure.code, failure.site));
  const std::string explanation = failureExplanation(failure);
  for (std::size_t start = 0; start <= explanation.size();) {
    const std::size_t end = std::min(explanation.find('\n', start), explanation.size());
    explain(std::string_view(explanation).substr(start, end - start));
    start = end + 1;
  }
}

// Runs body and returns the exit status of the way it ended, the report of
// a failure written.
int statusOfBody(void (*body)()) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const Failure& failure) {
    report(failure);
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    Failure failure{FailureCode::OutOfMemory, CallSite::current()};
    failure.reason = tr("the host gave the program no more memory");
    report(failure);
    return kExitFailure;
  } catch (const std::exception& fault) {
    report(programFault(fault.what()));
    return kExitFailure;
  } catch (...) {
    report(programFault(tr("an exception of no known kind")));
    return kExitFailure;
  }
  return kExitNormal;
}

// The end sequence. It never raises a second failure: the first report
// stands. After a failure, a person reads the report while the program
// waits for a key.
void endSequence(int status) {
  closeAllChannelsQuietly();
  if (status == kExitFailure && consoleInputIsTerminal() && consoleOutputIsTerminal()) {
    consoleWaitForKey();
  }
  consoleFlush();
  consoleFinish();
}

}  // namespace

int runProgram(void (*body)()) {
  platform::keepStandardHandlesOpen();
  consoleStart();
  const int status = statusOfBody(body);
  endSequence(status);
  return status;
}

}  // namespace tormex
