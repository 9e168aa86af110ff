// The test for control bytes in a line, sixteen bytes at a time: the
// smallest byte of each place is taken over the line's blocks of sixteen,
// so that one compare at the end tells whether any byte lies below a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tormex {

// Sixteen bytes, which the compilers keep in a vector register where the
// machine has them.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

namespace controlbytes {

// Sixteen bytes from `from`, also copied to `to` when there is one, folded
// into least, the smallest byte so far in each place.
[[gnu::always_inline]] inline void foldBlock(const char* from, char* to, Bytes16& least) {
  Bytes16 block;
  std::memcpy(&block, from, 16);
  if (to != nullptr) std::memcpy(to, &block, 16);
  least = block < least ? block : least;
}

}  // namespace controlbytes

// Whether size bytes, 16 or more, hold a byte below limit: the block that
// ends with the last byte, then four blocks a step from the first, then two
// and one. The bytes are copied to out on the way when out is given.
template <unsigned char limit>
[[gnu::always_inline]] inline bool holdsByteBelow(const char* from, std::size_t size,
                                                  char* out = nullptr) {
  using controlbytes::foldBlock;
  const auto to = [out](std::size_t at) { return out != nullptr ? out + at : nullptr; };
  Bytes16 least;
  std::memcpy(&least, from + size - 16, 16);
  if (out != nullptr) std::memcpy(out + size - 16, &least, 16);
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    for (std::size_t k = 0; k < 64; k += 16) foldBlock(from + i + k, to(i + k), least);
  }
  if (i + 32 <= size) {
    foldBlock(from + i, to(i), least);
    foldBlock(from + i + 16, to(i + 16), least);
    i += 32;
  }
  if (i + 16 <= size) foldBlock(from + i, to(i), least);
  const auto below = least < limit;
  std::uint64_t halves[2];
  std::memcpy(halves, &below, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace tormex
