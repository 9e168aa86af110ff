#include "textio/filespec.h"

namespace tormex {

Text normalizeFileSpec(std::string_view, CallSite site) { raiseFailure(FailureCode::BadFileName, site); }
platform::NormalizedName normalizeFileName(std::string_view, CallSite site) { raiseFailure(FailureCode::BadFileName, site); }
Text findFirstFile(std::string_view, CallSite) { return {}; }

}  // namespace tormex
