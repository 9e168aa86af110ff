#include "textio/filespec.h"

#include "platform/hostfs.h"

namespace tormex {

platform::NormalizedName normalizeFileName(std::string_view fileSpec, CallSite site) {
  platform::NormalizedName name;
  switch (platform::normalizeName(fileSpec, name)) {
    case platform::NameStatus::Ok:
      break;
    case platform::NameStatus::BadFileName:
      raiseFailure(FailureCode::BadFileName, site);
    case platform::NameStatus::DeviceUnavailable:
      raiseFailure(FailureCode::DeviceUnavailable, site);
  }
  return name;
}

Text detail::normalizeFileSpec(std::string_view fileSpec, CallSite site) {
  return normalizeFileName(fileSpec, site).text;
}

Text findFirstFile(std::string_view fileSpec, CallSite site) {
  // Nothing found, for whatever reason the host gives, is the empty text.
  return platform::findFirstMatch(normalizeFileName(fileSpec, site));
}

}  // namespace tormex
