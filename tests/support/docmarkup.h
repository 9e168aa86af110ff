// Reading the documentation's checked examples: UTF-8 text turned into the
// Shift-JIS bytes that the program reads and writes, visible-space marks,
// and fenced code blocks that follow a marker comment in a Markdown file.
#pragma once

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include "platform/codepage.h"
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tormex::test {

// UTF-8 to CP932; throws when a character has no CP932 form.
inline std::string toShiftJis(std::string_view utf8) {
#ifdef _WIN32
  // Through UTF-16, with code page 932 and no best-fit look-alikes.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(utf8.size(), L'\0');
  const int n =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), size);
  std::string out(utf8.size() * 2 + 8, '\0');
  BOOL usedDefault = FALSE;
  const int m = n <= 0
                    ? 0
                    : ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), n, out.data(),
                                            static_cast<int>(out.size()), nullptr, &usedDefault);
  if (m <= 0 || usedDefault) throw std::runtime_error("no CP932 form for: " + std::string(utf8));
  out.resize(static_cast<std::size_t>(m));
  return out;
#elif defined(__EMSCRIPTEN__)
  // WebAssembly has no CP932 iconv: the JavaScript engine's table.
  auto out = platform::hostToProgram(utf8);
  if (!out) throw std::runtime_error("no CP932 form for: " + std::string(utf8));
  return *out;
#else
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  const std::size_t r = ::iconv(cd, &in, &inLeft, &o, &outLeft);
  ::iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("no CP932 form for: " + std::string(utf8));
  }
  out.resize(out.size() - outLeft);
  return out;
#endif
}

// "␣" (U+2423) stands for a blank where a blank would not show.
inline std::string visibleSpacesToBlanks(std::string_view text) {
  static constexpr std::string_view kMark = "\xE2\x90\xA3";  // ␣
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kMark.size()) == kMark) {
      out += ' ';
      i += kMark.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// LF line ends to CR LF.
inline std::string toCrLf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A fenced code block that follows a "<!-- KIND: ARGUMENTS -->" line.
struct MarkedBlock {
  std::string kind;       // "file" or "bytes"
  std::string arguments;  // what follows the colon, trimmed
  std::string content;    // the block's lines, each ended by LF
  int line = 0;           // line of the marker in the document
};

inline std::vector<MarkedBlock> markedBlocks(const std::string& document,
                                             const std::vector<std::string>& kinds) {
  std::vector<std::string> lines;
  {
    std::istringstream in(document);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  std::vector<MarkedBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("<!-- ", 0) != 0 || l.size() < 9 || l.substr(l.size() - 4) != " -->") continue;
    const std::string inner = l.substr(5, l.size() - 9);
    const std::size_t colon = inner.find(": ");
    if (colon == std::string::npos) continue;
    MarkedBlock block;
    block.kind = inner.substr(0, colon);
    bool wanted = false;
    for (const auto& k : kinds) wanted = wanted || k == block.kind;
    if (!wanted) continue;
    block.arguments = inner.substr(colon + 2);
    block.line = static_cast<int>(i + 1);
    std::size_t j = i + 1;
    while (j < lines.size() && lines[j].empty()) ++j;
    if (j >= lines.size() || lines[j].rfind("```", 0) != 0) {
      throw std::runtime_error("no code block after the marker on line " +
                               std::to_string(block.line));
    }
    for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) {
      block.content += lines[j] + "\n";
    }
    blocks.push_back(block);
    i = j;
  }
  return blocks;
}

}  // namespace tormex::test
