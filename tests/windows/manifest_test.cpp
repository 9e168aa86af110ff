// The manifest embedded in tormex.exe: long paths, and nothing that changes
// the code page, the common controls or the scaling of a window.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <string>

#include "support/testsupport.h"

namespace tormex::test {
namespace {

// Maps the program as data, without running it, and returns the manifest's bytes. The result is
// empty if the program cannot be loaded or the resource is not found.
std::string embeddedManifest() {
  const std::wstring program = std::filesystem::path(tormexBinary()).make_preferred().wstring();
  const HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return {};
  std::string text;
  if (const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (const HGLOBAL loaded = ::LoadResource(module, found)) {
      // The pointer leads into the mapped module, so the bytes are copied before FreeLibrary. The
      // length comes from SizeofResource because a resource need not end in a null.
      text.assign(static_cast<const char*>(::LockResource(loaded)),
                  ::SizeofResource(module, found));
    }
  }
  ::FreeLibrary(module);
  return text;
}

TEST(Manifest, SaysLongPathAwareAndNothingElseThatChangesTheProgram) {
  const std::string manifest = embeddedManifest();
  ASSERT_FALSE(manifest.empty()) << "tormex.exe has no manifest of its own";
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">true</longPathAware>"),
            std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  // These are plain substring searches, so even a mention in an XML comment would count. A
  // manifest with dpiAwareness fails twice, as dpiAware is part of that word.
  for (const char* absent : {"activeCodePage", "Common-Controls", "dpiAware", "dpiAwareness"}) {
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
}

}  // namespace
}  // namespace tormex::test
