#include "conv/driver.h"

#include <gtest/gtest.h>

namespace tormex {
namespace {

TEST(OutputBaseName, DropsTheExtensionAndKeepsSixBytesOfTheNamePart) {
  const std::pair<const char*, const char*> cases[] = {
      {"RESULT.DAT", "RESULT"},
      {"PROFILE2024", "PROFIL"},
      {"AB.C.D", "AB"},
      {"ABCDEF", "ABCDEF"},
      {"A.", "A"},
      {"", ""},
      {"C:\\OUT\\RES", "C:\\OUT\\RES"},
      {"..\\OUT\\RES", "..\\OUT\\RES"},
      {"C:\\OUT.D\\RESULTFILE.X", "C:\\OUT.D\\RESULT"},
      {"dir/sub/PROFILE2024.TXT", "dir/sub/PROFIL"},
      {"C:RESULTS", "C:RESULT"},
      // 売上表 is 0x94 0x84 0x8F 0xE3 0x95 0x5C: the 0x5C is no separator.
      {"\x94\x84\x8f\xe3\x95\x5c", "\x94\x84\x8f\xe3\x95\x5c"},
      // 売上表A: six bytes of three characters, then one more byte.
      {"\x94\x84\x8f\xe3\x95\x5c"
       "A",
       "\x94\x84\x8f\xe3\x95\x5c"},
      // AAAAA followed by 売: the sixth byte would start a character, five kept.
      {"AAAAA\x94\x84", "AAAAA"},
      {"AAAA\x94\x84"
       "B",
       "AAAA\x94\x84"},
      // A first byte of a double-byte character without its second, at the
      // end or before the ".", is dropped.
      {"KEKKA\x92", "KEKKA"},
      {"AB\x92.DAT", "AB"},
      {"O\x91\xaa\x92\xe8\x92.--", "O\x91\xaa\x92\xe8"},
      // Only a ":" as the second byte is a drive; any other is a byte of the name.
      {"X.Y:ZZZZZZZZ", "X"},
      {"AB:CDEFGH", "AB:CDE"},
      {"OUT\\A:B.C", "OUT\\A:B"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(deriveOutputBaseName(in), out) << in;
}

TEST(TemplateFileName, GetsSrOrReplacesTheExtensionWithSR) {
  const std::pair<const char*, const char*> cases[] = {
      {"MODEL", "MODEL.sr"},
      {"MODEL.OLD", "MODEL.SR"},
      {"MODEL.", "MODEL.SR"},
      {"A.B.C", "A.SR"},
      {"..\\TPL\\MODEL", "..\\TPL\\MODEL.sr"},
      {"..\\TPL.D\\MODEL.X", "..\\TPL.D\\MODEL.SR"},
      {"", ".sr"},
      // 表 (0x95 0x5C) is no separator.
      {"\x95\x5c.X", "\x95\x5c.SR"},
      {"X.Y:Z", "X.SR"},
      {"AB:C", "AB:C.sr"},
      {"C:MODEL", "C:MODEL.sr"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(deriveTemplateFileName(in), out) << in;
}

}  // namespace
}  // namespace tormex
