/*
 * Scales a big integer by factors and powers of two, then measures, compares or rounds it. The
 * scaling methods keep size_ at the highest non-zero word, which the reading methods rely on, and
 * throw std::length_error when a result needs more than kWords words.
 */
#include "textio/wideint.h"

#include <stdexcept>

namespace tormex {

namespace {

[[noreturn]] void beyondCapacity() { throw std::length_error("BigUnsigned: beyond its capacity"); }

}  // namespace

void BigUnsigned::multiplyBy(std::uint64_t factor) {
  if (factor == 0) {
    *this = BigUnsigned();
    return;
  }
  std::uint64_t carry = 0;
  for (int i = 0; i < size_; ++i) {
    // The sum cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is still below 2^128.
    const Uint128 p = add(multiply(words_[i], factor), Uint128{0, carry});
    words_[i] = p.low;
    carry = p.high;
  }
  if (carry != 0) {
    if (size_ == kWords) beyondCapacity();
    words_[size_++] = carry;
  }
}

void BigUnsigned::multiplyByPowerOfTen(int n) {
  // The largest power of ten that fits 64 bits; n = 45 takes two such steps, then one by 10^7.
  constexpr std::uint64_t k1e19 = 10'000'000'000'000'000'000u;
  for (; n >= 19; n -= 19) multiplyBy(k1e19);
  std::uint64_t rest = 1;
  for (; n > 0; --n) rest *= 10;
  if (rest != 1) multiplyBy(rest);
}

void BigUnsigned::shiftLeft(int n) {
  if (size_ == 0 || n == 0) return;
  const int words = n / 64, bits = n % 64;
  std::array<std::uint64_t, kWords> shifted{};
  const auto place = [&](int index, std::uint64_t value) {
    // Zero parts are dropped before the capacity check, so an empty spill above the top word does
    // not throw.
    if (value == 0) return;
    if (index >= kWords) beyondCapacity();
    shifted[static_cast<std::size_t>(index)] |= value;
  };
  for (int i = 0; i < size_; ++i) {
    const std::uint64_t word = words_[static_cast<std::size_t>(i)];
    place(i + words, word << bits);
    // With bits 0 this would shift by 64, which is undefined.
    if (bits != 0) place(i + words + 1, word >> (64 - bits));
  }
  words_ = shifted;
  size_ = kWords;
  while (size_ > 0 && words_[static_cast<std::size_t>(size_ - 1)] == 0) --size_;
}

int BigUnsigned::bitWidth() const {
  return size_ == 0 ? 0 : (size_ - 1) * 64 + std::bit_width(words_[size_ - 1]);
}

Rounded64 BigUnsigned::roundTo64() const {
  if (size_ <= 3) {
    return tormex::roundTo64(
        Uint192{size_ > 2 ? words_[2] : 0, size_ > 1 ? words_[1] : 0, words_[0]});
  }
  // The top three words decide, the ones below only as a sticky bit.
  bool sticky = false;
  for (int i = 0; i < size_ - 3; ++i) sticky = sticky || words_[i] != 0;
  Rounded64 r =
      tormex::roundTo64(Uint192{words_[size_ - 1], words_[size_ - 2], words_[size_ - 3]}, sticky);
  // Counts the words left out below the top three: five words in use add 128.
  r.exponent += (size_ - 3) * 64;
  return r;
}

std::strong_ordering compare(const BigUnsigned& a, const BigUnsigned& b) {
  // Sizes alone can decide because the top word in use is never 0.
  if (a.size_ != b.size_) return a.size_ <=> b.size_;
  for (int i = a.size_ - 1; i >= 0; --i) {
    if (a.words_[i] != b.words_[i]) return a.words_[i] <=> b.words_[i];
  }
  return std::strong_ordering::equal;
}

}  // namespace tormex
