// Code-page conversion of the WebAssembly host: the JavaScript engine's
// Shift-JIS decoder (the WHATWG one, which is Windows' CP932) fills a table
// once; both directions use it.
#include "platform/codepage.h"

#include <emscripten.h>

#include <array>
#include <cstdint>
#include <unordered_map>

namespace tormex::platform {

namespace {

// Every two-byte code's UTF-16 unit from the decoder, 0 for none: lead bytes
// 0x81 to 0xFC by trail bytes 0x40 to 0xFC, then the bytes 0x80 to 0xFF.
constexpr int kLeads = 0xFC - 0x81 + 1;
constexpr int kTrails = 0xFC - 0x40 + 1;
constexpr int kPairs = kLeads * kTrails;

// clang-format off
EM_JS(void, fillShiftJisTable, (std::uint16_t* table, int pairs), {
  const decoder = new TextDecoder('shift_jis');
  const units = new Uint16Array(HEAPU8.buffer, table, pairs + 128);
  let i = 0;
  for (let lead = 0x81; lead <= 0xFC; ++lead) {
    for (let trail = 0x40; trail <= 0xFC; ++trail, ++i) {
      const text = decoder.decode(new Uint8Array([lead, trail]));
      units[i] = text.length === 1 && text !== '\ufffd' ? text.charCodeAt(0) : 0;
    }
  }
  for (let byte = 0x80; byte <= 0xFF; ++byte, ++i) {
    const text = decoder.decode(new Uint8Array([byte]));
    units[i] = text.length === 1 && text !== '\ufffd' ? text.charCodeAt(0) : 0;
  }
});
// clang-format on

struct Tables {
  std::array<std::uint16_t, kPairs + 128> toUnicode{};
  // Unicode to the code's bytes (one or two); the first code in byte order,
  // except that the NEC-selected IBM rows 0xED and 0xEE give way to the IBM
  // rows 0xFA to 0xFC, as Windows encodes.
  std::unordered_map<std::uint16_t, std::uint16_t> fromUnicode;

  Tables() {
    fillShiftJisTable(toUnicode.data(), kPairs);
    for (int i = 0; i < 128; ++i) {
      const std::uint16_t u = toUnicode[kPairs + i];
      if (u != 0) fromUnicode.emplace(u, static_cast<std::uint16_t>(0x80 + i));
    }
    for (int i = 0; i < kPairs; ++i) {
      const std::uint16_t u = toUnicode[i];
      if (u == 0) continue;
      const auto code =
          static_cast<std::uint16_t>(((0x81 + i / kTrails) << 8) | (0x40 + i % kTrails));
      const auto [at, added] = fromUnicode.emplace(u, code);
      if (!added && at->second >= 0xED40 && at->second <= 0xEEFC && code >= 0xFA40)
        at->second = code;
    }
  }

  std::uint16_t pair(unsigned char lead, unsigned char trail) const {
    return toUnicode[static_cast<std::size_t>((lead - 0x81) * kTrails + (trail - 0x40))];
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

void appendUtf8(std::string& out, std::uint32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

// The next code point of UTF-8 text, or nothing for a malformed sequence or
// one outside the basic plane (CP932 has none there).
std::optional<std::uint16_t> nextUtf8(std::string_view& text) {
  const auto c = static_cast<unsigned char>(text[0]);
  int length = 0;
  std::uint32_t u = 0;
  if (c < 0x80) {
    length = 1;
    u = c;
  } else if ((c & 0xE0) == 0xC0) {
    length = 2;
    u = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    u = c & 0x0F;
  } else {
    return std::nullopt;
  }
  if (text.size() < static_cast<std::size_t>(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    u = (u << 6) | (next & 0x3F);
  }
  if ((length == 2 && u < 0x80) || (length == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)))) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(length));
  return static_cast<std::uint16_t>(u);
}

}  // namespace

std::optional<std::string> hostToProgram(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  const Tables& t = tables();
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto u = nextUtf8(utf8);
    if (!u) return std::nullopt;
    if (*u < 0x80) {
      out.push_back(static_cast<char>(*u));
      continue;
    }
    if (const auto extra = extraCharacterCode(*u)) {
      out += *extra;
      continue;
    }
    const auto found = t.fromUnicode.find(*u);
    if (found == t.fromUnicode.end()) return std::nullopt;
    if (found->second > 0xFF) out.push_back(static_cast<char>(found->second >> 8));
    out.push_back(static_cast<char>(found->second & 0xFF));
  }
  return out;
}

std::string hostToProgramKeeping(std::string_view utf8) {
  if (auto converted = hostToProgram(utf8)) return std::move(*converted);
  return std::string(utf8);
}

std::string programToHost(std::string_view cp932) {
  if (isAscii(cp932)) return std::string(cp932);
  const Tables& t = tables();
  std::string out;
  out.reserve(cp932.size() * 3 / 2);
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (isLeadByte(c) && i + 1 < cp932.size() &&
        isTrailByte(static_cast<unsigned char>(cp932[i + 1]))) {
      const std::uint16_t u = t.pair(c, static_cast<unsigned char>(cp932[i + 1]));
      if (u != 0) {
        appendUtf8(out, u);
        ++i;
        continue;
      }
    }
    const std::uint16_t single = t.toUnicode[static_cast<std::size_t>(kPairs + c - 0x80)];
    if (single != 0 && !isLeadByte(c)) {
      appendUtf8(out, single);
    } else {
      // A byte without a UTF-8 form (a lone lead byte, an unassigned code)
      // goes to the host as it is.
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace tormex::platform
