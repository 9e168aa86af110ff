#include "textio/filespec.h"

#include "platform/hostfs.h"
#include "platform/resolver.h"

namespace tormex {

platform::NormalizedName fullFileName(std::string_view fileSpec, CallSite site) {
  platform::NormalizedName name;
  const platform::NameStatus status = platform::fullFormOnHost(fileSpec, name);
  if (status == platform::NameStatus::Ok) return name;
  Failure failure{status == platform::NameStatus::BadFileName ? FailureCode::BadFileName
                                                              : FailureCode::DeviceUnavailable,
                  site};
  failure.place = quotedForPeople(fileSpec);
  failure.reason = forPeople(name.refusal);
  throw failure;
}

Text detail::fullFileNameText(std::string_view fileSpec, CallSite site) {
  return fullFileName(fileSpec, site).text;
}

Text findFirstFile(std::string_view fileSpec, CallSite site) {
  // Nothing found, for whatever reason the host gives, is the empty text.
  return platform::findFirstMatch(fullFileName(fileSpec, site));
}

std::string whyNoFile(std::string_view fileSpec) {
  platform::NormalizedName name;
  if (platform::fullFormOnHost(fileSpec, name) != platform::NameStatus::Ok) {
    return quotedForPeople(fileSpec) + " is no DOS name: " + forPeople(name.refusal);
  }
  platform::ResolvedFile file;
  if (platform::resolveFile(name, file) != platform::HostStatus::Ok) {
    return "a directory of " + forPeople(name.text) + " does not exist on the host";
  }
  if (file.ambiguous) {
    return "two or more host files in the directory of " + file.hostPath + " have the DOS name " +
           forPeople(name.components.back().dos) + ", and tormex never guesses";
  }
  if (!file.exists) return file.hostPath + " does not exist";
  if (!file.regular) return file.hostPath + " is a directory, a device or a pipe, not a file";
  return file.hostPath + " has no DOS name";
}

}  // namespace tormex
