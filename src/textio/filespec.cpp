/*
 * Brings file names to their full form, looks files up by them, and puts into words why a name was
 * refused or found nothing. fullFileName raises a failure for a bad name, and findFirstFile and
 * fullFileNameText rely on that. whyNoFile is for explaining afterwards, so it returns a sentence
 * instead, taking the words from refusalForPeople or whyNoDirectory according to how far the
 * look-up gets.
 */
#include "textio/filespec.h"

#include <cstdio>

#include "platform/hostfs.h"
#include "platform/resolver.h"
#include "textio/messages.h"
#include "textio/quoting.h"

namespace tormex {

namespace {

std::string byteForPeople(unsigned char c) {
  // The two-digit form takes four characters and the ending null, so eight bytes hold it: byte 10
  // becomes 0x0A.
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", c);
  return hex;
}

}  // namespace

// The values in braces fill {1}, {2} and so on by position, so each list must follow the numbering
// of its own sentence; the order of byte and component differs between the cases.
std::string refusalForPeople(const platform::NameRefusal& refusal) {
  using Why = platform::NameRefusal::Why;
  const std::string component = quotedForPeople(refusal.component);
  switch (refusal.why) {
    case Why::None:
      return {};
    case Why::OnlyDriveC:
      return tr("the only drive is C:");
    case Why::DriveNotALetter:
      return tr("a drive letter must be a letter");
    case Why::NoWorkingDirectory:
      return tr("the host cannot tell the working directory that the name is relative to");
    case Why::StartsWithDot:
      return tr(
          "{1} starts with a dot: no DOS name does, so dot-files and dot-directories "
          "cannot be named",
          {component});
    case Why::OnlyDots:
      return tr("{1} is no name: only . and .. are dots alone", {component});
    case Why::LeadByteAlone:
      return tr(
          "in {1}, the byte {2} starts a double-byte character, and the byte after it, {3}, "
          "cannot be its second byte (a second byte is 0x40 to 0xFC, not 0x7F)",
          {component, byteForPeople(refusal.byte), byteForPeople(refusal.second)});
    case Why::ControlByte:
      return tr("a control byte ({1}) in {2}: DOS names cannot hold one",
                {byteForPeople(refusal.byte), component});
    case Why::RefusedCharacter:
      return tr("a {1} in {2}: DOS names cannot hold \" + , : ; < = > [ ] |",
                {quotedForPeople(std::string(1, static_cast<char>(refusal.byte))), component});
    case Why::SecondDot:
      return tr(
          "{1} has a second dot, or a dot after eight bytes of name: a DOS name has one dot "
          "at most, after at most eight bytes",
          {component});
    case Why::AboveRoot:
      return tr("the name climbs above the root: it has more \"..\" than directories before them");
    case Why::TooLong:
      return tr(
          "its full form {1} has {2} bytes (the working directory counted as one), more than "
          "the 129 DOS allows",
          {forPeople(refusal.fullForm), std::to_string(refusal.counted)});
  }
  return {};
}

// A status other than Ok and BadFileName is raised as DeviceUnavailable. The failure carries the
// name as it was written, not its full form, and takes its reason from the refusal that the call
// left in name.
platform::NormalizedName fullFileName(std::string_view fileSpec, CallSite site) {
  platform::NormalizedName name;
  const platform::NameStatus status = platform::fullFormOnHost(fileSpec, name);
  if (status == platform::NameStatus::Ok) return name;
  Failure failure{status == platform::NameStatus::BadFileName ? FailureCode::BadFileName
                                                              : FailureCode::DeviceUnavailable,
                  site};
  failure.addText(fileSpec);
  failure.reason = refusalForPeople(name.refusal);
  throw failure;
}

Text detail::fullFileNameText(std::string_view fileSpec, CallSite site) {
  return fullFileName(fileSpec, site).text;
}

// A name that breaks the rules still raises a failure, from fullFileName; the empty text is for a
// valid name without a match.
Text findFirstFile(std::string_view fileSpec, CallSite site) {
  // Nothing found, for whatever reason the host gives, is the empty text.
  return platform::findFirstMatch(fullFileName(fileSpec, site));
}

std::string whyNoDirectory(const platform::NormalizedName& name) {
  const platform::MissingDirectory missing = platform::findMissingDirectory(name);
  // An empty parent means that no directory is at fault. The empty result lets whyNoFile fall back
  // on a general sentence.
  if (missing.parent.empty()) return {};
  const std::string component = quotedForPeople(missing.component);
  const std::string parent = pathForPeople(missing.parent);
  switch (missing.kind) {
    case platform::MissingDirectory::Kind::File:
      return tr("{1} in {2} is a file, not a directory", {component, parent});
    case platform::MissingDirectory::Kind::Ambiguous:
      return tr("two or more directories in {1} have the DOS name {2}, and tormex never guesses",
                {parent, component});
    case platform::MissingDirectory::Kind::HostError:
      return tr("the directory {1} cannot be read: the host said: {2}",
                {parent, shownForPeople(missing.hostError, TextKind::Host)});
    default:
      return tr("the directory {1} has no directory {2}", {parent, component});
  }
}

std::string whyNoFile(std::string_view fileSpec) {
  // The host layer is called directly because fullFileName would throw, and here a refused name
  // has to become part of the explanation.
  platform::NormalizedName name;
  if (platform::fullFormOnHost(fileSpec, name) != platform::NameStatus::Ok) {
    return tr("{1} is no DOS name: {2}",
              {quotedForPeople(fileSpec), refusalForPeople(name.refusal)});
  }
  platform::ResolvedFile file;
  if (platform::resolveFile(name, file) != platform::HostStatus::Ok) {
    const std::string why = whyNoDirectory(name);
    // whyNoDirectory asks the host a second time and may now find each directory, for example when
    // one was created in between; the general sentence below covers that.
    if (!why.empty()) return why;
    return tr("a directory of {1} does not exist on the host", {forPeople(name.text)});
  }
  const std::string path = pathForPeople(file.hostPath);
  // The order of the tests from here on matters. A file that could not be looked up is also marked
  // as not existing, so the host's error has to be reported before plain absence, or the true
  // cause would be lost.
  if (file.ambiguous) {
    return tr(
        "two or more host files in the directory of {1} have the DOS name {2}, and tormex "
        "never guesses",
        {path, forPeople(name.components.back().dos)});
  }
  if (!file.exists && !file.hostError.empty()) {
    return tr("{1} cannot be looked up: the host said: {2}",
              {path, shownForPeople(file.hostError, TextKind::Host)});
  }
  if (!file.exists) return tr("{1} does not exist", {path});
  if (!file.regular) return tr("{1} is a directory, a device or a pipe, not a file", {path});
  // What is left is one regular file that exists, yet the name matched no file, so the explanation
  // is that it has no DOS name.
  return tr("{1} has no DOS name", {path});
}

}  // namespace tormex
