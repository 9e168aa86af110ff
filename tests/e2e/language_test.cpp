// The language of what the program says to people, through runs of the
// built program in locales made for the test: Japanese where the locale
// asks for it, in the locale's encoding (UTF-8, Shift-JIS, EUC-JP), English
// otherwise, and English where the catalogue is missing. Standard output
// keeps the DOS program's bytes in every locale.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

namespace fs = std::filesystem;

// The locales the runs use, made once with localedef in a directory of
// their own (LOCPATH), so that nothing needs to be installed system-wide.
// The WebAssembly host has no locale files: it knows its locales by name.
class Locales {
 public:
  static const Locales& get() {
    static const Locales locales;
    return locales;
  }
  std::string locpath() const { return "LOCPATH=" + dir_.path().string(); }
  bool made() const { return made_; }

 private:
  Locales() {
    made_ = true;
#if !defined(__EMSCRIPTEN__)
    for (const auto& [name, charmap] :
         {std::pair{"ja_JP.UTF-8", "UTF-8"}, std::pair{"ja_JP.SJIS", "SHIFT_JIS"},
          std::pair{"ja_JP.EUC-JP", "EUC-JP"}}) {
      const std::string command = std::string("localedef --no-warnings=ascii -i ja_JP -f ") +
                                  charmap + " '" + (dir_.path() / name).string() +
                                  "' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0 || !fs::exists(dir_.path() / name)) made_ = false;
    }
#endif
  }
  TempDir dir_;
  bool made_ = false;
};

// UTF-8 text in another encoding, as iconv gives it. The WebAssembly C
// library's iconv knows CP932 as SHIFT_JIS, which is the same for this text.
std::string encoded(const std::string& utf8, std::string encoding) {
#if defined(__EMSCRIPTEN__)
  if (encoding == "CP932") encoding = "SHIFT_JIS";
#endif
  const iconv_t cd = ::iconv_open(encoding.c_str(), "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string in = utf8;
  std::string out(utf8.size() * 2 + 16, '\0');
  char* inPointer = in.data();
  std::size_t inLeft = in.size();
  char* outPointer = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(::iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<std::size_t>(-1));
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// A settings file that ends after its third line, and an argument: the
// note about arguments, then a failure report (standard output) and its
// explanation, two lines.
const std::string kShortSettings = crLfLines({"data", "DATA.TXT", "base"});

const std::string kEnglish =
    "tormex: note: arguments ignored: tormex takes none and reads its settings from TORMEX.MEM "
    "(see tormex --help)\n"
    "tormex: TORMEX.MEM: error: Input past end of file after line 3, at the end of the file: "
    "settings line 4 (the output base name)\n"
    "tormex: note: a settings file has eleven lines, each ending in CR LF\n";
const std::string kJapanese =
    "tormex: 注: 引数は無視しました: tormex は引数を取らず、設定は TORMEX.MEM から読みます "
    "(tormex --help を参照)\n"
    "tormex: TORMEX.MEM: エラー: ファイルの終わりを越えて読もうとしました (最終行の 3 行目の後): "
    "設定ファイルの 4 行目 (出力ベース名)\n"
    "tormex: 注: 設定ファイルは 11 行で、各行は CR LF で終わります\n";

std::string withDirectory(std::string text, const TempDir& dir) {
  const std::string directory = fs::canonical(dir.path()).string();
  for (std::size_t at; (at = text.find("{DIR}")) != std::string::npos;) {
    text.replace(at, 5, directory);
  }
  return text;
}

// The build tree's catalogue: locale/ja/LC_MESSAGES/tormex.mo beside the program.
fs::path builtCatalogue() {
  return fs::path(tormexBinary()).parent_path() / "locale/ja/LC_MESSAGES/tormex.mo";
}

struct Case {
  std::vector<std::string> environment;
  std::string expected;  // kEnglish or kJapanese
  const char* encoding;  // the bytes' encoding; null for UTF-8
};

RunResult runShortSettings(const TempDir& dir, const std::vector<std::string>& environment,
                           const std::string& program = tormexBinary()) {
  dir.write("TORMEX.MEM", kShortSettings);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.environment = {"PATH=/usr/bin:/bin", Locales::get().locpath()};
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  options.arguments = {"extra"};
  options.program = program;
  return runProgram(options);
}

TEST(Language, StandardErrorSpeaksTheLocalesLanguageInItsEncoding) {
  ASSERT_TRUE(Locales::get().made()) << "localedef failed: run scripts/install-deps.sh (locales)";
  const std::vector<Case> cases = {
      {{"LANG=C"}, kEnglish, nullptr},
      {{"LANG=C.UTF-8"}, kEnglish, nullptr},
      {{}, kEnglish, nullptr},
      {{"LANG=ja_JP.UTF-8"}, kJapanese, nullptr},
      {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, kJapanese, nullptr},
      {{"LC_MESSAGES=ja_JP.UTF-8", "LC_CTYPE=ja_JP.UTF-8", "LANG=C"}, kJapanese, nullptr},
      {{"LANG=ja_JP.SJIS"}, kJapanese, "CP932"},
      {{"LANG=ja_JP.EUC-JP"}, kJapanese, "EUC-JP"},
      // LANGUAGE counts only where the locale is not C; an English entry
      // in it means the program's own English.
      {{"LANG=C", "LANGUAGE=ja"}, kEnglish, nullptr},
      {{"LANG=ja_JP.UTF-8", "LANGUAGE=en:ja"}, kEnglish, nullptr},
      {{"LANG=ja_JP.UTF-8", "LANGUAGE=fr:ja"}, kJapanese, nullptr},
      {{"LANG=ja_JP.UTF-8", "LC_ALL=C"}, kEnglish, nullptr},
      {{"LANG=ja_JP.UTF-8", "LC_MESSAGES=C"}, kEnglish, nullptr},
      // Japanese messages whose characters the ASCII of the C locale lacks.
      {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, kEnglish, nullptr},
      // A locale that is not installed is C, as for every gettext program:
      // for the messages, and for the characters they can show.
      {{"LANG=ja_JP.ISO-2022-JP"}, kEnglish, nullptr},
      {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=xx_XX.UTF-8"}, kEnglish, nullptr},
  };
  TempDir reference;
  const RunResult english = runShortSettings(reference, {"LANG=C"});
  ASSERT_EQ(english.exitStatus, 255);
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& entry : c.environment) trace += entry + " ";
    SCOPED_TRACE(trace);
    TempDir dir;
    const RunResult result = runShortSettings(dir, c.environment);
    const std::string expected = withDirectory(c.expected, dir);
    EXPECT_EQ(result.errors, c.encoding != nullptr ? encoded(expected, c.encoding) : expected);
    // The DOS program's bytes, whatever the language.
    EXPECT_EQ(maskReportLine(result.output), maskReportLine(english.output));
    EXPECT_EQ(result.exitStatus, 255);
  }
}

TEST(Language, HelpInTheLocalesLanguageOnStandardOutput) {
  ASSERT_TRUE(Locales::get().made());
  for (const auto& [locale, encoding] :
       {std::pair{"LANG=ja_JP.UTF-8", "UTF-8"}, std::pair{"LANG=ja_JP.SJIS", "CP932"}}) {
    SCOPED_TRACE(locale);
    TempDir dir;
    RunOptions options;
    options.workingDirectory = dir.path();
    options.environment = {"PATH=/usr/bin:/bin", Locales::get().locpath(), locale};
    options.arguments = {"--help"};
    const RunResult result = runProgram(options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(
        result.output.starts_with(encoded("使い方: tormex\n\n固定幅フィールドの", encoding)))
        << result.output;
    EXPECT_EQ(result.errors, "");
  }
}

// The catalogue is found beside the program (the build tree, the Windows
// zip) and in ../share/locale (an installed prefix); without one the
// program speaks English.
TEST(Language, CatalogueBesideTheProgramOrInItsPrefixElseEnglish) {
  ASSERT_TRUE(Locales::get().made());
  ASSERT_TRUE(fs::exists(builtCatalogue())) << builtCatalogue();
  struct Layout {
    const char* catalogue;  // where the catalogue goes, below the directory; null: none
    std::string expected;
  };
  const std::vector<Layout> layouts = {
      {"bin/locale/ja/LC_MESSAGES/tormex.mo", kJapanese},
      {"share/locale/ja/LC_MESSAGES/tormex.mo", kJapanese},
      {"bin/locale/ja_JP/LC_MESSAGES/tormex.mo", kJapanese},
      {nullptr, kEnglish},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.catalogue != nullptr ? layout.catalogue : "no catalogue");
    TempDir prefix;
    fs::create_directories(prefix.path() / "bin");
    fs::copy_file(tormexBinary(), prefix.path() / "bin/tormex");
#if defined(__EMSCRIPTEN__)
    // tormex.js reads the WebAssembly program of its own name beside it.
    fs::copy_file(fs::path(tormexBinary()).replace_extension(".wasm"),
                  prefix.path() / "bin/tormex.wasm");
#endif
    if (layout.catalogue != nullptr) {
      fs::create_directories((prefix.path() / layout.catalogue).parent_path());
      fs::copy_file(builtCatalogue(), prefix.path() / layout.catalogue);
    }
    TempDir dir;
    const RunResult result =
        runShortSettings(dir, {"LANG=ja_JP.UTF-8"}, (prefix.path() / "bin/tormex").string());
    EXPECT_EQ(result.errors, withDirectory(layout.expected, dir));
    EXPECT_EQ(result.exitStatus, 255);
  }
}

}  // namespace
}  // namespace tormex::test
