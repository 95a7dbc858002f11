// The one loader of libraries opened at run time: a real library and its
// functions, a library that is missing, a symbol that is missing (one message
// naming the library, and the symbol), fallback names, and symbols found in
// the libraries an opened one depends on (libssl's own libcrypto).
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::platform {
namespace {

const LibraryFiles zlib{"zlib", {"libzolv-absent.so.1", "libz.so.1"}};

struct ZlibTable {
  const char *(*zlibVersion)() = nullptr;
  unsigned long (*crc32)(unsigned long, const unsigned char *, unsigned int) = nullptr;
  unsigned long (*adler32)(unsigned long, const unsigned char *, unsigned int) = nullptr;
  int (*absentOptional)() = nullptr;
};

TEST(SharedLibrary, ARealLibraryFillsItsTableAndItsFunctionsRun) {
  std::string error;
  void *library = openLibrary(dynamicLoader(), zlib, error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_EQ(error, "");
  ZlibTable table;
  table.absentOptional = [] { return 1; };  // an optional entry that is missing is emptied
  FunctionTable fill(dynamicLoader(), library, zlib.word, error);
  EXPECT_TRUE(fill.required(table.zlibVersion, "zlibVersion"));
  EXPECT_TRUE(fill.required(table.crc32, "crc32"));
  EXPECT_FALSE(fill.optional(table.absentOptional, "zolv_absent_function"));
  EXPECT_TRUE(fill.required(table.adler32, "zolv_absent_function", "adler32"));  // the fallback name
  EXPECT_TRUE(fill.complete());
  EXPECT_EQ(error, "");
  EXPECT_EQ(table.absentOptional, nullptr);
  EXPECT_EQ(std::string(table.zlibVersion()).substr(0, 2), "1.");
  const unsigned char text[] = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(table.crc32(0, text, sizeof text - 1), 0x414FA339ul);
  EXPECT_EQ(table.adler32(1, text, sizeof text - 1), 0x5BDC0FDAul);
}

TEST(SharedLibrary, AMissingLibraryIsNamedWithEveryFileNameTried) {
  std::string error;
  const LibraryFiles absent{"libabsent", {"libzolv-absent.so.2", "libzolv-absent.so"}};
  EXPECT_EQ(openLibrary(dynamicLoader(), absent, error), nullptr);
  EXPECT_EQ(error, "Unable to load libabsent (libzolv-absent.so.2, libzolv-absent.so)");
  EXPECT_EQ(error, libraryNotLoadedMessage(absent));
}

TEST(SharedLibrary, TheFirstMissingSymbolEndsTheTableAndIsNamedWithTheLibrary) {
  std::string error;
  void *library = openLibrary(dynamicLoader(), zlib, error);
  ASSERT_NE(library, nullptr) << error;
  ZlibTable table;
  FunctionTable fill(dynamicLoader(), library, zlib.word, error);
  EXPECT_TRUE(fill.required(table.zlibVersion, "zlibVersion"));
  EXPECT_FALSE(fill.required(table.crc32, "zolv_absent_function", "zolv_absent_too"));
  EXPECT_FALSE(fill.complete());
  EXPECT_EQ(error, "Unable to load zlib: no symbol zolv_absent_function");
  EXPECT_EQ(error, symbolMissingMessage("zlib", "zolv_absent_function"));
  // Later entries stay null, present or not, and the first fault stays named.
  EXPECT_FALSE(fill.required(table.adler32, "adler32"));
  EXPECT_FALSE(fill.required(table.crc32, "zolv_other_absent_function"));
  EXPECT_EQ(table.adler32, nullptr);
  EXPECT_EQ(error, "Unable to load zlib: no symbol zolv_absent_function");
}

// A loader of a test's own stands in for the dynamic loader.
class CountingLoader final : public SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &fileNames) override {
    tried = fileNames;
    return this;
  }
  void *symbol(void *library, const char *name) override {
    looked.emplace_back(name);
    return library == this && std::string(name) == "present" ? reinterpret_cast<void *>(&placeholder) : nullptr;
  }
  static int placeholder() { return 7; }
  std::vector<std::string> tried;
  std::vector<std::string> looked;
};

TEST(SharedLibrary, TablesGoThroughTheLoaderTheyAreGiven) {
  CountingLoader loader;
  std::string error;
  void *library = openLibrary(loader, zlib, error);
  EXPECT_EQ(loader.tried, zlib.fileNames);
  int (*present)() = nullptr;
  int (*absent)() = nullptr;
  FunctionTable fill(loader, library, "the stand-in", error);
  EXPECT_TRUE(fill.required(present, "present"));
  EXPECT_EQ(present(), 7);
  EXPECT_FALSE(fill.required(absent, "absent", "absentA"));
  EXPECT_EQ(loader.looked, (std::vector<std::string>{"present", "absent", "absentA"}));
  EXPECT_EQ(error, "Unable to load the stand-in: no symbol absent");
}

// The TLS table takes libcrypto's entry points through libssl's handle: the
// libcrypto that this libssl was built with.
TEST(SharedLibrary, SymbolsOfALibrarysDependenciesAreFoundThroughIt) {
  std::string error;
  void *libssl = openLibrary(dynamicLoader(), libsslFiles(), error);
  ASSERT_NE(libssl, nullptr) << error;
  EXPECT_NE(sharedLibrarySymbol(libssl, "SSL_connect"), nullptr);
  EXPECT_NE(sharedLibrarySymbol(libssl, "ERR_get_error"), nullptr);
  EXPECT_EQ(sharedLibrarySymbol(libssl, "zolv_absent_function"), nullptr);
  EXPECT_EQ(sharedLibrarySymbol(nullptr, "ERR_get_error"), nullptr);
}

} // namespace
} // namespace zolv::platform
