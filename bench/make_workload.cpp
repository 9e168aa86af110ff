// Writes a benchmark workload for tormex into a directory:
//   TORMEX.MEM  the settings (data DATA.TXT, output base B, template TPL)
//   TPL.sr      a version 2.0 template with Shift-JIS note lines
//   DATA.TXT    LINES record lines of fixed-width fields, CR LF, with a blank line
//               after every 10,000 records (one section each: B.sr, B1.sr, B2.sr ...)
// Two workloads:
//   usual     eleven columns on ten 10-byte fields: the common shapes of
//             picture and number (the first workload, whose figures the
//             earlier measurements give);
//   language  eleven columns on ten 10-byte fields: every kind of
//             picture field (fixed form with 0 to 6 decimals, thousands
//             commas, a leading "+", a trailing "+" or "-", "**" fill, the
//             yen sign, exponents of 2 and 3 digits, text fields, literals
//             around a field, two fields in one picture) and numbers as
//             measurement tables write them (signs, blanks on either side,
//             E and D exponents, integers, blank fields, values too wide for
//             their fields).
// The same arguments always give the same bytes (fixed seed, own generator).
//
// usage: make_workload DIRECTORY [LINES [usual|language]]
//   LINES defaults to 1000000, the workload to usual

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kFieldWidth = 10;
constexpr int kFields = 10;
constexpr long kSectionRecords = 10000;
constexpr std::uint64_t kSeed = 0x746f726d6578ULL;

// splitmix64: small, fast and the same on every platform (the standard
// distributions are not).
struct Random {
  std::uint64_t state = kSeed;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  unsigned below(unsigned n) {
    return static_cast<unsigned>(((next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
  }
  bool chance(unsigned percent) { return below(100) < percent; }
  // 0 <= u < 1 with 53 random bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

// Shift-JIS words, as bytes.
const char* const kJapaneseWords[] = {
    "\x93\x8c"
    "\x8b\x9e",  // 東京
    "\x91\xe5"
    "\x8d\xe3",  // 大阪
    "\x96\x6b"
    "\x8a\x43"
    "\x93\xb9",  // 北海道
    "\x91\xaa"
    "\x92\xe8"
    "\x93\x5f",  // 測定点
    "\x89\xb7"
    "\x93\x78",  // 温度
    "\x8d\x87"
    "\x8a\x69",  // 合格
    "\x95\x73"
    "\x97\xc7",  // 不良
    "\x95\x5c"
    "\x8e\xa6",  // 表示 (second byte 0x5C)
    "\x89\xa1"
    "\x95\x6c",  // 横浜
    "\x96\xbc"
    "\x8c\xc3"
    "\x89\xae",  // 名古屋
    "\x8e\x8e"
    "\x97\xbf",              // 試料
    "\xb1\xb2\xb3",          // ｱｲｳ (half-width katakana)
    "\xbb\xdd\xcc\xdf\xd9",  // ｻﾝﾌﾟﾙ
    "\x82\x50"
    "\x82\x51"
    "\x82\x52",  // １２３ (full-width digits)
    "\x91\xe6"
    "\x88\xea"
    "\x8d\x48"
    "\x8f\xea",  // 第一工場
    "\x97\x5c"
    "\x94\xf5",  // 予備 (second byte 0x5C)
};
const char* const kAsciiWords[] = {"Station", "OK",  "NG",    "Sample", "Line", "Tokyo",
                                   "pump",    "Ref", "valve", "Check",  "QA",   "Lot"};
const char* const kFlags[] = {"A", "B", "C", "D", "S", "*", "\x8d\xcf" /* 済 */};

// How the numbers of one field are drawn.
// The magnitudes leave the column's picture room for a blank in front, so
// that neighbouring numeric columns stay apart in a record line.
struct NumberShape {
  double largest;  // magnitudes up to this (all nines)
  int decimals;    // at most this many decimals
  bool negatives;
};

// The ten fields of a data line; columns 2 to 11 take fields 1 to 10.
enum class FieldKind { Number, Text, Flag };
struct FieldKindAndShape {
  FieldKind kind;
  NumberShape shape;
};
const FieldKindAndShape kFieldLayout[kFields] = {
    {FieldKind::Number, {99999.0, 4, true}},   // "#######.##"
    {FieldKind::Number, {9999.0, 0, false}},   // "##,###"
    {FieldKind::Text, {}},                     // "&        &"
    {FieldKind::Number, {999999.0, 5, true}},  // "+##.##^^^^"
    {FieldKind::Number, {999.0, 1, false}},    // "####"
    {FieldKind::Text, {}},                     // "@"
    {FieldKind::Number, {9999.0, 4, true}},    // "#####.####"
    {FieldKind::Number, {99999.0, 2, true}},   // "######.#-"
    {FieldKind::Flag, {}},                     // "!"
    {FieldKind::Text, {}},                     // "&      &"
};

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A number as people type it into a fixed-width table: integers, decimals,
// negatives, exponents, a leading plus or zeros, and now and then nothing.
std::string numberText(Random& random, const NumberShape& shape) {
  unsigned form = random.below(100);
  if (form < 5) return "";
  bool negative = shape.negatives && random.chance(20);
  if (form < 13) {
    int digits = static_cast<int>(std::log10(shape.largest + 1.0));
    int exponent = static_cast<int>(random.below(static_cast<unsigned>(digits + 3))) - 3;
    double mantissa = 1.0 + random.unit() * 8.9;
    int decimals = 1 + static_cast<int>(random.below(3));
    const char* letter = random.chance(80) ? "E" : "e";
    const char* sign = exponent < 0 ? "-" : (random.chance(50) ? "+" : "");
    return formatted("%s%.*f%s%s%d", negative ? "-" : "", decimals, mantissa, letter, sign,
                     std::abs(exponent));
  }
  // Most values are small, a few come near the largest.
  double u = random.unit();
  double magnitude = shape.largest * u * u * u;
  int decimals = shape.decimals == 0 ? 0 : static_cast<int>(random.below(shape.decimals + 1));
  const char* sign = negative ? "-" : (form < 19 ? "+" : "");
  std::string text =
      form < 16 ? formatted("%s%0*.*f", sign, decimals == 0 ? 6 : 7 + decimals, decimals, magnitude)
                : formatted("%s%.*f", sign, decimals, magnitude);
  // At most one byte less than the field, so that a blank always stands
  // between neighbouring numbers.
  const std::size_t longest = kFieldWidth - 1;
  while (text.size() > longest && text.find('.') != std::string::npos) {
    text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text.substr(0, longest);
}

// A text of at most one field width: ASCII words and codes, Shift-JIS words,
// or both, and now and then nothing.
std::string textText(Random& random) {
  unsigned form = random.below(100);
  if (form < 6) return "";
  std::string text;
  auto fits = [&](std::string_view word) {
    return text.size() + word.size() <= static_cast<std::size_t>(kFieldWidth);
  };
  if (form < 35) {
    text = kAsciiWords[random.below(std::size(kAsciiWords))];
    if (random.chance(50)) {
      std::string code = formatted("-%u", random.below(1000));
      if (fits(code)) text += code;
    }
  } else if (form < 85) {
    for (int tries = 0; tries < 3; ++tries) {
      std::string_view word = kJapaneseWords[random.below(std::size(kJapaneseWords))];
      if (fits(word)) text += word;
    }
  } else {
    text = formatted("No.%u", random.below(100));
    std::string_view word = kJapaneseWords[random.below(std::size(kJapaneseWords))];
    if (fits(word)) text += word;
  }
  return text;
}

void appendField(std::string& line, std::string_view value, bool rightAligned,
                 int width = kFieldWidth) {
  std::size_t pad = static_cast<std::size_t>(width) - value.size();
  if (rightAligned) line.append(pad, ' ');
  line.append(value);
  if (!rightAligned) line.append(pad, ' ');
}

void makeLine(Random& random, std::string& line) {
  line.clear();
  for (const FieldKindAndShape& field : kFieldLayout) {
    switch (field.kind) {
      case FieldKind::Number:
        // Right-aligned, or left-aligned after one blank.
        if (random.chance(70)) {
          appendField(line, numberText(random, field.shape), true);
        } else {
          line.push_back(' ');
          appendField(line, numberText(random, field.shape), false, kFieldWidth - 1);
        }
        break;
      case FieldKind::Text:
        appendField(line, textText(random), false);
        break;
      case FieldKind::Flag:
        appendField(line, kFlags[random.below(std::size(kFlags))], false);
        break;
    }
  }
  // A quarter of the lines lost their trailing blanks in some editor, so
  // their last field is short or missing.
  if (random.chance(25)) {
    std::size_t end = line.find_last_not_of(' ');
    if (end != std::string::npos) line.resize(end + 1);
  }
}

FILE* create(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return file;
}

void finish(FILE* file, const std::string& path) {
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void writeSettings(const std::string& directory) {
  const std::string path = directory + "/TORMEX.MEM";
  FILE* file = create(path);
  std::fputs(
      "\x83\x78\x83\x93\x83\x60\x83\x7d\x81\x5b\x83\x4e\x97\x70\x90\xdd\x92\xe8\r\n"  // ベンチマーク用設定
      "DATA.TXT\r\n"
      "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\r\n"  // 出力ファイル名
      "B\r\n"
      "\x83\x65\x83\x93\x83\x76\x83\x8c\x81\x5b\x83\x67\r\n"  // テンプレート
      "TPL\r\n"
      "\x83\x74\x83\x42\x81\x5b\x83\x8b\x83\x68\x95\x9d\r\n"  // フィールド幅
      "10\r\n"
      // 列ごとのフィールド番号 (then the field numbers and the default texts)
      "\x97\xf1\x82\xb2\x82\xc6\x82\xcc\x83\x74\x83\x42\x81\x5b\x83\x8b\x83\x68\x94\xd4\x8d\x86\r\n"
      "0,1,2,3,4,5,6,7,8,9,10\r\n"
      "\x91\xaa\x92\xe8,0,0,-,0,0,-,0,0,-,-\r\n",  // 測定,0,0,-,...
      file);
  finish(file, path);
}

void writeTemplate(const std::string& directory) {
  const std::string path = directory + "/TPL.sr";
  FILE* file = create(path);
  std::fputs("Sorem DATA  Ver 2.0\r\n", file);
  // H1 + H4 = 3 note lines, H2 = 11 columns, H3 = 1 (four pair values);
  // H3, H12 and H24 are set so that the converter's adjustment shows.
  double header[31] = {};
  header[1] = 3;
  header[2] = 11;
  header[3] = 1;
  header[5] = 100;
  header[6] = 25.5;
  header[9] = 1;
  header[12] = 7;
  header[15] = 2.25;
  header[24] = 3;
  header[30] = 12.25;
  for (int i = 1; i <= 30; i += 3) {
    std::fprintf(file, "%11.3f%11.3f%11.3f\r\n", header[i], header[i + 1], header[i + 2]);
  }
  std::fputs("   10   20   30   40\r\n", file);
  // Column 1 is text (the writer shows its kind as 1 anyway), then the
  // kinds of columns 2 to 11: 1 numeric, 0 text.
  const int kinds[11] = {0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0};
  const int widths[11] = {8, 10, 6, 13, 10, 4, 13, 10, 9, 4, 11};
  for (int kind : kinds) std::fprintf(file, "%8d", kind);
  std::fputs("\r\n", file);
  int position = 1;
  for (int width : widths) {
    std::fprintf(file, "%4d%4d", position, width);
    position += width;
  }
  std::fputs("\r\n", file);
  // The pictures. "##,###" holds a comma and so must be quoted.
  std::fputs(
      "@\r\n"
      "#######.##\r\n"
      "\"##,###\"\r\n"
      "&        &\r\n"
      "+##.##^^^^\r\n"
      "####\r\n"
      "@\r\n"
      "#####.####\r\n"
      "######.#-\r\n"
      "!\r\n"
      "&      &\r\n",
      file);
  std::fputs(
      // 測定日 2024年4月1日
      "\x91\xaa\x92\xe8\x93\xfa 2024\x94\x4e"
      "4\x8c\x8e"
      "1\x93\xfa\r\n"
      // 担当：山田
      "\x92\x53\x93\x96\x81\x46\x8e\x52\x93\x63\r\n"
      // ベンチマーク用テンプレート
      "\x83\x78\x83\x93\x83\x60\x83\x7d\x81\x5b\x83\x4e\x97\x70\x83\x65\x83\x93\x83\x76\x83\x8c"
      "\x81\x5b\x83\x67\r\n",
      file);
  // A record line of the template's own, which the converter ignores.
  std::fputs("\"\x91\xaa\x92\xe8\" 12.50 1,234 \"Tokyo     \" \r\n", file);  // 測定
  finish(file, path);
}

// ---------------------------------------------------------------------------
// The language workload

constexpr int kLanguageFieldWidth = 10;
constexpr int kLanguageFields = 10;

// How the numbers of one field of the language workload are drawn, in
// percent of the fields: negative, in exponent form, too wide for the
// column's picture; the rest plain, up to `largest` with at most
// `decimals` decimals.
struct MeasurementShape {
  double largest;
  int decimals;
  unsigned negatives;
  unsigned exponents;
  unsigned tooWide;
};

struct LanguageField {
  FieldKind kind;
  MeasurementShape shape;
};

// Columns 2 to 11 take fields 1 to 10; the pictures are in writeLanguageTemplate.
const LanguageField kLanguageLayout[kLanguageFields] = {
    {FieldKind::Number, {99999.0, 2, 20, 5, 1}},  // "+##,###.##"
    {FieldKind::Number, {99.0, 6, 20, 15, 1}},    // "###.######"
    {FieldKind::Number, {999.0, 1, 30, 5, 1}},    // yen yen "####.#-"
    {FieldKind::Number, {99999.0, 0, 0, 0, 2}},   // "**###,###"
    {FieldKind::Number, {1.0e6, 5, 20, 40, 0}},   // "##.##^^^^"
    {FieldKind::Number, {1.0e3, 4, 30, 40, 0}},   // "+#.###^^^^^"
    {FieldKind::Flag, {}},                        // "!"
    {FieldKind::Text, {}},                        // "&        &"
    {FieldKind::Number, {150.0, 3, 20, 0, 0}},    // "T=###.### C"
    {FieldKind::Number, {9.0, 5, 10, 5, 2}},      // "##.#####+ / ##"
};

// A number as a measurement table writes it: signs, integers, decimals,
// exponents with E or D (either case, with or without a sign, one to three
// digits), values too wide for the picture, and now and then nothing. At
// most one byte less than the field.
std::string measurementText(Random& random, const MeasurementShape& shape) {
  const std::size_t longest = kLanguageFieldWidth - 1;
  const unsigned form = random.below(100);
  if (form < 5) return "";
  const bool negative = random.chance(shape.negatives);
  const char* sign = negative ? "-" : (random.chance(10) ? "+" : "");
  std::string text;
  if (random.below(100) < shape.exponents) {
    const int digits = static_cast<int>(std::log10(shape.largest + 1.0));
    const int exponent = static_cast<int>(random.below(static_cast<unsigned>(digits + 8))) - 6;
    const double mantissa = 1.0 + random.unit() * 8.9;
    const int decimals = 1 + static_cast<int>(random.below(4));
    const char* letters[] = {"E", "E", "E", "D", "e", "d"};
    const char* letter = letters[random.below(6)];
    const char* exponentSign = exponent < 0 ? "-" : (random.chance(70) ? "+" : "");
    text = formatted(random.chance(60) ? "%s%.*f%s%s%02d" : "%s%.*f%s%s%d", sign, decimals,
                     mantissa, letter, exponentSign, std::abs(exponent));
  } else {
    const double u = random.unit();
    double magnitude = shape.largest * u * u;
    if (random.below(100) < shape.tooWide) magnitude = shape.largest * (10.0 + 990.0 * u);
    const int decimals =
        shape.decimals == 0 ? 0 : static_cast<int>(random.below(shape.decimals + 1));
    text = formatted("%s%.*f", sign, decimals, magnitude);
  }
  while (text.size() > longest && text.find('.') != std::string::npos &&
         text.find_first_of("EeDd") == std::string::npos) {
    text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text.substr(0, longest);
}

void makeLanguageLine(Random& random, std::string& line) {
  line.clear();
  for (const LanguageField& field : kLanguageLayout) {
    switch (field.kind) {
      case FieldKind::Number:
        // Right-aligned, or left-aligned after one blank.
        if (random.chance(70)) {
          appendField(line, measurementText(random, field.shape), true, kLanguageFieldWidth);
        } else {
          line.push_back(' ');
          appendField(line, measurementText(random, field.shape), false, kLanguageFieldWidth - 1);
        }
        break;
      case FieldKind::Text:
        appendField(line, textText(random), false, kLanguageFieldWidth);
        break;
      case FieldKind::Flag:
        appendField(line, kFlags[random.below(std::size(kFlags))], false, kLanguageFieldWidth);
        break;
    }
  }
  if (random.chance(25)) {
    std::size_t end = line.find_last_not_of(' ');
    if (end != std::string::npos) line.resize(end + 1);
  }
}

void writeLanguageSettings(const std::string& directory) {
  const std::string path = directory + "/TORMEX.MEM";
  FILE* file = create(path);
  std::fputs(
      "\x83\x78\x83\x93\x83\x60\x83\x7d\x81\x5b\x83\x4e\x97\x70\x90\xdd\x92\xe8\r\n"  // ベンチマーク用設定
      "DATA.TXT\r\n"
      "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\r\n"  // 出力ファイル名
      "B\r\n"
      "\x83\x65\x83\x93\x83\x76\x83\x8c\x81\x5b\x83\x67\r\n"  // テンプレート
      "TPL\r\n"
      "\x83\x74\x83\x42\x81\x5b\x83\x8b\x83\x68\x95\x9d\r\n"  // フィールド幅
      "10\r\n"
      // 列ごとのフィールド番号 (then the field numbers and the default texts)
      "\x97\xf1\x82\xb2\x82\xc6\x82\xcc\x83\x74\x83\x42\x81\x5b\x83\x8b\x83\x68\x94\xd4\x8d\x86\r\n"
      "0,1,2,3,4,5,6,7,8,9,10\r\n"
      "\x91\xaa\x92\xe8,0,0,0,0,0,0,-,-,0,0\r\n",  // 測定,0,...
      file);
  finish(file, path);
}

void writeLanguageTemplate(const std::string& directory) {
  const std::string path = directory + "/TPL.sr";
  FILE* file = create(path);
  std::fputs("Sorem DATA  Ver 2.0\r\n", file);
  // H1 + H4 = 2 note lines, H2 = 11 columns, H3 = 0 (two pair values).
  double header[31] = {};
  header[1] = 2;
  header[2] = 11;
  header[5] = 50;
  header[6] = 0.125;
  header[30] = 1.5;
  for (int i = 1; i <= 30; i += 3) {
    std::fprintf(file, "%11.3f%11.3f%11.3f\r\n", header[i], header[i + 1], header[i + 2]);
  }
  std::fputs("   1.5   -2.25\r\n", file);
  const int kinds[11] = {0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};
  for (int kind : kinds) std::fprintf(file, "%8d", kind);
  std::fputs("\r\n", file);
  int position = 1;
  for (int i = 0; i < 11; ++i) {
    std::fprintf(file, "%4d%4d", position, 10);
    position += 10;
  }
  std::fputs("\r\n", file);
  // The pictures; those with a comma are quoted. Two bytes 5C start a
  // field with the yen sign.
  std::fputs(
      "@\r\n"
      "\"+##,###.##\"\r\n"
      "###.######\r\n"
      "\x5C\x5C####.#-\r\n"
      "\"**###,###\"\r\n"
      "##.##^^^^\r\n"
      "+#.###^^^^^\r\n"
      "!\r\n"
      "&        &\r\n"
      "T=###.### C\r\n"
      "##.#####+ / ##\r\n",
      file);
  std::fputs(
      // 測定日 2024年4月1日
      "\x91\xaa\x92\xe8\x93\xfa 2024\x94\x4e"
      "4\x8c\x8e"
      "1\x93\xfa\r\n"
      // 担当：山田
      "\x92\x53\x93\x96\x81\x46\x8e\x52\x93\x63\r\n",
      file);
  finish(file, path);
}

void writeData(const std::string& directory, long lines, bool language) {
  const std::string path = directory + "/DATA.TXT";
  FILE* file = create(path);
  std::vector<char> buffer(1 << 20);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  Random random;
  std::string line;
  line.reserve(kLanguageFields * kLanguageFieldWidth);
  for (long i = 0; i < lines; ++i) {
    if (i > 0 && i % kSectionRecords == 0) std::fputs("\r\n", file);
    if (language) {
      makeLanguageLine(random, line);
    } else {
      makeLine(random, line);
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
  }
  finish(file, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s DIRECTORY [LINES [usual|language]]\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  long lines = 1000000;
  if (argc >= 3) {
    char* end = nullptr;
    lines = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || lines < 0) {
      std::fprintf(stderr, "%s: LINES must be a whole number of 0 or more\n", argv[0]);
      return 2;
    }
  }
  const std::string_view kind = argc == 4 ? argv[3] : "usual";
  if (kind != "usual" && kind != "language") {
    std::fprintf(stderr, "%s: the workload is usual or language\n", argv[0]);
    return 2;
  }
  const bool language = kind == "language";
  if (language) {
    writeLanguageSettings(directory);
    writeLanguageTemplate(directory);
  } else {
    writeSettings(directory);
    writeTemplate(directory);
  }
  writeData(directory, lines, language);
  return 0;
}
