// The tie rule of every rounding to nearest in the program: halfway goes
// to the even neighbour. Integers, Singles, Doubles and the 64-bit
// significands of Extended are all rounded by it.
#pragma once

#include <compare>

namespace tormex {

// Whether a value rounds up from its kept part, given how the dropped part
// compares with one half of the last kept unit and whether the kept part is
// odd.
template <class Ordering>
constexpr bool roundsUpToEven(Ordering droppedAgainstHalf, bool keptIsOdd) {
  return droppedAgainstHalf > 0 || (droppedAgainstHalf == 0 && keptIsOdd);
}

}  // namespace tormex
