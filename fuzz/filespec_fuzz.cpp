// fullFileNameText over arbitrary names, run from the host's root so that
// a relative name gets no host directory in front. What must hold: the
// failure is Bad file name or Device unavailable; the full form starts with
// the drive and the root, keeps to 129 bytes, has no single-byte lower-case
// letter, and is its own full form.
#include <unistd.h>

#include <string>

#include "fuzzsupport.h"
#include "textio/filespec.h"

namespace {

using namespace tormex;

bool hasLowerCaseLetter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isLeadByte(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 512) return -1;
  // libFuzzer reads its corpus by relative names: back to its directory
  // after each input.
  const tormex::fuzz::WorkingDirectory root("/");
  const std::string_view fileSpec(reinterpret_cast<const char*>(data), size);
  Text full;
  try {
    full = detail::fullFileNameText(fileSpec);
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.code == FailureCode::BadFileName ||
               failure.code == FailureCode::DeviceUnavailable);
    return 0;
  }
  FUZZ_CHECK(full.rfind("C:\\", 0) == 0);
  FUZZ_CHECK(full.size() <= 129);
  FUZZ_CHECK(!hasLowerCaseLetter(full));
  Text again;
  try {
    again = detail::fullFileNameText(full);
  } catch (const Failure&) {
    FUZZ_CHECK(!"a full form is refused");
  }
  FUZZ_CHECK(again == full);
  return 0;
}
