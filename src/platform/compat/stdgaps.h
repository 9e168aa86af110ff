// Parts of the C++20 library that some toolchains' libraries lack (libc++
// 13 in emscripten 3.1.6, older Apple toolchains): std::bit_cast,
// std::make_unique_for_overwrite and the floating-point std::to_chars with a
// precision. The build includes this header in every source only where a
// check found a gap; elsewhere the library's own are used.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <version>

namespace tormex::compat {

// std::to_chars(first, last, value, format, precision) through the C
// library's printf, whose conversion of a double is exact for any precision
// (the full decimal expansion, correctly rounded). The text has the form of
// std::to_chars: no "0x" before a hexadecimal one.
inline std::to_chars_result toCharsWithPrecision(char* first, char* last, double value,
                                                 std::chars_format format, int precision) {
  const char* conversion = "%.*g";
  if (format == std::chars_format::scientific) conversion = "%.*e";
  if (format == std::chars_format::fixed) conversion = "%.*f";
  if (format == std::chars_format::hex) conversion = "%.*a";
  if (precision < 0) precision = format == std::chars_format::hex ? -1 : 6;
  const int length = std::snprintf(nullptr, 0, conversion, precision, value);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), conversion, precision, value);
  text.pop_back();
  if (format == std::chars_format::hex) {
    const auto prefix = text.find("0x");
    if (prefix != std::string::npos) text.erase(prefix, 2);
  }
  if (text.size() > static_cast<std::size_t>(last - first))
    return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc{}};
}

}  // namespace tormex::compat

// Each stand-in is declared only where the library lacks the original.
namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() { return unique_ptr<T>(new T); }
#endif

#if !defined(__cpp_lib_to_chars)
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  return tormex::compat::toCharsWithPrecision(first, last, value, format, precision);
}
#endif

}  // namespace std
