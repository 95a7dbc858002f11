// Without a driver manager every native raises and answers its failure
// value, each time; a driver manager lacking an entry point is refused with
// the first missing name. The loaders here stand in for the dynamic loader.
#include "runtime/lib/odbc/OdbcApi.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "tests/unit/runtime/lib/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zolv::runtime::odbc {
namespace {

using odbctest::rs;
using odbctest::takeError;

// Opens nothing.
class NoLibraryLoader final : public platform::SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &fileNames) override {
    tried = fileNames;
    ++opens;
    return nullptr;
  }
  void *symbol(void *, const char *) override { return nullptr; }
  std::vector<std::string> tried;
  int opens = 0;
};

// A library whose every symbol resolves except the missing ones.
class PartialLibraryLoader final : public platform::SharedLibraryLoader {
public:
  explicit PartialLibraryLoader(std::set<std::string> missing) : missing_(std::move(missing)) {}
  void *open(const std::vector<std::string> &) override { return this; }
  void *symbol(void *, const char *name) override {
    looked.push_back(name);
    return missing_.count(name) != 0 ? nullptr : reinterpret_cast<void *>(&placeholder);
  }
  static void placeholder() {}
  std::vector<std::string> looked;

private:
  std::set<std::string> missing_;
};

const std::string kNotFound = std::string("zolv.databases.sql.SQLFeatureNotSupportedException: ") +
                              "Unable to load the ODBC driver manager (libodbc.so.2, libodbc.so.1, libodbc.so)";

TEST(OdbcWithoutDriverManager, EveryNativeRaisesEachTime) {
  static NoLibraryLoader loader;
  useOdbcLoader(loader);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__connect(rs("Driver=x"), 0), 0);
    EXPECT_EQ(takeError(), kNotFound);
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__allocStatement(1), 0);
    EXPECT_EQ(takeError(), kNotFound);
    EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__execute(2, rs("SELECT 1")));
    EXPECT_EQ(takeError(), kNotFound);
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getString(2, 1), nullptr);
    EXPECT_EQ(takeError(), kNotFound);
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__tables(1, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(takeError(), kNotFound);
    zolv_databases_sql_odbc_OdbcNative__disconnect(1);
    EXPECT_EQ(takeError(), kNotFound);
    // The two natives that need no driver manager look the number up.
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(2, 1), nullptr);
    EXPECT_EQ(takeError(), "zolv.databases.sql.SQLException: Unknown ODBC statement handle");
    EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(2));
    EXPECT_EQ(takeError(), "zolv.databases.sql.SQLException: Unknown ODBC statement handle");
  }
  EXPECT_EQ(loader.tried, (std::vector<std::string>{"libodbc.so.2", "libodbc.so.1", "libodbc.so"}));
  EXPECT_EQ(loader.opens, 1);  // the failure is kept, not retried
}

TEST(OdbcWithoutDriverManager, AMissingEntryPointNamesTheFirstOneMissing) {
  struct Case {
    std::set<std::string> missing;
    std::string expected;  // empty: loads
  };
  for (const Case &c : std::vector<Case>{
           {{}, ""},
           {{"SQLGetTypeInfo", "SQLGetTypeInfoA"}, "Unable to load the ODBC driver manager: no symbol SQLGetTypeInfo"},
           {{"SQLAllocHandle", "SQLFetch"}, "Unable to load the ODBC driver manager: no symbol SQLAllocHandle"},
           {{"SQLTables"}, ""},  // the "A" entry stands in
           {{"SQLFetchScroll", "SQLCloseCursor"}, ""},
       }) {
    PartialLibraryLoader loader(c.missing);
    OdbcLibrary library(loader);
    std::string error;
    const OdbcApi *api = library.load(error);
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(api == nullptr, !c.expected.empty());
    if (api != nullptr) {
      EXPECT_EQ(api->SQLFetchScroll == nullptr, c.missing.count("SQLFetchScroll") != 0);
      EXPECT_NE(api->SQLTables, nullptr);
    }
    // A failed load stays failed.
    std::string again;
    EXPECT_EQ(library.load(again) == nullptr, !c.expected.empty());
    EXPECT_EQ(again, c.expected);
  }
}

} // namespace
} // namespace zolv::runtime::odbc
