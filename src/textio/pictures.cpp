#include "textio/pictures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "textio/digits.h"
#include "textio/layout.h"
#include "textio/text.h"

namespace tormex {

namespace {

// ---------------------------------------------------------------------------
// The general route: a number's digit string, rounded to the field.

// The exponent form: a mantissa with I integer digits, then the exponent.
void exponentForm(NumberText& out, const PictureField& f, const Digits& digits, char sign,
                  char letter, bool overflowed) {
  if (overflowed) out.put('%');
  auto [integerDigits, significant, fits] = mantissaOf(f);
  Digits r = digits;
  roundDigits(r, significant);
  int power = 0;
  if (r.n == 0) {
    integerDigits = std::min(integerDigits, 1);
  } else {
    power = r.exp - integerDigits;
  }
  // The mantissa is never more than 2 positions wider than the field.
  layOut(out, f, DigitString{r, integerDigits}, integerDigits, false, sign,
         exponentText(f, letter, power).view());
}

// The general route: the number as its digit string, rounded to the field.
void formatNumber(NumberText& out, const PictureField& f, const Digits& digits, bool negative,
                  char letter) {
  const char sign = signOf(f, negative);
  if (f.exponentDigits != 0) {
    exponentForm(out, f, digits, sign, letter, false);
    return;
  }
  if (digits.n > 0 && digits.exp + f.decimals > 64) {
    exponentForm(out, f, digits, sign, letter, true);
    return;
  }
  Digits r = digits;
  roundDigits(r, r.exp + f.decimals);
  const int k = r.n == 0 ? 0 : std::max(r.exp, 0);
  if (!layOut(out, f, DigitString{r, r.exp}, k, f.thousands, sign, {})) {
    exponentForm(out, f, digits, sign, letter, true);
  }
}

// ---------------------------------------------------------------------------
// The usual case: the same rules on whole numbers.

// The usual cases, the same rules on whole numbers: the 16 cut digits come
// as one integer t (the magnitude is t * 10^(exp - 16), cut), rounding is a
// division by a power of ten (roundToUnits), and the rounded value, q units
// of its last shown position, is laid out from its integer part and
// decimals as the general route lays out its rounded digit string.
//   Fixed form: q units of 10^-D, for a number with at most 16 digits up to
//   its last decimal (drop >= 0) that fits its field.
//   Exponent form (carets): q of M significant digits, for M up to 16.
// Returns false, writing nothing, when the general route must decide:
// digits not exactly computable here, more digits than that, or a number
// wider than its field (exponent form with "%").
bool formatUsualCase(NumberText& out, const PictureField& f, double magnitude, bool negative,
                     char letter) {
  if (f.decimals > 19) return false;
  std::uint64_t t = 0;  // 0 for zero
  int exp = 0;
  if (magnitude != 0 && !cutToInteger(magnitude, t, exp)) return false;
  const char sign = signOf(f, negative);

  if (f.exponentDigits != 0) {
    auto [integerDigits, significant, fits] = mantissaOf(f);
    if (significant > 16) return false;
    RoundedDigits r{0, 0};
    int power = 0;
    if (t == 0) {
      integerDigits = std::min(integerDigits, 1);
    } else {
      r = roundToSignificant(t, exp, significant);
      power = r.exp - integerDigits;
    }
    // The mantissa is never more than 2 positions wider than the field.
    layOut(out, f, splitDecimals(r.q, f.decimals), integerDigits, false, sign,
           exponentText(f, letter, power).view());
    return true;
  }

  const int drop = 16 - exp - f.decimals;  // digits of t after the last shown one
  if (t != 0 && drop < 0) return false;
  const std::uint64_t q = t == 0 ? 0 : roundToUnits(t, drop);  // at most 10^16
  const WholeAndFraction value = splitDecimals(q, f.decimals);
  const int k = value.whole == 0 ? 0 : decimalLength(value.whole);
  return layOut(out, f, value, k, f.thousands, sign, {});
}

// ---------------------------------------------------------------------------
// Writes

constexpr char kSpaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

template <class Sink>
void appendSpaces(Sink& sink, std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min(count, sizeof kSpaces);
    sink.append(std::string_view(kSpaces, n));
    count -= n;
  }
}

template <class Sink>
void formatText(Sink& sink, const PictureField& f, std::string_view text) {
  if (f.textWidth == 0) {
    sink.append(text);
    return;
  }
  const auto width = static_cast<std::size_t>(f.textWidth);
  const std::size_t shown = shownBytes(text, width);
  sink.append(text.substr(0, shown));
  appendSpaces(sink, width - shown);
}

// Whether numbers take the usual-case route where it applies; tests turn it
// off to compare it with the general route.
enum class Route : bool { General, Usual };

template <Route route, class Sink>
std::optional<FailureCode> formatItem(Sink& sink, const PictureField& field,
                                      const PictureItem& item) {
  if (field.kind == PictureField::Kind::Text) {
    const auto* text = std::get_if<std::string_view>(&item);
    if (text == nullptr) return FailureCode::TypeMismatch;
    formatText(sink, field, *text);
    return std::nullopt;
  }
  // Every Integer and Single is exactly a Double.
  double value = 0;
  char letter = 'E';
  const auto* integer = std::get_if<Integer>(&item);
  if (integer != nullptr) {
    value = *integer;
  } else if (const auto* s = std::get_if<Single>(&item)) {
    value = *s;
  } else if (const auto* d = std::get_if<Double>(&item)) {
    value = *d;
    letter = 'D';
  } else {
    return FailureCode::TypeMismatch;
  }
  if (!std::isfinite(value)) return FailureCode::Overflow;
  const bool negative = value < 0;
  NumberText text;
  if (route == Route::General ||
      !formatUsualCase(text, field, std::fabs(value), negative, letter)) {
    Digits digits;
    if (integer != nullptr) {
      digits = digitsOfInteger(*integer);
    } else if (value != 0) {
      digits = cutDigits(std::fabs(value));
    }
    formatNumber(text, field, digits, negative, letter);
  }
  sink.append(text.view());
  return std::nullopt;
}

template <Route route = Route::Usual, class Sink>
std::optional<FailureCode> formatItems(Sink& sink, const Picture& picture,
                                       std::span<const PictureItem> items) {
  if (picture.empty) return FailureCode::IllegalFunctionCall;
  if (items.empty()) return std::nullopt;
  const auto& segments = picture.segments;
  if (segments.empty()) {
    sink.append(picture.tail);
    return FailureCode::IllegalFunctionCall;
  }
  std::size_t at = 0;
  for (const PictureItem& item : items) {
    const auto& segment = segments[at];
    // The literal before a later field was written after the item before.
    if (at == 0) sink.append(segment.literal);
    if (static_cast<int>(at) == picture.tooLongSegment) return FailureCode::IllegalFunctionCall;
    if (auto failure = formatItem<route>(sink, segment.field, item)) return failure;
    if (++at == segments.size()) {
      sink.append(picture.tail);
      if (picture.endsInLeadByte) return FailureCode::IllegalFunctionCall;
      at = 0;
    } else {
      sink.append(segments[at].literal);
    }
  }
  return std::nullopt;
}

struct StringSink {
  std::string& out;
  // Most literals between fields are empty or a byte or two.
  void append(std::string_view bytes) {
    if (bytes.size() == 1) {
      out.push_back(bytes.front());
    } else if (!bytes.empty()) {
      out.append(bytes);
    }
  }
};

// Collects a write's bytes on the stack and hands them to the destination
// in as few pieces as the buffer allows.
struct DestinationSink {
  DestinationSink(Destination destination, const CallSite& callSite)
      : to(destination), site(callSite) {}
  Destination to;
  const CallSite& site;
  char buffer[512];
  std::size_t length = 0;

  void append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (length + bytes.size() > sizeof buffer) {
      flush();
      if (bytes.size() >= sizeof buffer) {
        writeBytes(to, bytes, site);
        return;
      }
    }
    std::memcpy(buffer + length, bytes.data(), bytes.size());
    length += bytes.size();
  }
  void flush() {
    if (length == 0) return;
    writeBytes(to, std::string_view(buffer, length), site);
    length = 0;
  }
};

}  // namespace

[[gnu::noinline]] void PieceBuffer::grow(std::size_t n) {
  bytes_.resize(std::max(2 * bytes_.size(), size_ + n));
}

namespace {

// Copies n bytes, at most 16: two overlapping copies of a fixed size cost
// less than a call.
[[gnu::always_inline]] inline void copyShort(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

// Copies a literal, mostly short.
inline void copyBytes(char* to, std::string_view bytes) {
  if (bytes.size() <= 16) {
    copyShort(to, bytes.data(), bytes.size());
  } else {
    std::memcpy(to, bytes.data(), bytes.size());
  }
}

// Appends the planned picture's frame (its literals with the field's fill
// between them) and returns where the field ends.
[[gnu::always_inline]] inline char* appendFrame(PieceBuffer& out, const PlannedPicture& p) {
  char* frame = nullptr;
  if (p.frameLength <= PlannedPicture::kShortFrame) {
    frame = out.extend(p.frameLength, PlannedPicture::kShortFrame);
    std::memcpy(frame, p.shortFrame.data(), PlannedPicture::kShortFrame);
  } else {
    frame = out.extend(p.frameLength);
    std::memcpy(frame, p.frame.data(), p.frameLength);
  }
  return frame + p.fieldEnd;
}

// The same for a number, where the caller knows that the frame is short
// and the buffer has room for its block (`roomy`), without a call that
// could grow it; returns where the number's digits end.
template <bool roomy>
[[gnu::always_inline]] inline char* frameFor(PieceBuffer& out, const PlannedPicture& p) {
  if constexpr (roomy) {
    char* const frame = out.extendInRoom(p.frameLength);
    std::memcpy(frame, p.shortFrame.data(), PlannedPicture::kShortFrame);
    return frame + p.digitsEnd;
  } else {
    return appendFrame(out, p) - p.fieldEnd + p.digitsEnd;
  }
}

// The general route for one item, into the buffer's spare text.
template <class Item>
[[gnu::noinline]] PieceFailure formatGenerally(PieceBuffer& out, const PlannedPicture& p,
                                               Item value) {
  const PictureItem item = value;
  std::string& bytes = out.spare();
  const auto failure = formatWithPicture(bytes, p.picture, std::span(&item, 1));
  out.append(bytes);
  return failure;
}

// A text through a planned picture: the general route for a plan that is
// not a text's, else the frame (or the literals) and the text.
[[gnu::noinline]] PieceFailure formatTextSlowly(PieceBuffer& out, const PlannedPicture& p,
                                                std::string_view text) {
  if (p.shape != PlannedPicture::Shape::Text) return formatGenerally(out, p, text);
  if (p.width == 0) {  // the whole text
    const std::size_t before = p.before.size();
    char* const at = out.extend(before + text.size() + p.after.size());
    std::memcpy(at, p.before.data(), before);
    if (!text.empty()) std::memcpy(at + before, text.data(), text.size());
    std::memcpy(at + before + text.size(), p.after.data(), p.after.size());
    return std::nullopt;
  }
  char* const field = appendFrame(out, p) - p.width;
  const std::size_t shown = shownBytes(text, static_cast<std::size_t>(p.width));
  if (shown != 0) std::memcpy(field, text.data(), shown);
  return std::nullopt;
}

// The number fields below are written as layOut writes them, but from the
// last byte back into the frame's fill: the trailing sign, the
// exponent, the decimals and the point, the integer digits, the yen sign
// and the sign in front. Each returns false, writing nothing, when the
// general route must decide. The writers are specialised on the number of
// decimals (and for the fixed form on the thousands commas), so that the
// decimals are straight-line code; the plan picks one (PlannedPicture's
// writer).

// A number below zero (not -0, whose sign bit is set too) and the bits of
// its magnitude; NaN takes the general route before its sign matters.
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
struct SignAndMagnitude {
  std::size_t negative;  // 1 below zero, for the plan's tables by sign
  std::uint64_t magnitude;
};
inline SignAndMagnitude signAndMagnitude(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return {bits > kSignBit ? std::size_t{1} : std::size_t{0}, bits & ~kSignBit};
}

// D decimals after a point, or no point (kNoPoint).
inline constexpr int kNoPoint = -1;

// The point and the field's decimals, the last D digits of x, ending at
// `at`; moves `at` to where they start and returns x / 10^D. x is below
// 10^16, its last D digits below 10^9.
template <int D, class Unsigned>
[[gnu::always_inline]] inline Unsigned pointAndDecimalsBefore(char*& at, Unsigned x) {
  if constexpr (D == kNoPoint) {
    return x;
  } else {
    constexpr auto unit = static_cast<Unsigned>(kPowersOf10[static_cast<std::size_t>(D)]);
    const Unsigned whole = x / unit;
    allDigitsBefore<D>(at, static_cast<std::uint32_t>(x - whole * unit));
    at -= D;
    *--at = '.';
    return whole;
  }
}

// The same for a number of decimals known only when running.
inline std::uint64_t pointAndDecimalsBefore(char*& at, const PictureField& f, std::uint64_t units) {
  if (!f.hasPoint) return units;
  const std::uint64_t whole = lastDigitsBefore(at, units, f.decimals);
  at -= f.decimals;
  *--at = '.';
  return whole;
}

// The magnitude (its bits) in units of the field's last decimal, rounded
// half up, for a magnitude below 10^15 units. The general route rounds the
// 16 cut digits of the value half up at the last decimal; when a digit of
// them lies beyond the last decimal (below 10^15 units), that is the exact
// value rounded half up. The value is m * 2^e, so the units are
// m * 5^D * 2^(e + D), exact in 64 bits up to four decimals (m < 2^53,
// 5^4 < 2^10) and in 128 bits beyond; rounded half up as
// floor((floor(x / 2^(n - 1)) + 1) / 2) for x / 2^n. Zero and the
// subnormals are below 2^-1022, zero units: they are taken as normal
// numbers of the least exponent, which shifts every bit out. False for
// 2^52 units or more (infinities and NaN too); the caller compares the
// units with 10^15.
template <int D>
[[gnu::always_inline]] inline bool unitsOfLastDecimal(std::uint64_t magnitude,
                                                      std::uint64_t& units) {
  constexpr int decimals = D == kNoPoint ? 0 : D;
  constexpr std::uint64_t powerOf5 = kPowersOf5[static_cast<std::size_t>(decimals)].low;
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  const int biased = static_cast<int>(magnitude >> 52);
  const std::uint64_t m = (magnitude & (kHidden - 1)) | kHidden;
  const int shiftLess1 = 1074 - decimals - biased;  // -(e + D) - 1
  if (shiftLess1 < 0) return false;
  if constexpr (decimals <= kPlannedDecimalsIn64Bits) {
    // m * 5^D < 2^63: from 2^63 on every shift leaves zero.
    const std::uint64_t half = (m * powerOf5) >> std::min(shiftLess1, 63);
    units = (half + 1) >> 1;
  } else {
    // m * 5^D < 2^53 * 5^9 < 2^74.
    const Uint128 half = multiplyShiftRight(m, powerOf5, std::min(shiftLess1, 127));
    if (half.high != 0) return false;
    units = (half.low >> 1) + (half.low & 1);
  }
  return true;
}

// The fixed form of a number up to four positions wider than its field,
// as layOut writes it: a "%" in front and no fill. False, writing nothing,
// when it is wider still (the general route writes it in exponent form).
[[gnu::noinline]] bool writeFixedTooWide(PieceBuffer& out, const PlannedPicture& p, bool negative,
                                         std::uint64_t units) {
  const PictureField& f = p.field;
  // Below one unit of the whole part, not even a zero fits; from 10^15
  // units on, the cut digits end before the last decimal.
  if (units < p.powerOf10 || units >= kUnitsBeyondCutDigits) return false;
  const std::uint64_t whole = units / p.powerOf10;
  const char sign = negative ? '-' : p.plus;
  const bool signInFront = f.trailingSign == 0 && sign != ' ';
  const int k = decimalLength(whole);
  const int needed = k + (f.thousands ? (k - 1) / 3 : 0) + (signInFront ? 1 : 0) + (f.yen ? 1 : 0);
  if (needed > f.integerPositions + 4) return false;
  const std::size_t length = p.before.size() + 1 + static_cast<std::size_t>(needed) +
                             (f.hasPoint ? 1 + static_cast<std::size_t>(f.decimals) : 0) +
                             (f.trailingSign != 0 ? 1 : 0) + p.after.size();
  char* const start = out.extend(length);
  char* at = start + length - p.after.size();
  copyBytes(at, p.after);
  if (f.trailingSign != 0) *--at = sign;
  pointAndDecimalsBefore(at, f, units);
  at = digitsBefore(at, whole, f.thousands);
  if (f.yen) *--at = kYen;
  if (signInFront) *--at = sign;
  *--at = '%';
  copyBytes(start, p.before);
  return true;
}

// The fixed form of a number that fits its field; the whole part shows a
// zero when there is room for one.
template <int D, bool thousands, bool roomy>
[[gnu::always_inline]] inline bool writeFixedBody(PieceBuffer& out, const PlannedPicture& p,
                                                  Double value) {
  const SignAndMagnitude number = signAndMagnitude(value);
  const std::size_t negative = number.negative;
  std::uint64_t units = 0;
  if (!unitsOfLastDecimal<D>(number.magnitude, units)) return false;
  // The limits are at most 10^15 units.
  if (units >= p.unitsLimit[negative]) return writeFixedTooWide(out, p, negative != 0, units);

  char* at = frameFor<roomy>(out, p);
  if (negative != 0 && p.minusAfter) *at = '-';
  // In 32 bits where the units fit, which is cheaper.
  if (units <= UINT32_MAX) [[likely]] {
    const auto whole = pointAndDecimalsBefore<D>(at, static_cast<std::uint32_t>(units));
    if (whole != 0 || p.zeroShown[negative]) {
      at = thousands ? groupedDigitsBefore(at, whole) : digitsBefore(at, whole);
    }
  } else {
    const std::uint64_t whole = pointAndDecimalsBefore<D>(at, units);
    if (whole != 0 || p.zeroShown[negative]) {
      at = digitsBefore(at, whole, thousands);
    }
  }
  if (p.field.yen) *--at = kYen;
  if (const char sign = p.frontSign[negative]; sign != 0) *--at = sign;
  return true;
}

// The exponent form, on the digits and rounding of the shortcut for
// numbers: the mantissa always fits (the plan makes sure). D is the
// field's decimals, or kAnyDecimals for a writer that takes them from the
// field.
inline constexpr int kAnyDecimals = -2;

template <int D, int digits>
bool writeExponentGrowing(PieceBuffer& out, const PlannedPicture& p, Double value);

template <int D, int digits, bool roomy>
[[gnu::always_inline]] inline bool writeExponentBody(PieceBuffer& out, const PlannedPicture& p,
                                                     Double value) {
  const PictureField& f = p.field;
  const SignAndMagnitude number = signAndMagnitude(value);
  RoundedDigits r{0, 0};  // zero: one "0" before the point, exponent 0
  int power = 0;
  if (number.magnitude != 0) {
    const auto magnitude = std::bit_cast<double>(number.magnitude);
    std::uint64_t t = 0;
    int exp = 0;
    if constexpr (roomy) {
      // The leaf has no call but tail calls.
      if (!cutToIntegerQuickly(magnitude, t, exp)) {
        return writeExponentGrowing<D, digits>(out, p, value);
      }
    } else if (!cutToInteger(magnitude, t, exp)) {
      return false;
    }
    r = roundToSignificant(t, exp, p.rounding);
    power = r.exp - p.integerDigits;
  }

  char* at = frameFor<roomy>(out, p);
  if (number.negative != 0 && p.minusAfter) *at = '-';
  at = exponentBefore<digits>(at, 'D', power);
  std::uint64_t whole = 0;
  if constexpr (D == kAnyDecimals) {
    whole = pointAndDecimalsBefore(at, f, r.q);
  } else {
    whole = pointAndDecimalsBefore<D>(at, r.q);
  }
  // The mantissa's I integer digits (its M digits are 10^(M - 1) or more),
  // or the "0" of zero.
  at = digitsBefore(at, whole);
  if (f.yen) *--at = kYen;
  if (const char sign = p.frontSign[number.negative]; sign != 0) *--at = sign;
  return true;
}

// Each writer in two copies: a leaf for a buffer with room for a short
// frame, and one that may grow the buffer (the only one for a long frame).
template <int D, bool thousands>
[[gnu::noinline]] bool writeFixedGrowing(PieceBuffer& out, const PlannedPicture& p, Double value) {
  return writeFixedBody<D, thousands, false>(out, p, value);
}
template <int D, bool thousands>
bool writeFixed(PieceBuffer& out, const PlannedPicture& p, Double value) {
  if (out.room() < PlannedPicture::kShortFrame) [[unlikely]] {
    return writeFixedGrowing<D, thousands>(out, p, value);
  }
  return writeFixedBody<D, thousands, true>(out, p, value);
}
template <int D, int digits>
[[gnu::noinline]] bool writeExponentGrowing(PieceBuffer& out, const PlannedPicture& p,
                                            Double value) {
  return writeExponentBody<D, digits, false>(out, p, value);
}
template <int D, int digits>
bool writeExponent(PieceBuffer& out, const PlannedPicture& p, Double value) {
  if (out.room() < PlannedPicture::kShortFrame) [[unlikely]] {
    return writeExponentGrowing<D, digits>(out, p, value);
  }
  return writeExponentBody<D, digits, true>(out, p, value);
}

// A plan without a writer: the general route.
bool noWriter(PieceBuffer&, const PlannedPicture&, Double) { return false; }

// The writers by the plan's index (see kNumberWriters in the plan).
using NumberWriter = bool (*)(PieceBuffer&, const PlannedPicture&, Double);

template <bool growing, std::size_t... i>
constexpr std::array<NumberWriter, sizeof...(i)> fixedWriters(std::index_sequence<i...>) {
  if constexpr (growing) {
    return {&writeFixedGrowing<static_cast<int>(i / 2) - 1, i % 2 == 1>...};
  } else {
    return {&writeFixed<static_cast<int>(i / 2) - 1, i % 2 == 1>...};
  }
}
// The exponent form's writers by 2 (D + 1) + 1 for three digits: D + 1
// for 0 to 9 decimals (0 without a point), the last for more.
constexpr int exponentDecimals(std::size_t i) {
  const auto index = static_cast<int>(i / 2);
  return index == kPlannedDecimals + 2 ? kAnyDecimals : index - 1;
}
template <bool growing, std::size_t... i>
constexpr std::array<NumberWriter, sizeof...(i)> exponentWriters(std::index_sequence<i...>) {
  if constexpr (growing) {
    return {&writeExponentGrowing < exponentDecimals(i), i % 2 == 1 ? 3 : 2 > ...};
  } else {
    return {&writeExponent < exponentDecimals(i), i % 2 == 1 ? 3 : 2 > ...};
  }
}

template <bool growing>
constexpr void putWriters(std::array<NumberWriter, 2 * kNumberWriters>& writers) {
  const std::size_t base = growing ? kNumberWriters : 0;
  writers[base] = &noWriter;
  const auto fixed = fixedWriters<growing>(std::make_index_sequence<kFixedWriterCount>{});
  const auto exponent = exponentWriters<growing>(std::make_index_sequence<kExponentWriterCount>{});
  for (std::size_t i = 0; i < fixed.size(); ++i) writers[base + kFirstFixedWriter + i] = fixed[i];
  for (std::size_t i = 0; i < exponent.size(); ++i) {
    writers[base + kFirstExponentWriter + i] = exponent[i];
  }
}

constexpr std::array<NumberWriter, 2 * kNumberWriters> kWriters = [] {
  std::array<NumberWriter, 2 * kNumberWriters> writers{};
  putWriters<false>(writers);
  putWriters<true>(writers);
  return writers;
}();

}  // namespace

std::optional<FailureCode> formatWithPicture(std::string& out, const Picture& picture,
                                             std::span<const PictureItem> items) {
  StringSink sink{out};
  return formatItems(sink, picture, items);
}

std::optional<FailureCode> detail::formatWithPictureGenerally(std::string& out,
                                                              const Picture& picture,
                                                              std::span<const PictureItem> items) {
  StringSink sink{out};
  return formatItems<Route::General>(sink, picture, items);
}

PieceFailure formatWithPicture(PieceBuffer& out, const PlannedPicture& picture, Double value) {
  if (kWriters[picture.writer](out, picture, value)) return std::nullopt;
  return formatGenerally(out, picture, value);
}

PieceFailure formatWithPicture(PieceBuffer& out, const PlannedPicture& picture,
                               std::string_view text) {
  // A leaf for a short frame, a text of at most a block and a buffer with
  // room for the blocks; a tail call for the rest.
  constexpr std::size_t block = PlannedPicture::kShortFrame;
  if (text.size() >= picture.shortTextBound || out.room() < 3 * block) [[unlikely]] {
    return formatTextSlowly(out, picture, text);
  }
  if (picture.width == 0) {  // the whole text
    // The literals as blocks, the text between them.
    const std::size_t before = picture.before.size();
    char* const at = out.extendInRoom(picture.frameLength + text.size());
    std::memcpy(at, picture.shortFrame.data(), block);
    copyShort(at + before, text.data(), text.size());
    std::memcpy(at + before + text.size(), picture.shortAfter.data(), block);
    return std::nullopt;
  }
  // The frame holds the spaces after a text that is shorter than the field.
  char* const frame = out.extendInRoom(picture.frameLength);
  std::memcpy(frame, picture.shortFrame.data(), block);
  copyShort(frame + picture.before.size(), text.data(),
            shownBytes(text, static_cast<std::size_t>(picture.width)));
  return std::nullopt;
}

void writeWithPicture(Destination to, const Picture& picture, std::span<const PictureItem> items,
                      CallSite site) {
  DestinationSink sink(to, site);
  const auto failure = formatItems(sink, picture, items);
  sink.flush();
  if (failure) raiseFailure(*failure, site);
}

void writeWithPicture(Destination to, const Picture& picture, const PictureItem& item,
                      CallSite site) {
  writeWithPicture(to, picture, std::span<const PictureItem>(&item, 1), site);
}

}  // namespace tormex
