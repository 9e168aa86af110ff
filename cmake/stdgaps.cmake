# Where the C++ library lacks std::bit_cast, std::make_unique_for_overwrite,
# the floating-point std::to_chars or <source_location>, every source gets
# the stand-ins of src/platform/compat; a complete library gets nothing.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <bit>
#include <charconv>
#include <cstdint>
#include <memory>
#include <source_location>
int main() {
  char text[32];
  auto p = std::make_unique_for_overwrite<char[]>(4);
  return static_cast<int>(std::bit_cast<std::uint64_t>(1.0) +
                          (std::to_chars(text, text + 32, 1.0, std::chars_format::scientific, 3).ptr - text) +
                          std::source_location::current().line() + (p ? 0 : 1));
}]=] TORMEX_COMPLETE_LIBRARY)
if(NOT TORMEX_COMPLETE_LIBRARY)
  add_compile_options(-include ${PROJECT_SOURCE_DIR}/src/platform/compat/stdgaps.h)
  check_cxx_source_compiles("#include <source_location>
int main() {}" TORMEX_HAS_SOURCE_LOCATION)
  if(NOT TORMEX_HAS_SOURCE_LOCATION)
    include_directories(SYSTEM ${PROJECT_SOURCE_DIR}/src/platform/compat/include)
  endif()
endif()
