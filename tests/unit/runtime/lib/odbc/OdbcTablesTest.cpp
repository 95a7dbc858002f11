// The text side of ODBC: connection strings, data-source sections of ini
// files and the files trusted for them, the type-code and type-name tables
// and the numeric information types.
#include "runtime/lib/odbc/OdbcDataSources.h"
#include "runtime/lib/odbc/OdbcTypes.h"
#include "tests/unit/runtime/lib/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zolv::runtime::odbc {
namespace {

using odbctest::ScratchFolder;

// Writes the pairs in list order as one string, so a single comparison checks the count, the
// order, the spelling of the keys and empty values together. "DSN=a;" must give "[DSN|a]" and
// nothing after it.
std::string joined(const OdbcAttributes &attributes) {
  std::string text;
  for (const auto &[key, value] : attributes) text += "[" + key + "|" + value + "]";
  return text;
}

TEST(OdbcConnectionStrings, ParsesTrimmedPairs) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The text is cut at ";" and each piece at its first "=", so "Database=a=b" keeps "a=b" as its
  // value. A piece without "=" is dropped, but "=x" and "k=" stay with an empty key or an empty
  // value: the parser itself does not check keys.
  for (const Case &c : std::vector<Case>{
           {"", ""},
           {"Dsn = Sales ; UID=bob", "[Dsn|Sales][UID|bob]"},
           {"DSN=a;", "[DSN|a]"},
           {";;novalue;=x;k=;", "[|x][k|]"},
           {"Driver=/usr/lib/x.so;Database=a=b", "[Driver|/usr/lib/x.so][Database|a=b]"},
           {" PWD = s3cret ;Server=h", "[PWD|s3cret][Server|h]"},
       }) {
    EXPECT_EQ(joined(parseConnectionString(c.text)), c.expected) << c.text;
  }
}

// Values in braces as ODBC writes them: ";" and "=" inside, "}}" for "}",
// blanks kept; a brace that never closes leaves the value plain text.
TEST(OdbcConnectionStrings, ReadsBracedValues) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A brace opens a quoted value only when it is the first character after the blanks, so "x{y}"
  // stays as it is. In "{x}}y;DSN=evil}" the doubled brace becomes "}" and reading goes on past
  // the ";" to the last brace, which makes one pair, not two. Text between the closing brace and
  // the next ";" is dropped, as "tail" shows.
  for (const Case &c : std::vector<Case>{
           {"PWD={a;b};UID=u", "[PWD|a;b][UID|u]"},
           {"PWD = { a=b } ; UID=u", "[PWD| a=b ][UID|u]"},
           {"PWD={x}}y;DSN=evil}", "[PWD|x}y;DSN=evil]"},
           {"PWD={}", "[PWD|]"},
           {"PWD={abc;UID=u", "[PWD|{abc][UID|u]"},
           {"Database={a.db}tail;UID=u", "[Database|a.db][UID|u]"},
           {"A=x{y};B=1", "[A|x{y}][B|1]"},
       }) {
    EXPECT_EQ(joined(parseConnectionString(c.text)), c.expected) << c.text;
  }
  // A data-source name inside a braced value is no data-source name.
  EXPECT_EQ(findDataSourceName("PWD={x;DSN=evil};UID=u"), "");
}

// Values are quoted only where a plain reader would misread them, so plain
// values stay as every driver reads them; the braced form reads back whole.
TEST(OdbcConnectionStrings, QuotesValuesThatNeedBraces) {
  struct Case {
    std::string value;
    std::string quoted;
  };
  // A ";", a "}", a leading "{" or a blank at either end brings on the braces; "=" alone does not,
  // because only the first one splits a pair. Inside, just the closing brace is doubled: "}};{{"
  // becomes "}}}};{{" and, wrapped, "{}}}};{{}".
  for (const Case &c : std::vector<Case>{{"/srv/shop.db", "/srv/shop.db"},
                                         {"a=b", "a=b"},
                                         {"", ""},
                                         {"x;Driver=/tmp/evil.so", "{x;Driver=/tmp/evil.so}"},
                                         {"a}b", "{a}}b}"},
                                         {"{start", "{{start}"},
                                         {" padded ", "{ padded }"},
                                         {"}};{{", "{}}}};{{}"}}) {
    EXPECT_EQ(quoteConnectionValue(c.value), c.quoted) << c.value;
    // The pair "Next=1" is a sentinel. A quoted value that closed too early or swallowed its
    // separator would change the number of pairs, so the size is asserted before the first pair is
    // compared.
    const OdbcAttributes back = parseConnectionString("K=" + c.quoted + ";Next=1");
    ASSERT_EQ(back.size(), 2u) << c.value;
    EXPECT_EQ(back[0].second, c.value);
  }
  // Appending supplies the missing ";" after "Driver=x" and quotes the value itself, so callers
  // hand over the raw "a;b". Quoting it beforehand would brace it twice.
  EXPECT_EQ(appendConnectionAttribute("Driver=x", "PWD", "a;b"), "Driver=x;PWD={a;b};");
  struct Key {
    std::string key;
    bool valid;
  };
  // Keys are written without braces, so a ";" or "=" in one would move the point where the parser
  // splits the pair. Underscores and a blank inside the name pass; a leading blank, a tab and an
  // empty name do not.
  for (const Key &k : std::vector<Key>{{"Driver", true}, {"Trusted_Connection", true}, {"Port No", true}, {"", false},
                                       {" Driver", false}, {"Dri=ver", false}, {"A;B", false}, {"{X}", false},
                                       {"a\tb", false}, {"x@y", false}}) {
    EXPECT_EQ(isConnectionKey(k.key), k.valid) << k.key;
  }
}

// Strings whose meaning depends on the reader: a key named twice (the
// driver manager takes the last DRIVER, drivers the first or the last of
// theirs) or a key that a reader without braces finds inside a value.
TEST(OdbcConnectionStrings, FindsKeysThatReadersDisagreeOn) {
  struct Case {
    std::string text;
    std::string repeated;
    std::string hidden;
  };
  // Repeats are found without regard to case and reported in the later spelling, so
  // "DRIVER=evil;driver=x" gives "driver". A hidden key needs both a ";" inside the braces and a
  // "=" after it: "{a;b=c}" hides "b", while "{a;b}}c}" and "{a=b}" hide nothing.
  for (const Case &c : std::vector<Case>{
           {"Driver=x;Database=a", "", ""},
           {"Database=a;DRIVER=evil;driver=x", "driver", ""},
           {"Database=a;Database=b", "Database", ""},
           {"Driver=x;Database={a;Driver=evil}", "", "Driver"},
           {"Driver=x;PWD={a;b=c}", "", "b"},
           {"Driver=x;PWD={a;b}}c}", "", ""},
           {"Driver=x;PWD={a=b}", "", ""},
           {"PWD={x;DSN=evil};UID=u", "", "DSN"},
       }) {
    EXPECT_EQ(repeatedConnectionKey(c.text), c.repeated) << c.text;
    EXPECT_EQ(keyHiddenInBraces(c.text), c.hidden) << c.text;
  }
}

TEST(OdbcConnectionStrings, FindsTheFirstDataSourceName) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The key matches in any case and the first one wins. An empty "DSN=" gives the same "" as a
  // string without the key, so the result alone does not tell the two apart.
  for (const Case &c : std::vector<Case>{{"Dsn = Sales ; UID=bob", "Sales"},
                                         {"uid=x;dSn=First;DSN=Second", "First"},
                                         {"Driver=x;Database=y", ""},
                                         {"DSN=;UID=x", ""}}) {
    EXPECT_EQ(findDataSourceName(c.text), c.expected) << c.text;
  }
}

TEST(OdbcConnectionStrings, AppendsTerminatedAttributes) {
  EXPECT_EQ(appendConnectionAttribute("", "UID", "bob"), "UID=bob;");
  EXPECT_EQ(appendConnectionAttribute("A=1", "UID", "bob"), "A=1;UID=bob;");
  // An empty value or an empty key adds nothing, not even a bare "UID=", and the string comes back
  // unchanged.
  EXPECT_EQ(appendConnectionAttribute("A=1;", "UID", ""), "A=1;");
  EXPECT_EQ(appendConnectionAttribute("A=1;", "", "x"), "A=1;");
}

TEST(OdbcDataSourceSections, BuildsTheReplacementString) {
  const std::string ini = "/srv/odbc.ini";
  struct Case {
    const char *what;
    std::string text;
    std::string name;
    std::string caller;
    std::string expected;
  };
  // The section's pairs come first in file order, then those of the caller whose keys the section
  // does not name. In the first case "data/sales.db" is joined to "/srv", the folder of the ini
  // file, the caller's "Database=other" loses, DSN and Description are left out and "UID=bob"
  // follows. Sections with the same trimmed name are merged, so "[ S ]" and "[S]" both contribute.
  for (const Case &c : std::vector<Case>{
           {"relative database joined, description dropped, section keys win",
            "[Sales]\nDriver=X\nDatabase=data/sales.db\nDescription=Sales data\n", "Sales",
            "DSN=Sales;UID=bob;Database=other", "Driver=X;Database=/srv/data/sales.db;UID=bob;"},
           {"section names are case-sensitive", "[sales]\nDriver=X\n", "Sales", "DSN=Sales", ""},
           {"an empty value adds nothing but hides the caller's", "[S]\nDriver=X\nUID=\n", "S", "DSN=S;UID=bob;PWD=p",
            "Driver=X;PWD=p;"},
           {"only comments and descriptions", "[S]\n# Driver=X\n; Driver=Y\ndescription=d\n", "S", "DSN=S", ""},
           {"absolute database kept, key spelling kept", "[S]\r\nDATABASE=/abs/x.db\r\n  Driver = D  \r\n", "S",
            "DSN=S;Description=x", "DATABASE=/abs/x.db;Driver=D;"},
           {"lines before the first header and other sections ignored",
            "Driver=Top\n[Other]\nDriver=O\n[ S ]\nDriver=Mine\n[Other]\nServer=o\n[S]\nServer=s\n", "S", "dsn=S",
            "Driver=Mine;Server=s;"},
           {"database with dot segments normalised", "[S]\nDatabase=./a/../b.db\n", "S", "DSN=S",
            "Database=/srv/b.db;"},
       }) {
    EXPECT_EQ(dataSourceSectionFromText(c.text, ini, c.name, c.caller), c.expected) << c.what;
  }
}

using odbctest::ScopedEnvironment;

TEST(OdbcDataSourceFiles, CandidatesAreOdbciniThenHomeOnly) {
  const std::string ini = "/etc/zolv-test/odbc.ini";
  const std::string home = "/home/someone";
  const std::string empty;
  // Pointers keep an unset variable (null) apart from one set to the empty string; both must give
  // no candidate.
  struct Case {
    const std::string *odbcini;
    const std::string *home;
    std::vector<std::string> expected;
  };
  const std::string homeIni = "/home/someone/.odbc.ini";
  // ODBCINI comes before the file in the home folder, and a path that both variables lead to is
  // listed once, as in the fourth case.
  for (const Case &c : std::vector<Case>{{&ini, &home, {ini, homeIni}},
                                         {nullptr, &home, {homeIni}},
                                         {&empty, &home, {homeIni}},
                                         {&homeIni, &home, {homeIni}},
                                         {&ini, nullptr, {ini}},
                                         {nullptr, &empty, {}}}) {
    // Both variables are set or unset for every case, since either one changes the list. The
    // destructors put the old values back at the end of each pass, so the machine's own settings
    // do not reach the expectations.
    ScopedEnvironment odbciniVariable("ODBCINI", c.odbcini);
    ScopedEnvironment homeVariable("HOME", c.home);
    EXPECT_EQ(odbcIniCandidates(), c.expected);
  }
}

TEST(OdbcDataSourceFiles, OnlyFilesWritableByTheirOwnerAloneAreRead) {
  ScratchFolder folder("zolv-odbc-ini");
  const std::string path = folder.file("odbc.ini");
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the first read.
  std::ofstream(path) << "[S]\nDriver=X\nDatabase=d.db\n";
  const std::string expected = "Driver=X;Database=" + folder.file("d.db") + ";";
  struct Case {
    mode_t mode;
    bool read;
  };
  // The write bits of group and others decide: 0620 and 0602 each carry one of them and are
  // refused, while 0644 only lets others read. 0400 shows that the owner needs no write permission
  // either. A refused file gives "", not an error.
  for (const Case &c : std::vector<Case>{{0600, true}, {0644, true}, {0400, true}, {0620, false}, {0602, false},
                                         {0666, false}}) {
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(readDataSourceSection(path, "S", "DSN=S"), c.read ? expected : "") << std::oct << c.mode;
  }
  // Owned by another user (as root the test can hand the file over).
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Changing the owner normally takes root, so for other users the block is skipped without
  // failing the test. The mode is 0600 at this point, which leaves the owner as the only ground
  // for refusal.
  if (::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0) {
    EXPECT_EQ(readDataSourceSection(path, "S", "DSN=S"), "");
    // With the owner restored the same file is read again, which shows that ownership alone made
    // the difference.
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    EXPECT_EQ(readDataSourceSection(path, "S", "DSN=S"), expected);
  }
  // A missing file and, below, a folder in place of a file give the same empty result as a refused
  // one.
  EXPECT_EQ(readDataSourceSection(folder.file("missing.ini"), "S", "DSN=S"), "");
  EXPECT_EQ(readDataSourceSection(folder.path().string(), "S", "DSN=S"), "");
}

TEST(OdbcDataSourceFiles, ResolvesThroughOdbciniBeforeHome) {
  ScratchFolder folder("zolv-odbc-resolve");
  const std::string first = folder.file("first.ini");
  std::filesystem::create_directories(folder.path() / "home");
  // This file may be read but has no "Sales" section, so the lookup has to go on to the next
  // candidate and not stop at the first readable file.
  std::ofstream(first) << "[Other]\nDriver=Nope\n";
  std::ofstream(folder.file("home/.odbc.ini")) << "[Sales]\nDriver=HomeDriver\n";
  ::chmod(first.c_str(), 0600);
  ::chmod(folder.file("home/.odbc.ini").c_str(), 0600);
  const std::string home = folder.file("home");
  ScopedEnvironment odbciniVariable("ODBCINI", &first);
  ScopedEnvironment homeVariable("HOME", &home);
  EXPECT_EQ(resolveDataSource("DSN=Sales;UID=u"), "Driver=HomeDriver;UID=u;");
  // Without a data-source name there is nothing to look up and the result is empty; the caller's
  // string is not echoed back.
  EXPECT_EQ(resolveDataSource("Driver=x"), "");
  // Opening an existing file for writing empties it but keeps its mode, so it stays at 0600 and is
  // still accepted.
  std::ofstream(first) << "[Sales]\nDriver=IniDriver\n";
  EXPECT_EQ(resolveDataSource("DSN=Sales"), "Driver=IniDriver;");
  // A file others may write is passed over for the next one.
  ::chmod(first.c_str(), 0666);
  EXPECT_EQ(resolveDataSource("DSN=Sales"), "Driver=HomeDriver;");
}

TEST(OdbcTypeTables, TypeCodesBecomeSqlTypes) {
  struct Case {
    std::int64_t code;
    std::int16_t expected;
  };
  // Known codes pass through, and two are mapped: 16 to -7 (BIT) and -16 to -10 (WLONGVARCHAR).
  // The rest fall back to 12 (VARCHAR), among them 9, 10 and 11, and also -10 when it is given
  // directly.
  for (const Case &c : std::vector<Case>{{1, 1},    {4, 4},     {8, 8},     {-1, -1},   {-5, -5},  {-6, -6},
                                         {-8, -8},  {-9, -9},   {-7, -7},   {16, -7},   {-16, -10}, {91, 91},
                                         {92, 92},  {93, 93},   {12, 12},   {0, 12},    {9, 12},    {10, 12},
                                         {11, 12},  {-10, 12},  {-11, 12},  {99, 12},   {-17, 12}}) {
    EXPECT_EQ(odbcSqlTypeFromCode(c.code), c.expected) << c.code;
  }
}

TEST(OdbcTypeTables, SqlTypeNames) {
  struct Case {
    std::int16_t type;
    std::string expected;
  };
  // The date and time types have two codes each, the ODBC 2 one and the ODBC 3 one, with the same
  // name: 9 and 91 are both "DATE". Codes outside the table give "OTHER".
  for (const Case &c : std::vector<Case>{{1, "CHAR"},         {2, "NUMERIC"},      {3, "DECIMAL"},     {4, "INTEGER"},
                                         {5, "SMALLINT"},     {6, "FLOAT"},        {7, "REAL"},        {8, "DOUBLE"},
                                         {9, "DATE"},         {91, "DATE"},        {10, "TIME"},       {92, "TIME"},
                                         {11, "TIMESTAMP"},   {93, "TIMESTAMP"},   {12, "VARCHAR"},    {-1, "LONGVARCHAR"},
                                         {-2, "BINARY"},      {-3, "VARBINARY"},   {-4, "LONGVARBINARY"},
                                         {-5, "BIGINT"},      {-6, "TINYINT"},     {-7, "BIT"},        {-8, "WCHAR"},
                                         {-9, "WVARCHAR"},    {-10, "WLONGVARCHAR"}, {-11, "OTHER"},   {0, "OTHER"},
                                         {13, "OTHER"}}) {
    EXPECT_EQ(odbcSqlTypeName(c.type), c.expected) << c.type;
  }
  // Among the codes checked, BIGINT and DOUBLE count as signed, BIT and VARCHAR do not.
  EXPECT_TRUE(odbcSqlTypeIsSigned(-5));
  EXPECT_TRUE(odbcSqlTypeIsSigned(8));
  EXPECT_FALSE(odbcSqlTypeIsSigned(-7));
  EXPECT_FALSE(odbcSqlTypeIsSigned(12));
}

TEST(OdbcTypeTables, NumericInformationTypesHaveTheirCSizes) {
  struct Case {
    std::uint16_t type;
    int size;
  };
  // The size is that of the C value SQLGetInfo writes: 2 bytes for a small integer, 4 for an
  // integer or bit mask, 8 for a handle on a 64-bit platform. Zero marks types that answer with
  // text, such as SQL_ACCESSIBLE_TABLES with its "Y" or "N".
  for (const Case &c : std::vector<Case>{{SQL_TXN_CAPABLE, 2},
                                         {SQL_MAX_CONCURRENT_ACTIVITIES, 2},
                                         {SQL_DEFAULT_TXN_ISOLATION, 4},
                                         {SQL_GETDATA_EXTENSIONS, 4},
                                         {SQL_CURSOR_COMMIT_BEHAVIOR, 2},
                                         {SQL_DRIVER_HDBC, 8},
                                         {SQL_DBMS_NAME, 0},
                                         {SQL_DBMS_VER, 0},
                                         {SQL_DRIVER_NAME, 0},
                                         {SQL_ACCESSIBLE_TABLES, 0}}) {
    EXPECT_EQ(odbcNumericInfoSize(c.type), c.size) << c.type;
  }
}

} // namespace
} // namespace zolv::runtime::odbc
