// Pictures: the formatting language through which every number and column
// of a record line is written. The routes of a write: the general one on
// digit strings, the usual case on whole numbers, and the planned pictures'
// straight-line code for the common shapes; the picture language, the
// digits and the layout they share are units of their own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/numbers.h"
#include "textio/picturelanguage.h"

namespace tormex {

using PictureItem = std::variant<Integer, Single, Double, std::string_view>;

// Bytes written piece after piece, as the columns of a record line are:
// its storage grows only when a line is longer than every line before, and
// making room for a piece is a comparison.
class PieceBuffer {
 public:
  std::string_view view() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  // Room for n more bytes at the end; the caller writes every one of them.
  [[gnu::always_inline]] char* extend(std::size_t n) {
    if (bytes_.size() - size_ < n) grow(n);
    char* const at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  // The same where the caller may write over `writable` (at least n) bytes
  // from there; only the first n are kept.
  [[gnu::always_inline]] char* extend(std::size_t n, std::size_t writable) {
    if (bytes_.size() - size_ < writable) grow(writable);
    char* const at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  // The bytes that the buffer takes before it must grow; and n more bytes
  // within them.
  std::size_t room() const { return bytes_.size() - size_; }
  char* extendInRoom(std::size_t n) {
    char* const at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
  }
  // An empty text for a piece that takes the general route, kept from piece
  // to piece so that it is allocated once.
  std::string& spare() {
    spare_.clear();
    return spare_;
  }

 private:
  void grow(std::size_t n);  // out of line: the usual piece has room

  std::string bytes_;
  std::size_t size_ = 0;
  std::string spare_;
};

// The failure that stops the write of a piece, if any, as a
// std::optional<FailureCode> in one byte: a piece is written for every
// column of every record line, and the byte is what the caller tests.
class PieceFailure {
 public:
  constexpr PieceFailure() = default;
  constexpr PieceFailure(std::nullopt_t) {}
  constexpr PieceFailure(FailureCode code) : code_(static_cast<std::uint8_t>(code)) {}
  constexpr PieceFailure(std::optional<FailureCode> failure) {
    if (failure) code_ = static_cast<std::uint8_t>(*failure);
  }
  constexpr bool has_value() const { return code_ != kNone; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr FailureCode operator*() const { return static_cast<FailureCode>(code_); }
  constexpr operator std::optional<FailureCode>() const {
    if (!has_value()) return std::nullopt;
    return **this;
  }
  friend constexpr bool operator==(PieceFailure a, PieceFailure b) { return a.code_ == b.code_; }
  friend constexpr bool operator==(PieceFailure a, std::optional<FailureCode> b) {
    return a == PieceFailure(b);
  }

 private:
  static constexpr std::uint8_t kNone = 0xFF;  // no failure has this code
  std::uint8_t code_ = kNone;
};

// The bytes that writing one item through a planned picture produces,
// appended to out; the failure that stops the write, as formatWithPicture.
PieceFailure formatWithPicture(PieceBuffer& out, const PlannedPicture& picture, Double value);
PieceFailure formatWithPicture(PieceBuffer& out, const PlannedPicture& picture,
                               std::string_view text);

// The bytes that writing items through picture produces, appended to out.
// Returns the failure that stops the write, if any; out then holds exactly
// the bytes written before it. Allocates only when out must grow.
std::optional<FailureCode> formatWithPicture(std::string& out, const Picture& picture,
                                             std::span<const PictureItem> items);

namespace detail {
// The same by the general route alone, without the shortcut for numbers
// that fit their fields: for the tests, which compare the two.
std::optional<FailureCode> formatWithPictureGenerally(std::string& out, const Picture& picture,
                                                      std::span<const PictureItem> items);

}  // namespace detail

// Writes items through picture to a channel or the console, then raises the
// failure that stopped the write, if any, once the bytes before it are out.
void writeWithPicture(Destination to, const Picture& picture, std::span<const PictureItem> items,
                      CallSite site = CallSite::current());
void writeWithPicture(Destination to, const Picture& picture, const PictureItem& item,
                      CallSite site = CallSite::current());

}  // namespace tormex
