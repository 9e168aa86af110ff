#include "textio/pictures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "textio/text.h"

namespace tormex {

namespace {

constexpr char kYen = '\x5C';  // the yen sign in single-byte Japanese text
constexpr int kMaxNumericPositions = 24;

// ---------------------------------------------------------------------------
// Parsing

bool byteAt(std::string_view p, std::size_t i, char c) { return i < p.size() && p[i] == c; }

// The length of a numeric field's start at i ("#", the "." of ".#", "**",
// "**" with the yen byte, two yen bytes), setting what the start implies;
// 0 when no numeric field starts there.
std::size_t numericStart(std::string_view p, std::size_t i, PictureField& f) {
  if (byteAt(p, i, '#')) {
    f.integerPositions = 1;
    return 1;
  }
  if (byteAt(p, i, '.') && byteAt(p, i + 1, '#')) {
    f.hasPoint = true;
    return 1;
  }
  if (byteAt(p, i, '*') && byteAt(p, i + 1, '*')) {
    f.asteriskFill = true;
    if (byteAt(p, i + 2, kYen)) {
      f.yen = true;
      f.integerPositions = 3;
      return 3;
    }
    f.integerPositions = 2;
    return 2;
  }
  if (byteAt(p, i, kYen) && byteAt(p, i + 1, kYen)) {
    f.yen = true;
    f.integerPositions = 2;
    return 2;
  }
  return 0;
}

// A numeric field at i, a leading "+" included; returns the position after
// it, or i when no numeric field starts there.
std::size_t parseNumericField(std::string_view p, std::size_t i, PictureField& f) {
  f = PictureField{};
  std::size_t j = i;
  if (byteAt(p, j, '+')) {
    const std::size_t start = numericStart(p, j + 1, f);
    if (start == 0) return i;
    f.leadingPlus = true;
    f.integerPositions += 1;
    j += 1 + start;
  } else {
    const std::size_t start = numericStart(p, j, f);
    if (start == 0) return i;
    j += start;
  }
  if (!f.hasPoint) {
    while (j < p.size() && (p[j] == '#' || p[j] == ',')) {
      if (p[j] == ',') f.thousands = true;
      ++f.integerPositions;
      ++j;
    }
    if (byteAt(p, j, '.')) {
      f.hasPoint = true;
      ++j;
    }
  }
  if (f.hasPoint) {
    while (byteAt(p, j, '#')) {
      ++f.decimals;
      ++j;
    }
  }
  std::size_t carets = 0;
  while (carets < 5 && byteAt(p, j + carets, '^')) ++carets;
  if (carets == 5) {
    f.exponentDigits = 3;
    j += 5;
  } else if (carets == 4) {
    f.exponentDigits = 2;
    j += 4;
  }
  if (!f.leadingPlus && (byteAt(p, j, '-') || byteAt(p, j, '+'))) {
    f.trailingSign = p[j];
    ++j;
  }
  return j;
}

bool isLead(char c) { return isLeadByte(static_cast<unsigned char>(c)); }

// ---------------------------------------------------------------------------
// Digits of a number

__extension__ typedef unsigned __int128 Wide;

// A magnitude as 0.d1...dn times 10 to the power exp; n = 0 for zero. The
// digits are characters, d1 is not '0' and there are no trailing zeros.
struct Digits {
  std::array<char, 24> d{};
  int n = 0;
  int exp = 0;
};

void dropTrailingZeros(Digits& x) {
  while (x.n > 0 && x.d[static_cast<std::size_t>(x.n - 1)] == '0') --x.n;
}

constexpr std::array<Wide, 33> kPowersOf5 = [] {
  std::array<Wide, 33> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
  return p;
}();

constexpr std::array<Wide, 25> kPowersOf10 = [] {
  std::array<Wide, 25> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr std::uint64_t k1e15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t k1e16 = 10'000'000'000'000'000ULL;

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The eight decimal digits of x (below 10^8), leading zeros included.
void writeEightDigits(std::uint32_t x, char* out) {
  const std::uint32_t high = x / 10000;
  const std::uint32_t low = x % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

Digits integerDigits(Integer value) {
  Digits x;
  const unsigned magnitude = static_cast<unsigned>(value < 0 ? -static_cast<int>(value) : value);
  if (magnitude == 0) return x;
  char buffer[8];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  x.n = static_cast<int>(end - buffer);
  x.exp = x.n;
  std::copy(buffer, end, x.d.begin());
  dropTrailingZeros(x);
  return x;
}

// Takes the first 16 significant digits of a scientific text "d.ddd...e+X"
// that to_chars wrote.
void takeScientific(const char* text, const char* end, Digits& x) {
  x.d[0] = text[0];
  std::copy(text + 2, text + 17, x.d.begin() + 1);
  const char* e = std::find(text, end, 'e');
  int power = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, power);
  x.n = 16;
  x.exp = power + 1;
}

// The first 16 significant digits of a positive finite double's exact value,
// cut without rounding.
Digits cutDigits(double a) {
  const auto bits = std::bit_cast<std::uint64_t>(a);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int q = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
  // a = m * 2^q lies in [2^(b-1), 2^b), so its decimal exponent is
  // floor((b - 1) log10 2) + 1 or one more. The multiply-shift computes
  // that floor exactly for |b - 1| below 1200.
  const int mBits = std::bit_width(m);
  const int b = q + mBits;
  const int estimate = (((b - 1) * 78913) >> 18) + 1;
  const int scale = 16 - estimate;  // a * 10^scale lies in [1e15, 2e16)

  Digits x;
  std::uint64_t t = 0;
  bool exact = false;
  if (scale >= 0 && scale < static_cast<int>(kPowersOf5.size())) {
    // a * 10^scale = m * 5^scale * 2^(q + scale); m * 5^scale fits in 128 bits.
    const Wide product = Wide{m} * kPowersOf5[static_cast<std::size_t>(scale)];
    const int shift = q + scale;
    if (shift >= 0) {
      t = static_cast<std::uint64_t>(product << shift);
      exact = true;
    } else if (shift > -128) {
      t = static_cast<std::uint64_t>(product >> -shift);
      exact = true;
    }
  } else if (scale < 0 && -scale < static_cast<int>(kPowersOf10.size()) && q >= 0 &&
             mBits + q <= 128) {
    // A whole number below 2^128.
    t = static_cast<std::uint64_t>((Wide{m} << q) / kPowersOf10[static_cast<std::size_t>(-scale)]);
    exact = true;
  }
  if (exact) {
    int power = estimate;
    if (t >= k1e16) {
      t /= 10;
      ++power;
    }
    writeEightDigits(static_cast<std::uint32_t>(t / 100'000'000), x.d.data());
    writeEightDigits(static_cast<std::uint32_t>(t % 100'000'000), x.d.data() + 8);
    x.n = 16;
    x.exp = power;
    dropTrailingZeros(x);
    return x;
  }

  // Very small or very large: 24 correctly rounded digits. Their first 16
  // are the cut digits unless rounding carried into the 16th, which can only
  // leave digits 17 to 24 all zero; only then, and only when the exact value
  // has more than 24 digits, is the whole exact expansion needed.
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, 23).ptr;
  takeScientific(text, end, x);
  const long digitBound = q >= 0 ? x.exp : static_cast<long>(x.exp) - q;
  const bool tailZero = std::all_of(text + 17, text + 25, [](char c) { return c == '0'; });
  if (digitBound > 24 && tailZero) {
    // A double has at most 767 significant digits: 781 are exact.
    char full[800];
    const auto fullEnd =
        std::to_chars(full, full + sizeof full, a, std::chars_format::scientific, 780).ptr;
    takeScientific(full, fullEnd, x);
  }
  dropTrailingZeros(x);
  return x;
}

// Keeps the first `keep` digits, adding one unit to the last kept digit when
// the first dropped one is 5 or more. keep = 0 leaves one unit of the next
// higher position or zero; keep < 0 leaves zero.
void roundDigits(Digits& x, int keep) {
  if (x.n == 0 || keep >= x.n) return;
  if (keep < 0) {
    x.n = 0;
    return;
  }
  if (keep == 0) {
    if (x.d[0] >= '5') {
      x.d[0] = '1';
      x.n = 1;
      ++x.exp;
    } else {
      x.n = 0;
    }
    return;
  }
  const bool up = x.d[static_cast<std::size_t>(keep)] >= '5';
  x.n = keep;
  if (!up) {
    dropTrailingZeros(x);
    return;
  }
  int i = keep - 1;
  while (i >= 0 && x.d[static_cast<std::size_t>(i)] == '9') --i;
  if (i < 0) {
    x.d[0] = '1';
    x.n = 1;
    ++x.exp;
    return;
  }
  ++x.d[static_cast<std::size_t>(i)];
  x.n = i + 1;  // the nines after it became trailing zeros
}

// ---------------------------------------------------------------------------
// Numeric fields

// The text of one number in its field; never longer than about 60 bytes,
// since a field has at most 24 positions.
struct NumberText {
  char bytes[128];
  int length = 0;
  void put(char c) { bytes[length++] = c; }
  void put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(bytes + length, s.data(), s.size());
    length += static_cast<int>(s.size());
  }
  void fill(int count, char c) {
    std::memset(bytes + length, c, static_cast<std::size_t>(count));
    length += count;
  }
  std::string_view view() const { return {bytes, static_cast<std::size_t>(length)}; }
};

// Lays out a rounded digit string with k integer digits (the digits are the
// value 0.d1...dn * 10^pointExp), sign and yen, fill or "%" when the number
// is up to 4 positions wider than the field, the decimals, then `exponent`
// and a trailing sign. Returns false, writing nothing, when the number is
// more than 4 positions wider than the field.
bool layOut(NumberText& out, const PictureField& f, const Digits& r, int k, int pointExp,
            bool thousands, char sign, std::string_view exponent) {
  const bool signInFront = f.trailingSign == 0 && sign != ' ';
  const int commas = thousands && k > 0 ? (k - 1) / 3 : 0;
  const int needed = k + commas + (signInFront ? 1 : 0) + (f.yen ? 1 : 0);
  const int positions = f.integerPositions;
  if (needed > positions + 4) return false;
  int fill = 0;
  bool reservedZero = false;
  if (needed > positions) {
    out.put('%');
  } else {
    fill = positions - needed;
    if (k == 0 && fill >= 1) {
      reservedZero = true;
      --fill;
    }
  }
  out.fill(fill, f.asteriskFill ? '*' : ' ');
  if (signInFront) out.put(sign);
  if (f.yen) out.put(kYen);
  for (int i = 0; i < k; ++i) {
    if (i > 0 && thousands && (k - i) % 3 == 0) out.put(',');
    out.put(i < r.n ? r.d[static_cast<std::size_t>(i)] : '0');
  }
  if (reservedZero) out.put('0');
  if (f.hasPoint) {
    out.put('.');
    for (int j = 1; j <= f.decimals; ++j) {
      const int index = pointExp - 1 + j;
      out.put(index >= 0 && index < r.n ? r.d[static_cast<std::size_t>(index)] : '0');
    }
  }
  out.put(exponent);
  if (f.trailingSign != 0) out.put(sign);
  return true;
}

// The exponent form: a mantissa with I integer digits, then the letter, the
// exponent's sign and two or three digits.
void exponentForm(NumberText& out, const PictureField& f, const Digits& digits, char sign,
                  char letter, bool overflowed) {
  if (overflowed) out.put('%');
  int integerDigits = f.integerPositions - (f.yen ? 1 : 0) - (f.trailingSign != 0 ? 0 : 1);
  integerDigits = std::max(integerDigits, 0);
  int significant = integerDigits + f.decimals;
  if (significant <= 0) {
    significant = 1;
    integerDigits = 1;
  }
  Digits r = digits;
  roundDigits(r, significant);
  int power = 0;
  if (r.n == 0) {
    integerDigits = std::min(integerDigits, 1);
  } else {
    power = r.exp - integerDigits;
  }
  const int magnitude = power < 0 ? -power : power;
  char exponent[5];
  exponent[0] = letter;
  exponent[1] = power < 0 ? '-' : '+';
  std::size_t length = 2;
  if (f.exponentDigits == 3) exponent[length++] = static_cast<char>('0' + magnitude / 100);
  if (f.exponentDigits != 3 && magnitude >= 100) {
    exponent[length++] = '%';
  } else {
    exponent[length++] = static_cast<char>('0' + magnitude / 10 % 10);
  }
  exponent[length++] = static_cast<char>('0' + magnitude % 10);
  // The mantissa is never more than 2 positions wider than the field.
  layOut(out, f, r, integerDigits, integerDigits, false, sign,
         std::string_view(exponent, length));
}

void formatNumber(NumberText& out, const PictureField& f, const Digits& digits, bool negative,
                  char letter) {
  const char sign = negative ? '-' : (f.leadingPlus || f.trailingSign == '+') ? '+' : ' ';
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
  if (!layOut(out, f, r, k, r.exp, f.thousands, sign, {})) {
    exponentForm(out, f, digits, sign, letter, true);
  }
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
  if (text.size() <= width) {
    sink.append(text);
    appendSpaces(sink, width - text.size());
    return;
  }
  // Find where the character holding byte `width` starts.
  std::size_t i = 0;
  while (i < width - 1) i += isLead(text[i]) ? 2 : 1;
  if (i == width - 1 && isLead(text[i])) {
    sink.append(text.substr(0, width - 1));
    sink.append(" ");
  } else {
    sink.append(text.substr(0, width));
  }
}

template <class Sink>
std::optional<FailureCode> formatItem(Sink& sink, const PictureField& field,
                                      const PictureItem& item) {
  if (field.kind == PictureField::Kind::Text) {
    const auto* text = std::get_if<std::string_view>(&item);
    if (text == nullptr) return FailureCode::TypeMismatch;
    formatText(sink, field, *text);
    return std::nullopt;
  }
  Digits digits;
  bool negative = false;
  char letter = 'E';
  if (const auto* n = std::get_if<Integer>(&item)) {
    digits = integerDigits(*n);
    negative = *n < 0;
  } else if (const auto* s = std::get_if<Single>(&item)) {
    if (!std::isfinite(*s)) return FailureCode::Overflow;
    if (*s != 0) digits = cutDigits(std::fabs(static_cast<double>(*s)));
    negative = *s < 0;
  } else if (const auto* d = std::get_if<Double>(&item)) {
    if (!std::isfinite(*d)) return FailureCode::Overflow;
    if (*d != 0) digits = cutDigits(std::fabs(*d));
    negative = *d < 0;
    letter = 'D';
  } else {
    return FailureCode::TypeMismatch;
  }
  NumberText text;
  formatNumber(text, field, digits, negative, letter);
  sink.append(text.view());
  return std::nullopt;
}

template <class Sink>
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
    if (auto failure = formatItem(sink, segment.field, item)) return failure;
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

int fieldWidth(const PictureField& field) {
  if (field.kind == PictureField::Kind::Text) return field.textWidth;
  return field.integerPositions + (field.hasPoint ? 1 + field.decimals : 0) +
         (field.exponentDigits != 0 ? field.exponentDigits + 2 : 0) +
         (field.trailingSign != 0 ? 1 : 0);
}

Picture parsePicture(std::string_view p) {
  Picture picture;
  if (p.empty()) {
    picture.empty = true;
    return picture;
  }
  std::string literal;
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (isLead(c) || (c == '_' && i + 1 < p.size())) {
      // A two-byte character, or "_" and the character it makes literal.
      const std::size_t start = c == '_' ? i + 1 : i;
      const std::size_t length = isLead(p[start]) ? 2 : 1;
      if (start + length > p.size()) {
        picture.endsInLeadByte = true;
        break;
      }
      literal.append(p.substr(start, length));
      i = start + length;
      continue;
    }
    PictureField field;
    std::size_t next = i;
    if (c == '!') {
      field.kind = PictureField::Kind::Text;
      field.textWidth = 1;
      next = i + 1;
    } else if (c == '@') {
      field.kind = PictureField::Kind::Text;
      field.textWidth = 0;
      next = i + 1;
    } else if (c == '&') {
      std::size_t j = i + 1;
      while (byteAt(p, j, ' ')) ++j;
      if (byteAt(p, j, '&')) {
        field.kind = PictureField::Kind::Text;
        field.textWidth = static_cast<int>(j - i + 1);
        next = j + 1;
      }
    } else {
      next = parseNumericField(p, i, field);
    }
    if (next == i) {
      literal.push_back(c);
      ++i;
      continue;
    }
    if (field.kind == PictureField::Kind::Numeric && picture.tooLongSegment < 0 &&
        field.integerPositions + (field.hasPoint ? 1 + field.decimals : 0) >
            kMaxNumericPositions) {
      picture.tooLongSegment = static_cast<int>(picture.segments.size());
    }
    picture.segments.push_back({std::move(literal), field});
    literal.clear();
    i = next;
  }
  picture.tail = std::move(literal);
  return picture;
}

std::optional<FailureCode> formatWithPicture(std::string& out, const Picture& picture,
                                             std::span<const PictureItem> items) {
  StringSink sink{out};
  return formatItems(sink, picture, items);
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
