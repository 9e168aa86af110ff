/*
 * Looks failure codes up in a table expanded from TORMEX_FAILURES, throws failures and lets the
 * layers a failure passes add to it. Inner layers catch first, so the add functions keep what was
 * set first and later calls from outer layers change nothing; notes alone pile up.
 */
#include "textio/failure.h"

#include <string>
#include <utility>

namespace tormex {

namespace {

struct MessageEntry {
  int code;
  std::string_view text;
};

constexpr MessageEntry kMessages[] = {
#define TORMEX_FAILURE_MESSAGE(name, code, text) {code, text},
    TORMEX_FAILURES(TORMEX_FAILURE_MESSAGE)
#undef TORMEX_FAILURE_MESSAGE
};

const MessageEntry* messageEntryOf(int code) {
  for (const auto& entry : kMessages) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

void raiseFailure(FailureCode code, CallSite site) { throw Failure{code, site}; }

void raiseFailure(FailureCode code, std::string reason, CallSite site) {
  Failure failure{code, site};
  failure.reason = std::move(reason);
  throw failure;
}

void Failure::addPlace(FilePlace where) {
  // The path alone decides: a place with a line but no host path counts as unset and is replaced
  // whole.
  if (place.hostPath.empty()) place = std::move(where);
}

void Failure::addAction(std::string_view words) {
  if (action.empty()) action = words;
}

void Failure::addNote(FilePlace where, std::string_view words) {
  notes.push_back({std::move(where), std::string(words)});
}

void Failure::addSubject(std::string_view words) {
  if (subject.empty()) subject = words;
}

void Failure::addText(std::string_view bytes) {
  // A flag, not emptiness, marks the text as set, since the bytes that failed can themselves be
  // empty.
  if (hasText) return;
  text = bytes;
  hasText = true;
}

void Failure::addReason(std::string_view words) {
  if (reason.empty()) reason = words;
}

void Failure::addHint(std::string_view words) {
  if (hint.empty()) hint = words;
}

std::string_view failureMessage(int code) {
  const MessageEntry* entry = messageEntryOf(code);
  return entry != nullptr ? entry->text : "Unprintable error";
}

bool isFailureCode(int code) { return messageEntryOf(code) != nullptr; }

}  // namespace tormex
