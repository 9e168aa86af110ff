// Bytes from files, host paths and the environment, made safe to show on
// standard error: one function quotes them all, so that no name or field
// can drive the terminal, break a line or pass for another line.
#pragma once

#include <string>
#include <string_view>

namespace tormex {

// How bytes are read: text of the program's world (the settings, the
// template, the data, environment values: CP932), or a host path (UTF-8).
enum class TextKind { Program, Host };

// The UTF-8 character at the start of bytes (not empty): its length (1 to
// 4 bytes) and code point. Length 0: no character starts there, an
// overlong form or a surrogate included; cut is set when the bytes end
// inside a character whose bytes are right so far.
struct Utf8Character {
  std::size_t length = 0;
  char32_t code = 0;
  bool cut = false;
};
Utf8Character utf8CharacterAt(std::string_view bytes);

// At most this many bytes of a text are shown; a longer one is cut on a
// character's boundary.
inline constexpr std::size_t kShownTextBytes = 60;

// The bytes in UTF-8 between double quotes. Control bytes, bytes that are no
// character, the double quote and the backslash are escaped (\r \n \t \xNN
// \" \\), so "\x80" read from a file and the byte 0x80 look different. A
// text of more than kShownTextBytes bytes shows its start, "..." and its
// whole length.
std::string quoted(std::string_view bytes, TextKind kind = TextKind::Program);

// The bytes in UTF-8 without quotes, for words the program made around
// names: control bytes and bytes that are no character escaped, never cut.
std::string shownForPeople(std::string_view bytes, TextKind kind = TextKind::Program);

// CP932 text for an explanation: quoted as quoted() quotes it.
std::string quotedForPeople(std::string_view cp932);
// Words the program made that hold CP932 names: control bytes and bytes of
// no character escaped, the rest in UTF-8.
std::string forPeople(std::string_view cp932);

// A host path as the user would type it, for the place of a line: relative
// to the working directory when the file is below it, else whole, with the
// host's separators. Shown as it is when no byte of it needs an escape, else
// quoted (never cut).
std::string pathForPeople(std::string_view hostPath);

// A host path already as people would type it (see platform's
// relativeToWorkingDirectory), shown as pathForPeople shows it.
std::string typedPathForPeople(std::string_view path);

// The same for a path the program built (CP932, DOS separators).
std::string programPathForPeople(std::string_view cp932);

// A count with a comma between thousands: "30,000".
std::string countForPeople(unsigned long long n);

// A number in at most seven significant digits (about what a Single holds),
// rounded there and without trailing zeros; in exponent form below 0.0001
// and from 10,000,000 on, else in fixed form: "4", "0.5", "0.3333333",
// "1000000", "1e+10".
std::string numberForPeople(double x);

}  // namespace tormex
