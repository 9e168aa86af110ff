// How console text is shown: on a terminal (the 80-column screen, the
// character set, control bytes) and on a redirected output (bytes unchanged).
#include "textio/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace tormex {
namespace {

using platform::TerminalCharset;
using platform::TerminalEncoder;

// Shift-JIS: 日 (93 FA), 本 (96 7B), ｶ (B6), ﾀ (C0), ① (87 40, NEC row 13).
const std::string kNichi = "\x93\xfa";
const std::string kHon = "\x96\x7b";
// A single-byte katakana lies between the two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC, so it
// never waits for a second byte and takes one column.
const std::string kKatakanaKa = "\xb6";
const std::string kKatakanaTa = "\xc0";
// The second byte is also the code of "@"; it belongs to this character because a lead byte stands
// before it.
const std::string kCircledOne = "\x87\x40";
// The same in UTF-8.
const std::string kNichiUtf8 = "\xe6\x97\xa5";
const std::string kHonUtf8 = "\xe6\x9c\xac";
const std::string kKatakanaKaUtf8 = "\xef\xbd\xb6";
const std::string kKatakanaTaUtf8 = "\xef\xbe\x80";
const std::string kCircledOneUtf8 = "\xe2\x91\xa0";
const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD

// The column counts from 1 and is where the next character goes, so "ab" leaves 3. On a terminal
// 81 means a full line whose wrap is not written yet.
struct Shown {
  std::string out;
  int column;
};

// Renders the writes one after the other onto a fresh screen.
Shown render(TerminalEncoder* terminal, const std::vector<std::string>& writes,
             bool settle = false) {
  // One screen serves all the writes, since the column and a waiting lead byte must carry over
  // from one write to the next. A null terminal selects the rules for redirected output.
  ConsoleScreen screen{terminal};
  std::string out;
  for (const auto& bytes : writes) renderConsoleText(screen, bytes, out);
  // Without this step a lead byte at the very end stays pending and uncounted, which some cases
  // check on purpose.
  if (settle) settleConsoleText(screen, out);
  return {out, screen.column};
}

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The column is the one after the last write, on a screen that started at column 1.
struct Case {
  const char* name;
  std::vector<std::string> writes;
  std::string expected;
  int column;
};

// Cursor moves change the column as well as the output: "ab" stands at 3, right gives 4, two lefts
// give 2, and up and down leave it there. Bytes that cannot form a character each cost one
// replacement and one column, so the pair 85 40 ends at column 3 just as a real double-byte
// character would.
TEST(ConsoleTerminal, RendersTextForTheUtf8Screen) {
  TerminalEncoder utf8(TerminalCharset::Utf8);
  // clang-format off
  const std::vector<Case> cases = {
      {"ascii, backslash and tilde as they are", {"a\\~z"}, "a\\~z", 5},
      {"double-byte characters take two columns", {kNichi + kHon}, kNichiUtf8 + kHonUtf8, 5},
      {"half-width katakana take one", {kKatakanaKa + kKatakanaTa},
       kKatakanaKaUtf8 + kKatakanaTaUtf8, 3},
      {"NEC special characters", {kCircledOne}, kCircledOneUtf8, 3},
      {"a lead byte split across two writes", {"a\x93", "\xfa"}, "a" + kNichiUtf8, 4},
      {"an unassigned pair: one replacement per byte", {"\x85\x40"},
       kReplacement + kReplacement, 3},
      {"single bytes without a form", {"\x80\xa0\xfd\xfe\xff"},
       kReplacement + kReplacement + kReplacement + kReplacement + kReplacement, 6},
      {"a lead byte before a byte that cannot follow it", {"\x93 x"}, kReplacement + " x", 4},
      {"a lead byte before a line end", {"\x93\rx"}, kReplacement + "\r\nx", 2},
      {"CR and LF each start a line", {"a\rb\nc\r\nd"}, "a\r\nb\r\nc\r\n\r\nd", 2},
      {"TAB to the next stop", {"ab\tc"}, "ab      c", 10},
      {"TAB at a stop", {"\t"}, repeat(' ', 8), 9},
      {"BEL rings", {"a\ab"}, "a\ab", 3},
      {"VT homes", {"ab\vc"}, "ab\x1b[Hc", 2},
      {"FF clears and homes", {"ab\fc"}, "ab\x1b[2J\x1b[Hc", 2},
      {"cursor right, left, up, down", {"ab\x1c\x1d\x1d\x1e\x1f"},
       "ab\x1b[C\x1b[D\x1b[D\x1b[A\x1b[B", 2},
      {"cursor left stops at column 1", {"\x1d"}, "", 1},
      {"ESC as its control picture", {"a\x1b[2Jb"}, "a\xe2\x90\x9b[2Jb", 7},
      {"NUL, BS and Ctrl-Z as pictures", {std::string("\x00\x08\x1a", 3)},
       "\xe2\x90\x80\xe2\x90\x88\xe2\x90\x9a", 4},
      {"DEL as its picture", {"\x7f"}, "\xe2\x90\xa1", 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Shown shown = render(&utf8, c.writes);
    EXPECT_EQ(shown.out, c.expected) << c.name;
    EXPECT_EQ(shown.column, c.column) << c.name;
  }
}

TEST(ConsoleTerminal, WithoutControlSequencesEveryControlByteIsAPicture) {
  // A console that takes no control sequences (an old Windows console).
  TerminalEncoder plain(TerminalCharset::Utf8, false);
  // Some expected strings are split after a hex escape because the escape would otherwise take the
  // following "b" as one more hex digit.
  const Case cases[] = {
      {"BEL",
       {"a\ab"},
       "a\xe2\x90\x87"
       "b",
       4},
      {"VT and FF", {"\v\f"}, "\xe2\x90\x8b\xe2\x90\x8c", 3},
      {"cursor moves", {"\x1c\x1d\x1e\x1f"}, "\xe2\x90\x9c\xe2\x90\x9d\xe2\x90\x9e\xe2\x90\x9f", 5},
      {"CR, LF and TAB still move", {"a\r\tb\n"}, "a\r\n        b\r\n", 1},
  };
  for (const auto& c : cases) {
    const Shown shown = render(&plain, c.writes);
    EXPECT_EQ(shown.out, c.expected) << c.name;
    EXPECT_EQ(shown.column, c.column) << c.name;
  }
  // The 80th column still wraps.
  const Shown wrapped = render(&plain, {repeat('x', 79) + "\a\a"});
  // The 79 characters leave column 80, the first picture fills it, and the second has to wrap
  // first. A picture thus counts as a printed character, where a BEL that rings takes no column.
  EXPECT_EQ(wrapped.out, repeat('x', 79) + "\xe2\x90\x87\r\n\xe2\x90\x87");
  EXPECT_EQ(wrapped.column, 2);
}

// The wrap is delayed: 80 characters write no line end, and the next character or line end writes
// a single one. A double-byte character at column 80 is never halved: a space fills that column,
// and the character takes columns 1 and 2 of the next line, leaving 3. A TAB from column 73 writes
// 8 spaces and stops at 81 without wrapping.
TEST(ConsoleTerminal, KeepsTheEightyColumnScreen) {
  TerminalEncoder utf8(TerminalCharset::Utf8);
  // clang-format off
  const std::vector<Case> cases = {
      {"80 characters fill the line; the column stands at 81", {repeat('x', 80)},
       repeat('x', 80), 81},
      {"the 81st character starts the next line", {repeat('x', 85)},
       repeat('x', 80) + "\r\n" + repeat('x', 5), 6},
      {"the wrap also between writes", {repeat('x', 80), "y"}, repeat('x', 80) + "\r\ny", 2},
      {"a line end at column 81 is one new line", {repeat('x', 80), "\r"},
       repeat('x', 80) + "\r\n", 1},
      {"a double-byte character in columns 79 and 80", {repeat('x', 78) + kNichi},
       repeat('x', 78) + kNichiUtf8, 81},
      {"one that does not fit in column 80 moves whole", {repeat('x', 79) + kNichi},
       repeat('x', 79) + " \r\n" + kNichiUtf8, 3},
      {"and so when its bytes come in two writes", {repeat('x', 79) + "\x93", "\xfa"},
       repeat('x', 79) + " \r\n" + kNichiUtf8, 3},
      {"TAB up to the last column", {repeat('x', 72) + "\t"}, repeat('x', 72) + repeat(' ', 8),
       81},
      {"TAB past the last column", {repeat('x', 80) + "\t"},
       repeat('x', 80) + "\r\n" + repeat(' ', 8), 9},
      {"a control picture past the last column", {repeat('x', 80) + "\x1b"},
       repeat('x', 80) + "\r\n\xe2\x90\x9b", 2},
      {"cursor right stops at column 80", {repeat('x', 78) + "\x1c\x1c"},
       repeat('x', 78) + "\x1b[C", 80},
      {"cursor left from column 81", {repeat('x', 80) + "\x1d"}, repeat('x', 80) + "\x1b[D",
       80},
      {"FF homes the column", {repeat('x', 80) + "\fa"},
       repeat('x', 80) + "\x1b[2J\x1b[Ha", 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Shown shown = render(&utf8, c.writes);
    EXPECT_EQ(shown.out, c.expected) << c.name;
    EXPECT_EQ(shown.column, c.column) << c.name;
  }
}

TEST(ConsoleTerminal, LineEndsAreReported) {
  TerminalEncoder utf8(TerminalCharset::Utf8);
  // The same screen goes through the three calls, so the second starts at column 6, where the
  // wrapped 85 characters ended.
  ConsoleScreen screen{&utf8};
  std::string out;
  EXPECT_FALSE(renderConsoleText(screen, repeat('x', 85), out));  // a wrap is no line end
  // The line end counts although text follows it in the same write.
  EXPECT_TRUE(renderConsoleText(screen, "ab\rc", out));
  EXPECT_TRUE(renderConsoleText(screen, "\n", out));
}

TEST(ConsoleTerminal, ALeadByteLeftAtTheEndIsShownWhenSettled) {
  TerminalEncoder utf8(TerminalCharset::Utf8);
  const Shown pending = render(&utf8, {"ab\x93"});
  // The terminal holds the lead byte back because its form depends on the next byte: 0xFA would
  // make it one character, a space would make it a replacement.
  EXPECT_EQ(pending.out, "ab");
  EXPECT_EQ(pending.column, 3);
  // This renders the text again on a new screen; settling then writes the replacement and counts
  // its column, 3 to 4.
  const Shown settled = render(&utf8, {"ab\x93"}, true);
  EXPECT_EQ(settled.out, "ab" + kReplacement);
  EXPECT_EQ(settled.column, 4);
}

TEST(ConsoleTerminal, AShiftJisTerminalGetsTheBytesUnchanged) {
  TerminalEncoder sjis(TerminalCharset::ShiftJis);
  // clang-format off
  const std::vector<Case> cases = {
      {"characters pass", {kNichi + kKatakanaKa + kCircledOne + "\\~"},
       kNichi + kKatakanaKa + kCircledOne + "\\~", 8},
      {"a split character passes whole", {"\x93", "\xfa"}, kNichi, 3},
      {"bytes without a form and control bytes become ?", {"\x85\x40\x80\x1b\x7f"}, "?????", 6},
      {"the screen rules hold", {repeat('x', 79) + kNichi}, repeat('x', 79) + " \r\n" + kNichi,
       3},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Shown shown = render(&sjis, c.writes);
    EXPECT_EQ(shown.out, c.expected) << c.name;
    EXPECT_EQ(shown.column, c.column) << c.name;
  }
}

// A waiting lead byte is counted when the next byte arrives. For "a", 93, then TAB and "b": "a"
// gives 2, the TAB first counts the lead byte to 3 and then moves to 9, and "b" gives 10.
TEST(ConsoleRedirected, WritesTheBytesUnchangedAndCountsColumns) {
  // clang-format off
  const std::vector<Case> cases = {
      {"Shift-JIS, katakana and control bytes unchanged",
       {kNichi + kKatakanaKa + "\x1b\x07\x7f\x0c"}, kNichi + kKatakanaKa + "\x1b\x07\x7f\x0c", 8},
      {"CR and LF each as CR LF", {"a\rb\nc\r\n"}, "a\r\nb\r\nc\r\n\r\n", 1},
      {"no wrap: the column goes on counting", {repeat('x', 85)}, repeat('x', 85), 86},
      {"TAB unchanged, to the next stop", {"ab\t"}, "ab\t", 9},
      {"TAB beyond column 80", {repeat('x', 80) + "\t"}, repeat('x', 80) + "\t", 89},
      {"a split character", {"\x93", "\xfa"}, kNichi, 3},
      {"a double-byte character at column 80 does not move", {repeat('x', 79) + kNichi},
       repeat('x', 79) + kNichi, 82},
      {"a lead byte before a line end", {"\x93\r"}, "\x93\r\n", 1},
      {"a lead byte before a byte that cannot follow it", {"\x93 "}, "\x93 ", 3},
      {"a lead byte before DEL", {"\x93\x7f"}, "\x93\x7f", 3},
      {"a lead byte before a TAB", {"\x93\t"}, "\x93\t", 9},
      {"a lead byte waiting for a TAB of the next write", {"a\x93", "\tb"}, "a\x93\tb", 10},
      {"lead-range bytes pair up: three leave one waiting", {"\x93\x93\x93"}, "\x93\x93\x93", 3},
      {"a waiting lead byte pairs with the next write's first", {"\x93", "\x93\x93"},
       "\x93\x93\x93", 3},
      {"a second byte outside the lead range ends the run", {"\x93\x93\x40"}, "\x93\x93\x40", 4},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Shown shown = render(nullptr, c.writes);
    EXPECT_EQ(shown.out, c.expected) << c.name;
    EXPECT_EQ(shown.column, c.column) << c.name;
  }
}

// The redirected rule byte by byte: what any split of the same bytes into
// writes must come to.
Shown renderByteByByte(const std::string& bytes) {
  Shown shown{"", 1};
  bool waiting = false;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (waiting) {
      waiting = false;
      // The lead byte's own column is counted here, whatever follows it. A byte that cannot be its
      // second byte then falls through and is handled as a fresh byte, so a TAB starts from the
      // column already moved on.
      ++shown.column;
      // A byte of the lead range is accepted here too, so in 93 93 93 the first two pair up and
      // the third waits, leaving column 3.
      if (c >= 0x40 && c <= 0xFC && c != 0x7F) {
        shown.out += ch;
        ++shown.column;
        continue;
      }
    }
    if (c == '\r' || c == '\n') {
      shown.out += "\r\n";
      shown.column = 1;
    } else if (c == '\t') {
      shown.out += ch;
      // Stops are at 1, 9, 17 and so on, and a TAB at a stop goes to the next: 3 gives 9, 9 gives
      // 17, and 81 gives 89, as there is no wrap.
      shown.column = ((shown.column - 1) / 8 + 1) * 8 + 1;
    } else {
      shown.out += ch;
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        // The byte is already in the output but its column is not counted yet. If the text ends
        // here it stays uncounted, as in a render that is not settled.
        waiting = true;
      } else {
        ++shown.column;
      }
    }
  }
  return shown;
}

TEST(ConsoleRedirected, AnySplitIntoWritesCountsAsByteByByte) {
  // Lead bytes, second bytes inside and outside the lead range, and the
  // bytes that end a run.
  const std::string alphabet = "\x93\xe0\xfc\x40\xaa\x7f a\t\r\n";
  // The fixed seed makes each run produce the same rounds, so a reported round number can be
  // reproduced.
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t n) {
    // Unsigned arithmetic wraps at 32 bits by definition. The result comes from the upper half
    // because the low bits of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    // The bound must not be 0; results run from 0 to n - 1.
    return (state >> 16) % n;
  };
  // Every other round long writes of mostly plain bytes, as record lines
  // are: the runs that the scan passes a word at a time.
  for (int round = 0; round < 4000; ++round) {
    const bool longRuns = round % 2 == 1;
    std::string bytes;
    // The length can be 0, which gives no writes at all and must leave empty output at column 1.
    const std::uint32_t length = next(longRuns ? 160 : 24);
    for (std::uint32_t i = 0; i < length; ++i) {
      // Long rounds draw from the alphabet about once in 16 bytes, short rounds for each byte.
      bytes += longRuns && next(16) != 0 ? 'x' : alphabet[next(alphabet.size())];
    }
    std::vector<std::string> writes;
    for (std::size_t at = 0; at < bytes.size();) {
      // A write has at least one byte, so the loop advances, and at most what is left.
      const std::size_t n = std::min<std::size_t>(1 + next(longRuns ? 80 : 6), bytes.size() - at);
      writes.push_back(bytes.substr(at, n));
      at += n;
    }
    const Shown expected = renderByteByByte(bytes);
    const Shown shown = render(nullptr, writes);
    // A failed assertion ends the test at the first bad round, so later rounds do not bury it.
    ASSERT_EQ(shown.out, expected.out) << "round " << round;
    ASSERT_EQ(shown.column, expected.column) << "round " << round;
  }
}

TEST(ConsoleRedirected, APlainLineEndsOnceOrTwiceAsTheGeneralRouteEndsIt) {
  // The length includes the line ends: 79 columns give 79 + 2 = 81 bytes, 80 columns give 80 + 4 =
  // 84.
  struct LineCase {
    const char* name;
    std::string before;  // written first, as text
    std::string line;
    std::size_t length;  // 0: not a plain line
  };
  // clang-format off
  const std::vector<LineCase> cases = {
      {"79 columns: one line end", "", repeat('x', 79), 81},
      {"80 columns: the column is beyond 80, two", "", repeat('x', 80), 84},
      {"a lead byte waiting in column 80 is not counted yet", "", repeat('x', 79) + "\x93", 82},
      {"a pair in columns 80 and 81", "", repeat('x', 79) + kNichi, 85},
      {"the second byte of a waiting lead byte first", "\x93", "\xfa" + repeat('x', 78), 83},
      {"after text that moved the column", "abc", repeat('x', 78), 82},
      {"Shift-JIS and control bytes other than CR, LF and TAB", "", kNichi + "\x1b\x7f", 6},
      {"a TAB: the general route", "", "a\tb", 0},
      {"a CR: the general route", "", repeat('x', 20) + "\r", 0},
      {"empty: the general route", "", "", 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    ConsoleScreen general{nullptr};
    std::string expected;
    renderConsoleText(general, c.before, expected);
    // The copy is taken after the leading text, so both routes start from the same column and the
    // same waiting lead byte.
    ConsoleScreen plain = general;
    // The plain route writes the line alone, so the output of the leading text is left out of the
    // comparison.
    const std::size_t start = expected.size();
    renderConsoleText(general, c.line, expected);
    // The column is tested before a waiting lead byte is counted. With 79 characters and a lead
    // byte it is still 80, so one line end follows; a whole pair makes it 82, and two follow.
    if (general.column > kScreenWidth) renderConsoleText(general, "\r", expected);
    renderConsoleText(general, "\r", expected);
    // This copy must be made before the next call, which moves the column of the other one.
    ConsoleScreen known = plain;
    // The function gets a bare pointer and no size, so the buffer needs room for the line and two
    // line ends of two bytes each.
    std::string out(c.line.size() + 4, '\0');
    const std::size_t length = renderPlainLine(plain, c.line, out.data());
    EXPECT_EQ(length, c.length) << c.name;
    // A zero length means the line was refused, so there is no output to compare and the variant
    // for known plain lines is not called.
    if (length == 0) continue;
    EXPECT_EQ(out.substr(0, length), expected.substr(start)) << c.name;
    EXPECT_EQ(plain.column, 1) << c.name;
    // -1 stands for no waiting lead byte; the line end must clear one left at the end of the line,
    // or it would pair with the next line's first byte.
    EXPECT_EQ(plain.pendingLead, -1) << c.name;
    // The same when the caller knows the line is plain.
    std::string knownOut(c.line.size() + 4, '\0');
    EXPECT_EQ(renderKnownPlainLine(known, c.line, knownOut.data()), length) << c.name;
    EXPECT_EQ(knownOut.substr(0, length), out.substr(0, length)) << c.name;
    EXPECT_EQ(known.column, 1) << c.name;
    EXPECT_EQ(known.pendingLead, -1) << c.name;
  }
}

// Unlike the terminal, redirected output gets the lead byte at once, since the bytes pass
// unchanged either way. Settling therefore adds no output and moves just the column, from 2 to 3.
TEST(ConsoleRedirected, ALeadByteIsOutAtOnceAndCountedWhenSettled) {
  const Shown pending = render(nullptr, {"a\x93"});
  EXPECT_EQ(pending.out, "a\x93");
  EXPECT_EQ(pending.column, 2);
  const Shown settled = render(nullptr, {"a\x93"}, true);
  EXPECT_EQ(settled.out, "a\x93");
  EXPECT_EQ(settled.column, 3);
}

// The POSIX host takes the terminal's character set from the locale.
#ifndef _WIN32
TEST(TerminalCharset, FollowsTheLocaleAndLeavesTheProgramsOwn) {
  // A null locale asks for the current setting without changing it. The text is copied because
  // later setlocale calls may overwrite the returned string.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    ::setenv("LC_ALL", locale, 1);
    EXPECT_EQ(platform::terminalCharset(), TerminalCharset::Utf8) << locale;
    // Looking up the terminal's character set must leave the process locale as it was, since other
    // code in the process depends on it.
    EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), before);
  }
  ::unsetenv("LC_ALL");
}
#endif

}  // namespace
}  // namespace tormex
