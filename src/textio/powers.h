// The tables of powers of ten and of five that the number reading, the
// Extended arithmetic and the pictures share.
#pragma once

#include <array>
#include <cstdint>

#include "textio/wideint.h"

namespace tormex {

// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr std::array<std::uint64_t, 20> kPowersOf10 = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// 5^0 to 5^32 in 128 bits; up to 5^27 they fit the low word.
inline constexpr std::array<Uint128, 33> kPowersOf5 = [] {
  std::array<Uint128, 33> p{};
  p[0] = {0, 1};
  for (std::size_t i = 1; i < p.size(); ++i) {
    const Uint192 next = multiply(p[i - 1], 5);
    p[i] = {next.middle, next.low};
  }
  return p;
}();
inline constexpr int kPowersOf5InOneWord = 27;  // 5^27 < 2^64 < 5^28

}  // namespace tormex
