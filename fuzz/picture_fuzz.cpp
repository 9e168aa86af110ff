// Picture writes of one item through an arbitrary picture. The first byte
// picks the item's type (Integer, Single, Double, text) and whether it is
// written once or twice in the same write; the item's bytes follow (2, 4 or
// 8 raw bytes, or a length byte and the text); the rest is the picture.
// What must hold: the failure is 5, 6 or 13; a number or text that fits
// its field takes exactly the field's width, and literal text comes out
// unchanged around it; a write to a channel holds exactly the bytes that
// formatting gives, also when it fails part-way.
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "fuzzsupport.h"
#include "textio/channels.h"
#include "textio/pictures.h"

namespace {

namespace fs = std::filesystem;
using namespace tormex;

constexpr int kChannel = 1;

template <class T>
T rawValue(std::string_view bytes) {
  T value{};
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// A picture with one field and the whole output of one item: the literal
// before it, the field's own text, the literal after it.
void checkFieldWidth(const Picture& picture, const PictureItem& item, const std::string& out) {
  if (picture.segments.size() != 1 || picture.endsInLeadByte || picture.tooLongSegment >= 0) return;
  const Picture::Segment& segment = picture.segments[0];
  const std::size_t around = segment.literal.size() + picture.tail.size();
  FUZZ_CHECK(out.size() >= around);
  FUZZ_CHECK(out.compare(0, segment.literal.size(), segment.literal) == 0);
  FUZZ_CHECK(out.compare(out.size() - picture.tail.size(), picture.tail.size(), picture.tail) == 0);
  const std::string_view field =
      std::string_view(out).substr(segment.literal.size(), out.size() - around);
  const auto width = static_cast<std::size_t>(detail::pictureFieldWidth(segment.field));
  if (segment.field.kind == PictureField::Kind::Numeric) {
    // A number that does not fit starts with "%".
    if (field.empty() || field[0] != '%') FUZZ_CHECK(field.size() == width);
    return;
  }
  const auto* text = std::get_if<std::string_view>(&item);
  FUZZ_CHECK(text != nullptr);
  if (width == 0) {
    FUZZ_CHECK(field == *text);
  } else {
    FUZZ_CHECK(field.size() == width);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string fileName = (tormex::fuzz::scratchDirectory() / "PICTURE.OUT").string();
  if (size < 1 || size > 4096) return -1;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto selector = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);

  PictureItem item;
  switch (selector % 4) {
    case 0:
      if (input.size() < 2) return -1;
      item = rawValue<Integer>(input);
      input.remove_prefix(2);
      break;
    case 1:
      if (input.size() < 4) return -1;
      item = rawValue<Single>(input);
      input.remove_prefix(4);
      break;
    case 2:
      if (input.size() < 8) return -1;
      item = rawValue<Double>(input);
      input.remove_prefix(8);
      break;
    default: {
      if (input.empty()) return -1;
      const auto length = static_cast<unsigned char>(input[0]);
      input.remove_prefix(1);
      if (input.size() < length) return -1;
      item = input.substr(0, length);
      input.remove_prefix(length);
    }
  }
  const bool twice = (selector & 4) != 0;
  const PictureItem items[2] = {item, item};
  const std::span<const PictureItem> written(items, twice ? 2 : 1);

  const Picture picture = parsePicture(input);
  std::string out;
  const std::optional<FailureCode> failure = formatWithPicture(out, picture, written);
  if (failure) {
    FUZZ_CHECK(*failure == FailureCode::IllegalFunctionCall || *failure == FailureCode::Overflow ||
               *failure == FailureCode::TypeMismatch);
  }
  if (picture.empty) FUZZ_CHECK(failure == FailureCode::IllegalFunctionCall && out.empty());
  if (!failure && !twice) checkFieldWidth(picture, item, out);

  // A planned picture writes a Double or a text as the general route writes
  // the item alone: after another piece in a buffer that must grow, and in
  // one that has room (the writers' two routes).
  if (!twice &&
      (std::holds_alternative<std::string_view>(item) || std::holds_alternative<Double>(item))) {
    const PlannedPicture planned = planPicture(input);
    for (const bool roomy : {false, true}) {
      PieceBuffer piece;
      if (roomy) {
        piece.append(std::string(256, 'x'));
        piece.clear();
      }
      piece.append("x");  // after another piece, as in a record line
      std::optional<FailureCode> plannedFailure;
      if (const auto* text = std::get_if<std::string_view>(&item)) {
        plannedFailure = formatWithPicture(piece, planned, *text);
      } else {
        plannedFailure = formatWithPicture(piece, planned, std::get<Double>(item));
      }
      FUZZ_CHECK(plannedFailure == failure);
      FUZZ_CHECK(piece.view().substr(1) == out);
    }
  }

  // The same write to a file: the same bytes, the same failure.
  openChannel(fileName, kChannel, ChannelMode::Output);
  std::optional<FailureCode> raised;
  try {
    writeWithPicture(toChannel(kChannel), picture, written);
  } catch (const Failure& f) {
    raised = f.code;
  }
  closeChannels({kChannel});
  FUZZ_CHECK(raised == failure);
  FUZZ_CHECK(tormex::fuzz::readBytes(fileName) == out);
  return 0;
}
