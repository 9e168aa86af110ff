// The message catalogue: the reading of .mo files of either byte order, the
// plural rules of their headers, the languages that a locale names, and the
// Japanese catalogue of the build, whose every translation keeps the
// numbered places of its English.
#include "textio/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostlocale.h"
#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

// The bytes of a .mo file with these entries (sorted by their original, as
// msgfmt writes them), in little- or big-endian order.
std::string moFile(std::vector<std::pair<std::string, std::string>> entries, bool bigEndian) {
  // Sorted here, so callers may list entries in any order; the empty original, the header, comes
  // first.
  std::sort(entries.begin(), entries.end());
  std::string out;
  const auto word = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      // The value 0x950412DE is written as DE 12 04 95 in little-endian order and as 95 04 12 DE
      // in big-endian order.
      const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
      out += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  const auto n = static_cast<std::uint32_t>(entries.size());
  // The header is seven words of 4 bytes, 28 in all. Each table then takes 8 bytes an entry: with
  // three entries the translations' table is at 52 and the strings begin at 76.
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * n;
  std::uint32_t offset = translations + 8 * n;
  std::string strings;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
  // All originals go first, then all translations, so the one vector holds both tables in the
  // order in which they are written.
  for (const bool translated : {false, true}) {
    for (const auto& [original, translation] : entries) {
      const std::string& text = translated ? translation : original;
      table.emplace_back(static_cast<std::uint32_t>(text.size()), offset);
      strings += text;
      // Each string is followed by a NUL that its length in the table leaves out but the next
      // offset must count.
      strings += '\0';
      offset += static_cast<std::uint32_t>(text.size() + 1);
    }
  }
  word(0x950412DE);
  word(0);
  word(n);
  word(originals);
  word(translations);
  // A hash table of size 0: there is none, and its offset is simply the end of the strings.
  word(0);
  word(offset);
  for (const auto& [length, at] : table) {
    word(length);
    word(at);
  }
  return out + strings;
}

// Three forms: 1 and 21 take form 0, 3 and 22 take form 1, 5 and 11 take form 2.
const std::string kHeader =
    "Content-Type: text/plain; charset=UTF-8\n"
    "Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
    "(n%100<10 || n%100>=20) ? 1 : 2);\n";

TEST(Catalogue, ReadsTranslationsAndPluralFormsInEitherByteOrder) {
  // The plural entry has NULs between its forms, so its lengths, 18 and 17 bytes, are given; a
  // plain literal would stop at the first NUL.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"", kHeader},
      {"File not found", "Datei nicht gefunden"},
      {std::string("{1} file\0{1} files", 18), std::string("{1} A\0{1} B\0{1} C", 17)},
  };
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const auto catalogue = Catalogue::parse(moFile(entries, bigEndian));
    ASSERT_TRUE(catalogue.has_value());
    EXPECT_EQ(catalogue->find("File not found"), "Datei nicht gefunden");
    EXPECT_EQ(catalogue->find("Disk full"), std::nullopt);
    // A plain lookup finds a plural entry by its singular alone and gives the first form.
    EXPECT_EQ(catalogue->find("{1} file"), "{1} A");
    for (const auto& [n, form] :
         {std::pair{1ull, "{1} A"}, std::pair{3ull, "{1} B"}, std::pair{5ull, "{1} C"},
          std::pair{11ull, "{1} C"}, std::pair{21ull, "{1} A"}, std::pair{22ull, "{1} B"}}) {
      EXPECT_EQ(catalogue->findPlural("{1} file", n), form) << n;
    }
  }
}

// Each case fails for one reason. The cut at 40 bytes falls inside the originals' table, which
// runs from 28 to 44 for two entries; the last check shows that the same file is accepted whole.
TEST(Catalogue, RefusesWhatIsNoUtf8MoFile) {
  const std::string good = moFile({{"", kHeader}, {"a", "b"}}, false);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"no magic", "not a catalogue at all, but long enough"},
      {"cut short", good.substr(0, 40)},
      {"another charset", moFile({{"", "Content-Type: text/plain; charset=EUC-JP\n"}}, false)},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(Catalogue::parse(bytes).has_value()) << what;
  }
  EXPECT_TRUE(Catalogue::parse(good).has_value());
}

TEST(Catalogue, EvaluatesPluralRules) {
  struct Case {
    const char* rule;
    unsigned long long n;
    std::optional<unsigned long long> value;
  };
  // No value means that the rule does not parse. For 111 the remainder by 100 is 11, so the second
  // form is taken. With n at 2 the left side of the || is 0, so n / 0 is reached: it must neither
  // crash nor count as 1 or more.
  const std::vector<Case> cases = {
      {"0", 5, 0},
      {"n != 1", 1, 0},
      {"n != 1", 2, 1},
      {"n>1", 0, 0},
      {"n==0 ? 0 : n==1 ? 1 : 2", 0, 0},
      {"n==0 ? 0 : n==1 ? 1 : 2", 1, 1},
      {"n==0 ? 0 : n==1 ? 1 : 2", 7, 2},
      {"(n%10==1 && n%100!=11) ? 0 : 1", 111, 1},
      {"!(n <= 3) || n / 0 >= 1", 2, 0},
      {"n +", 1, std::nullopt},
      {"(n", 1, std::nullopt},
      {"n ? 1", 1, std::nullopt},
      {"x", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(evaluatePluralRule(c.rule, c.n), c.value) << c.rule << " for " << c.n;
  }
}

TEST(Catalogue, LanguagesOfALocaleByTheRulesOfGettext) {
  using Languages = std::vector<std::string>;
  struct Case {
    const char* locale;
    const char* languageList;
    Languages languages;
  };
  // The language list replaces the locale's own language, but not for C, POSIX or an empty locale.
  // English ends the list, as its messages need no catalogue: ja:en leaves ja, en:ja leaves
  // nothing. An empty element is skipped, and ja_JP is followed by plain ja.
  const std::vector<Case> cases = {
      {"ja_JP.UTF-8", "", {"ja_JP", "ja"}},
      {"ja_JP.SJIS@modern", "", {"ja_JP", "ja"}},
      {"ja", "", {"ja"}},
      {"C", "ja", {}},
      {"POSIX", "ja", {}},
      {"C.UTF-8", "ja", {}},
      {"", "ja", {}},
      {"en_US.UTF-8", "", {}},
      {"de_DE.UTF-8", "ja:en", {"ja"}},
      {"ja_JP.UTF-8", "en:ja", {}},
      {"ja_JP.UTF-8", "fr::ja_JP", {"fr", "ja_JP", "ja"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::languagesOf(c.locale, c.languageList), c.languages)
        << c.locale << " with LANGUAGE=" << c.languageList;
  }
}

// The numbered places ({1} to {9}) of a text; a translation may use one twice.
std::set<std::string> placesOf(std::string_view text) {
  std::set<std::string> places;
  // Written as i + 2 < size, since size - 2 would wrap around for a text shorter than two bytes.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}') {
      places.insert(std::string(text.substr(i, 3)));
    }
  }
  return places;
}

// Reads the entries of the build's Japanese catalogue with the same reader.
TEST(Catalogue, TheJapaneseCatalogueKeepsEveryNumberedPlace) {
  const fs::path path = fs::path(tormexBinary()).parent_path() / "locale/ja/LC_MESSAGES/tormex.mo";
  const std::string bytes = readFile(path);
  const auto catalogue = Catalogue::parse(bytes);
  ASSERT_TRUE(catalogue.has_value()) << path;
  // Every original of the file: the table at the offset in word 3.
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
      // higher bits.
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
  };
  // The arguments are byte offsets: the count is at 8 and the offset of the originals' table at
  // 12.
  const std::uint32_t count = word(8);
  const std::uint32_t originals = word(12);
  // Keeps the test from passing on a nearly empty catalogue, where the loop would check next to
  // nothing.
  ASSERT_GT(count, 100u);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A table entry is the length, then the offset 4 bytes on.
    const std::string_view original(bytes.data() + word(originals + 8 * i + 4),
                                    word(originals + 8 * i));
    // The empty original is the header and no message.
    if (original.empty()) continue;
    // In a plural entry the singular ends at a NUL; without one, find gives npos and substr takes
    // the whole text.
    const std::string_view english = original.substr(0, original.find('\0'));
    const auto translation = catalogue->find(english);
    ASSERT_TRUE(translation.has_value()) << english;
    EXPECT_FALSE(translation->empty()) << english;
    EXPECT_EQ(placesOf(*translation), placesOf(english)) << english;
    // A message with a plural: its form for several keeps the plural's places.
    if (english.size() < original.size()) {
      // The 1 skips the NUL between singular and plural.
      const std::string_view plural = original.substr(english.size() + 1);
      const auto several = catalogue->findPlural(english, 2);
      ASSERT_TRUE(several.has_value()) << plural;
      EXPECT_FALSE(several->empty()) << plural;
      EXPECT_EQ(placesOf(*several), placesOf(plural)) << plural;
    }
  }
}

}  // namespace
}  // namespace tormex::test
