#include "platform/dosname.h"

#include <gtest/gtest.h>

namespace tormex::platform {
namespace {

const std::optional<std::string> kWork = std::string("/work/Data");

struct NormalCase {
  const char* fileSpec;
  const char* text;  // nullptr: refused with the status below
  NameStatus status = NameStatus::Ok;
  bool wildcards = false;
  bool lastIsEmpty = false;
};

constexpr auto Bad = NameStatus::BadFileName;
constexpr auto Dev = NameStatus::DeviceUnavailable;

// Names normalised with the host working directory /work/Data.
const NormalCase kNormalCases[] = {
    // Drives and the working directory; the host's own names stay as they are.
    {"data.txt", "C:\\work\\Data\\DATA.TXT"},
    {"C:data.txt", "C:\\work\\Data\\DATA.TXT"},
    {"c:\\data.txt", "C:\\DATA.TXT"},
    {"/a/b.c", "C:\\A\\B.C"},
    {"", "C:\\work\\Data\\", NameStatus::Ok, false, true},
    {"C:", "C:\\work\\Data\\", NameStatus::Ok, false, true},
    {"\\", "C:\\", NameStatus::Ok, false, true},
    {"D:data.txt", nullptr, Dev},
    {"d:", nullptr, Dev},
    {"1:X", nullptr, Dev},
    {"::X", nullptr, Dev},
    // 8.3 shaping.
    {"verylongname", "C:\\work\\Data\\VERYLONG.NAM"},
    {"\\abcdefghij", "C:\\ABCDEFGH.IJ"},
    {"\\abc.defgh", "C:\\ABC.DEF"},
    {"\\abcdefgh.ijk", "C:\\ABCDEFGH.IJK"},
    {"\\README.", "C:\\README"},
    {"\\abcdefghi.txt", nullptr, Bad},  // the ninth byte began the extension
    // Dots.
    {"\\a\\.\\b", "C:\\A\\B"},
    {"\\a\\..\\b", "C:\\B"},
    {"\\a\\.", "C:\\A\\", NameStatus::Ok, false, true},
    {"\\a\\b\\..", "C:\\A\\", NameStatus::Ok, false, true},
    {"..", "C:\\work\\", NameStatus::Ok, false, true},
    {"..\\..\\x", "C:\\X"},
    {"..\\..\\..", nullptr, Bad},
    {"\\..", nullptr, Bad},
    {"\\...", nullptr, Bad},
    {"\\.a", nullptr, Bad},
    {"\\..a", nullptr, Bad},
    {"\\a.b.c", nullptr, Bad},
    {"\\a..", nullptr, Bad},
    // Empty components add nothing.
    {"\\tools\\\\tormex.mem", "C:\\TOOLS\\TORMEX.MEM"},
    {"\\tools\\", "C:\\TOOLS\\", NameStatus::Ok, false, true},
    {"\\\\\\x", "C:\\X"},
    // Refused bytes.
    {"a+b", nullptr, Bad},
    {"a,b", nullptr, Bad},
    {"a;b", nullptr, Bad},
    {"a=b", nullptr, Bad},
    {"a[b", nullptr, Bad},
    {"a]b", nullptr, Bad},
    {"a|b", nullptr, Bad},
    {"a<b", nullptr, Bad},
    {"a>b", nullptr, Bad},
    {"a\"b", nullptr, Bad},
    {"ab:c", nullptr, Bad},
    {"a\tb", nullptr, Bad},
    {"\\ok\\a\x1f", nullptr, Bad},
    {"a b~!#$%&'()-@^_`{}", "C:\\work\\Data\\A B~!#$%.&'("},
    // Wildcards.
    {"*.*", "C:\\work\\Data\\*.*", NameStatus::Ok, true},
    {"\\dir\\a?c", "C:\\DIR\\A?C", NameStatus::Ok, true},
    {"\\abc.txt*", "C:\\ABC.TXT"},  // a dropped byte marks nothing
    // Double-byte characters: copied whole, 0x5C second bytes not separators,
    // full-width letters not folded.
    {"\\\x83\x5c\\x", "C:\\\x83\x5c\\X"},           // ソ
    {"\\\x95\x5c.txt", "C:\\\x95\x5c.TXT"},         // 表.txt
    {"\\abcdefg\x94\x84", "C:\\ABCDEFG.\x94\x84"},  // 売 moves whole
    {"\\ab.c\x94\x84", "C:\\AB.C\x94\x84"},         // fits
    {"\\ab.cd\x94\x84", "C:\\AB.CD"},               // dropped whole
    {"\\\x82\x81"
     "b",
     "C:\\\x82\x81"
     "B"},                     // ａb
    {"\\a\x82", "C:\\A\x82"},  // lone lead byte at the end
    // A lead byte whose next byte is no second byte (below 0x40, 0x7F, above
    // 0xFC) makes no character: the host would see a "/" or a control byte.
    {"A\x81/B", nullptr, Bad},
    {"\\A\x81/B.SR", nullptr, Bad},
    {"\x81\x01X", nullptr, Bad},
    {"A\x81.SR", nullptr, Bad},
    {"A\xe0\x7f", nullptr, Bad},
    {"A\x9f\xfd", nullptr, Bad},
    {"\\\x81\x40\x9f\xfc", "C:\\\x81\x40\x9f\xfc"},  // the lowest and highest second bytes
};

TEST(NormalizeName, Table) {
  for (const auto& c : kNormalCases) {
    NormalizedName name;
    const NameStatus status = fullFormOnOneDrive(c.fileSpec, kWork, name);
    if (c.text == nullptr) {
      EXPECT_EQ(status, c.status) << c.fileSpec;
      continue;
    }
    ASSERT_EQ(status, NameStatus::Ok) << c.fileSpec;
    EXPECT_EQ(name.text, c.text) << c.fileSpec;
    EXPECT_EQ(name.hasWildcards, c.wildcards) << c.fileSpec;
    EXPECT_EQ(name.lastIsEmpty, c.lastIsEmpty) << c.fileSpec;
  }
}

TEST(NormalizeName, ComponentsKeepSpellingAndShape) {
  NormalizedName name;
  // 売上 as the working directory's last component.
  ASSERT_EQ(
      fullFormOnOneDrive("Sub\\abcdefghij", std::string("/home/\xe5\xa3\xb2\xe4\xb8\x8a"), name),
      NameStatus::Ok);
  EXPECT_EQ(name.text, "C:\\home\\\x94\x84\x8f\xe3\\SUB\\ABCDEFGH.IJ");
  ASSERT_EQ(name.components.size(), 4u);
  const auto& home = name.components[0];
  EXPECT_TRUE(home.fromHost);
  EXPECT_EQ(home.host, "home");
  EXPECT_EQ(home.dos, "home");  // the host's names are not upper-cased
  const auto& japanese = name.components[1];
  EXPECT_TRUE(japanese.fromHost);
  EXPECT_EQ(japanese.host, "\xe5\xa3\xb2\xe4\xb8\x8a");
  EXPECT_EQ(japanese.dos, "\x94\x84\x8f\xe3");
  const auto& last = name.components[3];
  EXPECT_FALSE(last.fromHost);
  EXPECT_EQ(last.spelled, "abcdefghij");
  EXPECT_EQ(last.shaped, "abcdefgh.ij");
  EXPECT_EQ(last.dos, "ABCDEFGH.IJ");
}

TEST(NormalizeName, HostDirectoryNamesAreNotShaped) {
  NormalizedName name;
  ASSERT_EQ(fullFormOnOneDrive("x", std::string("/a.b.c/.local/long name here"), name),
            NameStatus::Ok);
  EXPECT_EQ(name.text, "C:\\a.b.c\\.local\\long name here\\X");
}

TEST(NormalizeName, WorkingDirectoryThatCannotBeRead) {
  NormalizedName name;
  EXPECT_EQ(fullFormOnOneDrive("x", std::nullopt, name), NameStatus::DeviceUnavailable);
  EXPECT_EQ(fullFormOnOneDrive("C:", std::nullopt, name), NameStatus::DeviceUnavailable);
  EXPECT_EQ(fullFormOnOneDrive("\\x", std::nullopt, name), NameStatus::Ok);
}

TEST(NormalizeName, OtherDrives) {
  const std::optional<std::vector<std::string>> work = std::vector<std::string>{"Work", "Data"};
  const struct {
    const char* fileSpec;
    char drive;
    const char* text;  // nullptr: the drive is unavailable
  } cases[] = {
      {"d:x", 'D', "D:\\Work\\Data\\X"}, {"D:\\a\\b", 'D', "D:\\A\\B"}, {"\\a", 'E', "E:\\A"},
      {"..\\..\\y", 'Z', "Z:\\Y"},       {"1:x", 'C', nullptr},
  };
  for (const auto& c : cases) {
    NormalizedName name;
    const NameStatus status = fullFormOnDrive(c.fileSpec, c.drive, work, name);
    if (c.text == nullptr) {
      EXPECT_EQ(status, NameStatus::DeviceUnavailable) << c.fileSpec;
      continue;
    }
    ASSERT_EQ(status, NameStatus::Ok) << c.fileSpec;
    EXPECT_EQ(name.text, c.text) << c.fileSpec;
    EXPECT_EQ(name.drive, c.drive) << c.fileSpec;
  }
  EXPECT_EQ(nameDrive("e:x").letter, 'E');
  EXPECT_TRUE(nameDrive("e:x").relative);
  EXPECT_FALSE(nameDrive("\\x").relative);
  EXPECT_EQ(nameDrive("\\x").letter, 0);
  EXPECT_FALSE(nameDrive("::x").valid);
}

std::string components(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\\ABCDEFGH";
  return text;
}

TEST(NormalizeName, LengthLimit) {
  // "C:" and 14 components of 9 bytes: 128 bytes.
  const std::string base = components(14);
  const struct {
    std::string fileSpec;
    bool accepted;
  } cases[] = {
      {base, true},
      {base + "\\", true},    // 129 with the closing "\"
      {base + "\\X", false},  // 130
      {base + "\\.", true},   // "." adds only the closing "\"
      {base + "\\\\", true},  // empty components add nothing
      {base + "\\ABCDEFGHIJKLMN", false},
      {base.substr(0, base.size() - 1) + "\\X", true},  // 129
  };
  for (const auto& c : cases) {
    NormalizedName name;
    EXPECT_EQ(fullFormOnOneDrive(c.fileSpec, kWork, name),
              c.accepted ? NameStatus::Ok : NameStatus::BadFileName)
        << c.fileSpec.size();
  }
}

TEST(NormalizeName, WorkingDirectoryCountsAsTheRoot) {
  // A relative name is counted as if the working directory were the root,
  // however deep it is: "C:" + "\\" + a relative name of 126 bytes is 129.
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "/directory-" + std::to_string(i);
  // 13 components of 9 bytes without the first "\\": 116 bytes.
  const std::string relative = components(13).substr(1);
  const struct {
    std::string fileSpec;
    bool accepted;
  } cases[] = {
      {relative + "\\ABCDEF.IJ", true},      // 126 bytes: 129
      {relative + "\\ABCDEF.IJK", false},    // 127 bytes: 130
      {relative + "\\ABCDEFGH", true},       // 128
      {relative + "\\ABCDEFGH\\", true},     // 129 with the closing "\\"
      {relative + "\\ABCDEFGH.I", false},    // 130
      {relative + "\\ABCDEFGH.I\\", false},  // 131
  };
  for (const std::string& directory : {std::string("/"), std::string("/work"), deep}) {
    for (const auto& c : cases) {
      NormalizedName name;
      EXPECT_EQ(fullFormOnOneDrive(c.fileSpec, directory, name),
                c.accepted ? NameStatus::Ok : NameStatus::BadFileName)
          << directory << " " << c.fileSpec.size();
      if (c.accepted && directory == deep) {
        EXPECT_GT(name.text.size(), 300u);
      }
    }
  }
}

TEST(DosFormOf, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"data.txt", "DATA.TXT"},
      {"verylongname", "VERYLONG.NAM"},
      {"measurement", "MEASUREM.ENT"},
      {"measurements", "MEASUREM.ENT"},
      {"Makefile", "MAKEFILE"},
      {"abc.defgh", "ABC.DEF"},
      {"README.", "README"},
      {"\xe5\xa3\xb2\xe4\xb8\x8a.txt", "\x94\x84\x8f\xe3.TXT"},  // 売上.txt
      {"\xe8\xa1\xa8.txt", "\x95\x5c.TXT"},                      // 表.txt: 0x5C second byte
      {".hidden", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"a.b.c", nullptr},
      {"abcdefghi.txt", nullptr},
      {"a+b", nullptr},
      {"a;b", nullptr},
      {"a=b", nullptr},
      {"a[1]", nullptr},
      {"a\\b", nullptr},
      {"a:b", nullptr},
      {"a\x01", nullptr},
      {"a*b", nullptr},
      {"a?b", nullptr},
      {"caf\xc3\xa9", nullptr},  // café: no CP932 form
      {"", nullptr},
  };
  for (const auto& [host, dos] : cases) {
    const auto form = dosFormOf(host);
    if (dos == nullptr) {
      EXPECT_EQ(form, std::nullopt) << host;
    } else {
      EXPECT_EQ(form, std::optional<std::string>(dos)) << host;
    }
  }
}

TEST(MatchesDosPattern, Table) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"DATA.TXT", "*.*", true},
      {"MAKEFILE", "*.*", true},
      {"MAKEFILE", "*", true},
      {"DATA.TXT", "*", false},
      {"DATA.TXT", "*.TXT", true},
      {"DATA.TXD", "*.TXT", false},
      {"DATA.TXT", "D*.T*", true},
      {"DATA.TXT", "A*.*", false},
      {"DATA.TXT", "D?TA.TXT", true},
      {"DAT.TXT", "DAT?.TXT", true},   // "?" at the end of the part: nothing
      {"DAT.TXT", "DA?T.TXT", false},  // but not in the middle
      {"DATA.TX", "DATA.TX?", true},
      {"DATA", "DATA.?", true},
      {"DATA", "DATA.???", true},
      {"DATA.TXT", "DATA", false},
      {"DATA.TXT", "DATA.TXT", true},
      {"DATA.TXT", "DATA.TX", false},
      {"DATAX.TXT", "DATA*X.TXT", true},  // "*" takes the rest of the part
      {"\x94\x84.TXT", "?.TXT", true},    // 売: one character
      {"\x94\x84\x8f\xe3.TXT", "\x94\x84*.*", true},
      {"\x94\x85.TXT", "\x94\x84*.*", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchesDosPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace tormex::platform
