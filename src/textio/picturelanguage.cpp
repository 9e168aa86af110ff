#include "textio/picturelanguage.h"

#include <cstring>

#include "textio/powers.h"
#include "textio/text.h"

namespace tormex {

namespace {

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

// The first whole part that does not fit a fixed-form field, with the sign
// in front or not: k digits (and their commas) must fit the positions that
// the sign and the yen sign leave; 0 when not even a zero fits.
std::uint64_t firstWholeBeyond(const PictureField& f, bool signInFront) {
  const int available = f.integerPositions - (signInFront ? 1 : 0) - (f.yen ? 1 : 0);
  if (available < 0) return 0;
  int k = 0;
  while (k + 1 + (f.thousands ? k / 3 : 0) <= available) ++k;
  return k >= 16 ? UINT64_MAX : kPowersOf10[static_cast<std::size_t>(k)];
}

}  // namespace

int detail::pictureFieldWidth(const PictureField& field) {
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
        field.integerPositions + (field.hasPoint ? 1 + field.decimals : 0) > kMaxNumericPositions) {
      picture.tooLongSegment = static_cast<int>(picture.segments.size());
    }
    picture.segments.push_back({std::move(literal), field});
    literal.clear();
    i = next;
  }
  picture.tail = std::move(literal);
  return picture;
}

PlannedPicture planPicture(std::string_view text) {
  PlannedPicture p;
  p.picture = parsePicture(text);
  const Picture& picture = p.picture;
  // One item meets the literal before the first field, the field, and the
  // literal after it; the failures before or after the field are the
  // general route's.
  if (picture.empty || picture.segments.empty() || picture.tooLongSegment == 0) return p;
  const bool oneField = picture.segments.size() == 1;
  if (oneField && picture.endsInLeadByte) return p;
  p.before = picture.segments[0].literal;
  p.after = oneField ? picture.tail : picture.segments[1].literal;
  p.field = picture.segments[0].field;
  const PictureField& f = p.field;
  p.width = detail::pictureFieldWidth(f);
  const char fill = f.asteriskFill ? '*' : ' ';
  p.frame = p.before + std::string(static_cast<std::size_t>(p.width), fill) + p.after;
  p.frameLength = static_cast<std::uint32_t>(p.frame.size());
  p.fieldEnd = static_cast<std::uint32_t>(p.before.size() + static_cast<std::size_t>(p.width));
  p.digitsEnd = p.fieldEnd;
  if (f.kind == PictureField::Kind::Numeric) {
    p.plus = signOf(f, false);
    if (f.trailingSign != 0) {
      --p.digitsEnd;
      p.frame[p.digitsEnd] = p.plus;
      p.minusAfter = true;
    } else {
      p.frontSign[0] = p.plus == ' ' ? '\0' : p.plus;
      p.frontSign[1] = '-';
    }
  }
  if (p.frame.size() <= PlannedPicture::kShortFrame) {
    std::memcpy(p.shortFrame.data(), p.frame.data(), p.frame.size());
  }
  if (f.kind == PictureField::Kind::Text) {
    p.shape = PlannedPicture::Shape::Text;
    if (p.frame.size() <= PlannedPicture::kShortFrame) {
      p.shortTextBound = PlannedPicture::kShortFrame + 1;
      std::memcpy(p.shortAfter.data(), p.after.data(), p.after.size());
    }
    return p;
  }
  const int longFrame = p.frame.size() > PlannedPicture::kShortFrame ? kNumberWriters : 0;
  if (f.exponentDigits != 0) {
    // A mantissa with I >= 1 integer digits always fits: I is what the
    // positions leave after the sign and the yen sign.
    const Mantissa mantissa = mantissaOf(f);
    if (!mantissa.fits || mantissa.significant > 15) return p;
    p.shape = PlannedPicture::Shape::Exponent;
    p.integerDigits = mantissa.integerDigits;
    p.rounding = significantRounding(mantissa.significant);
    const int decimalsIndex = !f.hasPoint                      ? 0
                              : f.decimals <= kPlannedDecimals ? f.decimals + 1
                                                               : kPlannedDecimals + 2;
    p.writer = static_cast<std::uint8_t>(kFirstExponentWriter + 2 * decimalsIndex +
                                         (f.exponentDigits == 3 ? 1 : 0) + longFrame);
    return p;
  }
  if (f.decimals > kPlannedDecimals) return p;
  p.shape = PlannedPicture::Shape::Fixed;
  p.writer = static_cast<std::uint8_t>(kFirstFixedWriter + 2 * (f.hasPoint ? f.decimals + 1 : 0) +
                                       (f.thousands ? 1 : 0) + longFrame);
  p.powerOf10 = static_cast<std::uint32_t>(kPowersOf10[static_cast<std::size_t>(f.decimals)]);
  const std::uint64_t wholeLimits[2] = {firstWholeBeyond(f, f.trailingSign == 0 && p.plus != ' '),
                                        firstWholeBeyond(f, f.trailingSign == 0)};
  for (std::size_t negative = 0; negative < 2; ++negative) {
    const std::uint64_t limit = wholeLimits[negative];
    p.unitsLimit[negative] =
        limit >= kUnitsBeyondCutDigits / p.powerOf10 ? kUnitsBeyondCutDigits : limit * p.powerOf10;
    p.zeroShown[negative] = limit >= 10;
  }
  return p;
}

}  // namespace tormex
