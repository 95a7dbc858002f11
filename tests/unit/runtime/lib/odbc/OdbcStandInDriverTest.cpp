// The natives against a driver manager that stands in for the real one (its
// entry points are this file's functions, installed through the loader
// seam): what no real driver here shows on demand. Values holding NUL bytes,
// values in counted pieces, more than eight diagnostic records, numeric
// information values, a missing SQLFetchScroll, output buffers the driver
// overfills, the data-source fallback and the password kept out of messages,
// and every handle freed again.
#include "runtime/lib/odbc/OdbcApi.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "tests/unit/runtime/lib/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace zolv::runtime::odbc {
namespace {

using odbctest::rs;
using odbctest::takeError;
using odbctest::textOf;

// state must hold exactly five characters, because getDiagRec copies six bytes from it, the
// closing NUL included.
struct DiagRecord {
  std::string state;
  SQLINTEGER native;
  std::string text;
};

// buffer and indicator are pointers the caller owns. execute writes through them, so they must
// still be alive when a prepared statement runs, not only while it is being bound.
struct BoundParameter {
  SQLSMALLINT direction = 0;
  SQLULEN columnSize = 0;
  char *buffer = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN *indicator = nullptr;
};

// What the stand-in driver manager was asked and what it answers.
struct StandIn {
  // Both counters run on from test to test and are not reset. Only their equality is checked,
  // never a particular total.
  int allocated = 0;
  int freed = 0;
  std::vector<std::string> connectStrings;
  std::vector<DiagRecord> diagnostics;  // of the last failure
  std::string value;                    // the one column of the current row
  bool valueNull = false;
  // Offset of the next unread byte of value. fetch sets it back to 0, and getData moves it on.
  std::size_t readPosition = 0;
  int getDataCalls = 0;
  int rowsLeft = 0;
  // Attribute values as integers, under the attribute's number. A test clears the map before a
  // call to prove that this very call set the attribute.
  std::map<SQLINTEGER, SQLLEN> statementAttributes;
  std::map<SQLUSMALLINT, BoundParameter> parameters;
  std::string outputText;    // written into every output parameter by SQLExecute
  SQLLEN outputIndicator = 0;
};

// The entry points are plain functions without a context argument, so they share this one object.
// It lives until the process ends and carries its contents from one test into the next.
StandIn &standIn() {
  static StandIn state;
  return state;
}

// Keeps the records for getDiagRec, which hands them out one by one after the error return. An
// empty list is allowed and gives a failure without any diagnostics.
SQLRETURN fail(std::vector<DiagRecord> records) {
  standIn().diagnostics = std::move(records);
  return SQL_ERROR;
}

// A handle is the address of a heap int, so live handles are distinct and not null. Nothing reads
// the int itself.
SQLRETURN allocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE *out) {
  *out = new int(0);
  ++standIn().allocated;
  return SQL_SUCCESS;
}
// Accepts only handles from allocHandle, since it deletes them as int. Handle kinds are not told
// apart, so the counters cover environments, connections and statements together.
SQLRETURN freeHandle(SQLSMALLINT, SQLHANDLE handle) {
  delete static_cast<int *>(handle);
  ++standIn().freed;
  return SQL_SUCCESS;
}
SQLRETURN setEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN driverConnect(SQLHDBC, SQLHWND, SQLCHAR *text, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *,
                        SQLUSMALLINT) {
  // The length argument is ignored, so the text must end in a NUL.
  const std::string given = reinterpret_cast<const char *>(text);
  // Recorded before the outcome is decided, so that refused attempts show up in connectStrings
  // too.
  standIn().connectStrings.push_back(given);
  // Like some drivers, the message quotes the string it was given.
  if (given.find("DSN=") != std::string::npos) return fail({{"IM002", 0, "[stand-in] no data source in " + given}});
  return SQL_SUCCESS;
}
SQLRETURN disconnect(SQLHDBC) { return SQL_SUCCESS; }
SQLRETURN getDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT number, SQLCHAR *state, SQLINTEGER *native, SQLCHAR *text,
                     SQLSMALLINT length, SQLSMALLINT *textLength) {
  const auto &records = standIn().diagnostics;
  // Records are numbered from 1. A number past the last one answers SQL_NO_DATA, which tells the
  // caller to stop asking.
  if (number < 1 || static_cast<std::size_t>(number) > records.size()) return SQL_NO_DATA;
  const DiagRecord &record = records[static_cast<std::size_t>(number - 1)];
  std::memcpy(state, record.state.c_str(), 6);
  *native = record.native;
  // The copy is cut to the caller's buffer with its NUL, while the length reported below is that
  // of the uncut text.
  std::snprintf(reinterpret_cast<char *>(text), static_cast<std::size_t>(length), "%s", record.text.c_str());
  *textLength = static_cast<SQLSMALLINT>(record.text.size());
  return SQL_SUCCESS;
}
// Numeric items are written as raw binary integers of two or four bytes, and everything else as
// the text "StandIn". The caller has to know from the type which of the two it received.
SQLRETURN getInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT, SQLSMALLINT *length) {
  if (type == SQL_TXN_CAPABLE) {
    const SQLUSMALLINT capable = SQL_TC_ALL;  // 2: the raw bytes "\x02\x00"
    std::memcpy(value, &capable, sizeof capable);
    *length = sizeof capable;
    return SQL_SUCCESS;
  }
  if (type == SQL_DEFAULT_TXN_ISOLATION) {
    // The value needs more than 16 bits on purpose: a reader that took only the low two bytes on a
    // little-endian machine would see 8 instead of 65544.
    const SQLUINTEGER isolation = 65536 + 8;
    std::memcpy(value, &isolation, sizeof isolation);
    *length = sizeof isolation;
    return SQL_SUCCESS;
  }
  std::strcpy(static_cast<char *>(value), "StandIn");
  *length = 7;
  return SQL_SUCCESS;
}
SQLRETURN setConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN setStmtAttr(SQLHSTMT, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  // ODBC passes integer attributes in the pointer argument itself, so the pointer is converted to
  // a number and not followed.
  standIn().statementAttributes[attribute] = reinterpret_cast<SQLLEN>(value);
  return SQL_SUCCESS;
}
// "ROWS n <value>" gives n rows of one column holding the value ("NULL" for
// SQL NULL, "\0" for a NUL byte, "LONG n" for n bytes); "FAIL n" fails with
// n diagnostic records.
SQLRETURN execDirect(SQLHSTMT, SQLCHAR *sql, SQLINTEGER) {
  std::string text = reinterpret_cast<const char *>(sql);
  StandIn &s = standIn();
  if (text.rfind("FAIL ", 0) == 0) {
    std::vector<DiagRecord> records;
    // Native codes count down as the records count up, so "FAIL 2" gives "42000 -1 record 1" and
    // "42000 -2 record 2". A record out of place or reported twice would be visible in the
    // message.
    for (int i = 1; i <= std::atoi(text.c_str() + 5); ++i) records.push_back({"42000", -i, "record " + std::to_string(i)});
    return fail(records);
  }
  if (text.rfind("ROWS ", 0) == 0) {
    // For "ROWS 3 r" the search from position 5 finds the space at 6, so the count is the one
    // character "3" and the value starts at 7.
    const std::size_t space = text.find(' ', 5);
    s.rowsLeft = std::atoi(text.substr(5, space - 5).c_str());
    std::string value = text.substr(space + 1);
    // Set anew by each ROWS statement, so a NULL from an earlier statement does not leak into the
    // next. The text "NULL" still lands in value, but getData looks at the flag first.
    s.valueNull = value == "NULL";
    if (value.rfind("LONG ", 0) == 0) {
      const int count = std::atoi(value.c_str() + 5);
      value.clear();
      // The letters repeat every 26 bytes, and a piece of 4095 bytes is not a multiple of that:
      // the next piece starts at 'N' (4095 % 26 is 13). A piece lost or read twice would therefore
      // change the text.
      for (int i = 0; i < count; ++i) value += static_cast<char>('A' + i % 26);
    }
    // The SQL arrives as NUL-terminated text and cannot carry a NUL itself, so it spells one as a
    // backslash and a zero. The six characters ab\0cd become five bytes here.
    std::size_t at;
    while ((at = value.find("\\0")) != std::string::npos) value.replace(at, 2, std::string(1, '\0'));
    // The read position is left alone, so a fetch has to come between this and the first getData.
    s.value = value;
  }
  // Any other statement succeeds and leaves the current rows and value as they were.
  return SQL_SUCCESS;
}
SQLRETURN prepare(SQLHSTMT, SQLCHAR *, SQLINTEGER) { return SQL_SUCCESS; }
// Writes the output text into every output parameter, with the configured
// indicator (which may claim more than the buffer holds).
SQLRETURN execute(SQLHSTMT) {
  StandIn &s = standIn();
  for (auto &[index, parameter] : s.parameters) {
    // The direction is the one given by the latest bind, so a parameter bound again as input is no
    // longer written to.
    if (parameter.direction == SQL_PARAM_INPUT) continue;
    // One byte is kept for the NUL: a buffer of 128 takes at most 127 characters. The copy stays
    // inside the buffer whatever the indicator claims, so an overfilled buffer is only reported,
    // not really overrun.
    const std::size_t room = static_cast<std::size_t>(parameter.bufferLength - 1);
    const std::size_t n = std::min(room, s.outputText.size());
    std::memcpy(parameter.buffer, s.outputText.data(), n);
    parameter.buffer[n] = 0;
    *parameter.indicator = s.outputIndicator;
  }
  return SQL_SUCCESS;
}
// One column for every statement, whether or not it produced rows.
SQLRETURN numResultCols(SQLHSTMT, SQLSMALLINT *count) {
  *count = 1;
  return SQL_SUCCESS;
}
SQLRETURN numParams(SQLHSTMT, SQLSMALLINT *count) {
  *count = 0;
  return SQL_SUCCESS;
}
SQLRETURN rowCount(SQLHSTMT, SQLLEN *count) {
  *count = 0;
  return SQL_SUCCESS;
}
SQLRETURN fetch(SQLHSTMT) {
  StandIn &s = standIn();
  // Running out of rows is no failure: no diagnostics are stored, and the caller sees only
  // SQL_NO_DATA.
  if (s.rowsLeft <= 0) return SQL_NO_DATA;
  --s.rowsLeft;
  // All rows share the same value, so a new row just means reading it from the start again.
  s.readPosition = 0;
  return SQL_SUCCESS;
}
// Pieces as ODBC gives them: the rest's length in the indicator, 01004
// (with info) while it does not fit, no data once all was read.
SQLRETURN getData(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER target, SQLLEN length, SQLLEN *indicator) {
  StandIn &s = standIn();
  // Counted before the NULL check, so reading a NULL counts as one call.
  ++s.getDataCalls;
  if (s.valueNull) {
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  // The position must be above 0 as well, otherwise an empty value would answer "no data" on its
  // very first read.
  if (s.readPosition > 0 && s.readPosition >= s.value.size()) return SQL_NO_DATA;
  const std::size_t rest = s.value.size() - s.readPosition;
  // One byte of the target goes to the NUL. With a target of 4096 bytes, a value of 10000 is
  // delivered as 4095, 4095 and 1810 bytes, which makes three calls.
  const std::size_t n = std::min(rest, static_cast<std::size_t>(length - 1));
  std::memcpy(target, s.value.data() + s.readPosition, n);
  static_cast<char *>(target)[n] = 0;
  *indicator = static_cast<SQLLEN>(rest);
  s.readPosition += n;
  // Without this step the position of an empty value would stay 0, and every further call would
  // deliver the empty text again.
  if (s.readPosition == 0) s.readPosition = 1;  // an empty value, read once
  // A value that exactly fills the room returns plain success at once, so 4095 bytes take one call
  // and 4096 take two.
  return n < rest ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
SQLRETURN describeCol(SQLHSTMT, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *type, SQLULEN *,
                      SQLSMALLINT *, SQLSMALLINT *) {
  *type = SQL_VARCHAR;
  return SQL_SUCCESS;
}
SQLRETURN bindParameter(SQLHSTMT, SQLUSMALLINT index, SQLSMALLINT direction, SQLSMALLINT, SQLSMALLINT,
                        SQLULEN columnSize, SQLSMALLINT, SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN *indicator) {
  // Binding an index again replaces its entry. The pointers are stored as they come, and the
  // buffer's contents are not copied.
  standIn().parameters[index] = {direction, columnSize, static_cast<char *>(buffer), bufferLength, indicator};
  return SQL_SUCCESS;
}
SQLRETURN endTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) { return SQL_SUCCESS; }
SQLRETURN freeStmt(SQLHSTMT, SQLUSMALLINT) { return SQL_SUCCESS; }
SQLRETURN closeCursor(SQLHSTMT) { return SQL_SUCCESS; }
// Gives the catalog functions an address, so that looking them up succeeds. It does not have their
// signatures, and a call that did arrive would end the test run at once.
void neverCalled() { std::abort(); }

// Answers symbol lookups with the functions above. open returns the loader itself merely as a
// handle that is not null, and symbol ignores the handle it is given.
class StandInLoader final : public platform::SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &) override { return this; }
  void *symbol(void *, const char *name) override {
    static const std::map<std::string, void *> entries = {
        {"SQLAllocHandle", reinterpret_cast<void *>(&allocHandle)},
        {"SQLFreeHandle", reinterpret_cast<void *>(&freeHandle)},
        {"SQLSetEnvAttr", reinterpret_cast<void *>(&setEnvAttr)},
        {"SQLDriverConnect", reinterpret_cast<void *>(&driverConnect)},
        {"SQLDisconnect", reinterpret_cast<void *>(&disconnect)},
        {"SQLGetDiagRec", reinterpret_cast<void *>(&getDiagRec)},
        {"SQLGetInfo", reinterpret_cast<void *>(&getInfo)},
        {"SQLSetConnectAttr", reinterpret_cast<void *>(&setConnectAttr)},
        {"SQLSetStmtAttr", reinterpret_cast<void *>(&setStmtAttr)},
        {"SQLExecDirect", reinterpret_cast<void *>(&execDirect)},
        {"SQLPrepare", reinterpret_cast<void *>(&prepare)},
        {"SQLExecute", reinterpret_cast<void *>(&execute)},
        {"SQLNumResultCols", reinterpret_cast<void *>(&numResultCols)},
        {"SQLNumParams", reinterpret_cast<void *>(&numParams)},
        {"SQLRowCount", reinterpret_cast<void *>(&rowCount)},
        {"SQLFetch", reinterpret_cast<void *>(&fetch)},
        {"SQLGetData", reinterpret_cast<void *>(&getData)},
        {"SQLDescribeCol", reinterpret_cast<void *>(&describeCol)},
        {"SQLBindParameter", reinterpret_cast<void *>(&bindParameter)},
        {"SQLEndTran", reinterpret_cast<void *>(&endTran)},
        {"SQLCloseCursor", reinterpret_cast<void *>(&closeCursor)},
        {"SQLFreeStmt", reinterpret_cast<void *>(&freeStmt)},
        // No SQLFetchScroll: scrolling is not offered.
    };
    if (auto found = entries.find(name); found != entries.end()) return found->second;
    static const char *const catalog[] = {"SQLTables",     "SQLColumns",     "SQLPrimaryKeys", "SQLStatistics",
                                          "SQLForeignKeys", "SQLProcedures", "SQLGetTypeInfo"};
    for (const char *entry : catalog) {
      if (std::strcmp(entry, name) == 0) return reinterpret_cast<void *>(&neverCalled);
    }
    // The answer for SQLFetchScroll and any other unlisted name, which is how an entry point
    // appears to be missing from the library.
    return nullptr;
  }
};

// A plain char pointer: it can be joined to a std::string directly, but has to be wrapped in one
// before a literal can be added.
constexpr const char *kSqlError = "zolv.databases.sql.SQLException: ";

// Gives each test an open connection with one statement. A test must take every error it provokes,
// because TearDown expects none to be pending.
class OdbcStandIn : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Static, so the loader remains alive after this function returns and while the tests look up
    // and call its entries.
    static StandInLoader loader;
    useOdbcLoader(loader);
  }
  void SetUp() override {
    // The string names a driver and no data source, so driverConnect accepts it.
    connection_ = zolv_databases_sql_odbc_OdbcNative__connect(rs("Driver=stand-in"), 0);
    ASSERT_NE(connection_, 0) << takeError();
    statement_ = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection_);
    ASSERT_NE(statement_, 0) << takeError();
  }
  void TearDown() override {
    // The statement is not freed by name, so the handle count below balances only if disconnecting
    // releases the connection's statements as well.
    zolv_databases_sql_odbc_OdbcNative__disconnect(connection_);
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(standIn().allocated, standIn().freed);  // no handle left behind
  }
  // Runs the statement, moves to its first row and reads column 1 as text, with a NULL or refused
  // value shown as "<null>". The caller checks the pending error afterwards.
  std::string readOne(const std::string &sql) {
    zolv_databases_sql_odbc_OdbcNative__execute(statement_, rs(sql));
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(statement_, 1, 0));
    // Reset just before the read, so that the count covers getString alone.
    standIn().getDataCalls = 0;
    return textOf(zolv_databases_sql_odbc_OdbcNative__getString(statement_, 1));
  }

  std::int64_t connection_ = 0;
  std::int64_t statement_ = 0;
};

TEST_F(OdbcStandIn, ValuesAreReadWholeByLengthAndNulBytesAreRefused) {
  struct Case {
    std::string sql;
    std::string expected;
    // The number of getData calls the read should need. The cases of 4095 and 4096 bytes sit on
    // either side of the step from one call to two.
    int pieces;
    std::string error;
  };
  std::string long10000;
  // The same formula as in execDirect, so both sides build identical text without passing 10000
  // letters through the SQL.
  for (int i = 0; i < 10000; ++i) long10000 += static_cast<char>('A' + i % 26);
  for (const Case &c : std::vector<Case>{
           {"ROWS 1 plain", "plain", 1, ""},
           {"ROWS 1 LONG 10000", long10000, 3, ""},
           {"ROWS 1 LONG 4095", long10000.substr(0, 4095), 1, ""},
           {"ROWS 1 LONG 4096", long10000.substr(0, 4096), 2, ""},
           {"ROWS 1 NULL", "<null>", 1, ""},
           {"ROWS 1 ab\\0cd", "<null>", 1, "ODBC column read failed: value contains a NUL byte"},
           {"ROWS 1 \\0", "<null>", 1, "ODBC column read failed: value contains a NUL byte"},
       }) {
    EXPECT_EQ(readOne(c.sql), c.expected) << c.sql;
    EXPECT_EQ(standIn().getDataCalls, c.pieces) << c.sql;
    EXPECT_EQ(takeError(), c.error.empty() ? "" : kSqlError + c.error) << c.sql;
  }
  // A NUL byte in the last piece of a long value.
  std::string tail = long10000.substr(0, 5000) + "\\0x";
  // The value has 5002 bytes. The first piece takes 4095 of them, so the NUL at offset 5000 is
  // byte 905 of the second piece, and a check of the first piece alone would miss it.
  EXPECT_EQ(readOne("ROWS 1 " + tail), "<null>");
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC column read failed: value contains a NUL byte");
  // Read twice: the value, then the empty text with the NULL flag kept.
  EXPECT_EQ(readOne("ROWS 1 NULL"), "<null>");
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__wasNull(statement_));
  EXPECT_EQ(readOne("ROWS 1 once"), "once");
  // No fetch comes in between, so getData answers SQL_NO_DATA. That gives empty text, and the NULL
  // flag stays as the first read left it.
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getString(statement_, 1)), "");
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(statement_));
}

TEST_F(OdbcStandIn, DiagnosticsShowTheFirstEightRecords) {
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__execute(statement_, rs("FAIL 10")));
  EXPECT_EQ(takeError(), std::string(kSqlError) +
                             "ODBC SQL execution failed: 42000 -1 record 1 | 42000 -2 record 2 | 42000 -3 record 3 | "
                             "42000 -4 record 4 | 42000 -5 record 5 | 42000 -6 record 6 | 42000 -7 record 7 | "
                             "42000 -8 record 8");
  // A failure without records yields the bare message, with no colon or trailing separator.
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__execute(statement_, rs("FAIL 0")));
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC SQL execution failed");
}

TEST_F(OdbcStandIn, NumericInformationIsDecimalText) {
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_TXN_CAPABLE)), "2");
  // Proves that all four bytes are read: 65536 + 8 comes back as 65544.
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_DEFAULT_TXN_ISOLATION)), "65544");
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_DBMS_NAME)), "StandIn");
  EXPECT_EQ(takeError(), "");
}

TEST_F(OdbcStandIn, FetchSizeIsAHintAndScrollingNeedsFetchScroll) {
  for (const std::int64_t rows : {50LL, 2LL, 0LL, -3LL}) {
    // Without the clearing, the value from the round before would satisfy the check. After it, an
    // attribute that was not set reads as 0 and fails.
    standIn().statementAttributes.clear();
    zolv_databases_sql_odbc_OdbcNative__setFetchSize(statement_, rows);
    EXPECT_EQ(standIn().statementAttributes[SQL_ATTR_ROW_ARRAY_SIZE], 1) << rows;
  }
  zolv_databases_sql_odbc_OdbcNative__execute(statement_, rs("ROWS 3 r"));
  // The codes 1, 7 and 0 each take just the next of the three rows. The fourth call finds none
  // left and returns false without an error.
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(statement_, 1, 0));
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(statement_, 7, 0));
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(statement_, 0, 0));
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__fetch(statement_, 1, 0));
  EXPECT_EQ(takeError(), "");
  // A real scroll request needs SQLFetchScroll, so unlike the end of the rows it leaves an error
  // behind.
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__fetch(statement_, 5, 3));
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC fetch failed");
}

TEST_F(OdbcStandIn, OutputBuffersHoldTheWholeInputAndOverfilledOnesAreRefused) {
  struct Case {
    std::int64_t typeCode;
    std::size_t textLength;
    // The larger of a minimum for the type code and the text with its NUL. For code 4 the minimum
    // is 128, so 200 characters need 201, while for code 12 a text of 70000 exceeds 65536 and
    // needs 70001.
    SQLLEN bufferLength;
    SQLULEN columnSize;
  };
  for (const Case &c : std::vector<Case>{{4, 0, 128, 11},
                                         {4, 200, 201, 11},
                                         {12, 0, 65536, 65535},
                                         {12, 70000, 70001, 70000},
                                         {93, 10, 128, 127}}) {
    const std::string text(c.textLength, 'q');
    zolv_databases_sql_odbc_OdbcNative__bindInOutString(statement_, 1, c.textLength == 0 ? nullptr : rs(text),
                                                        c.typeCode, 0);
    EXPECT_EQ(takeError(), "");
    const BoundParameter &bound = standIn().parameters[1];
    EXPECT_EQ(bound.direction, SQL_PARAM_INPUT_OUTPUT);
    EXPECT_EQ(bound.bufferLength, c.bufferLength) << c.typeCode << " " << c.textLength;
    EXPECT_EQ(bound.columnSize, c.columnSize) << c.typeCode << " " << c.textLength;
    EXPECT_EQ(std::string(bound.buffer), text);
    // A null input is marked in the indicator and leaves an empty string in the buffer. Other text
    // is marked as NUL-terminated instead of being given a length.
    EXPECT_EQ(*bound.indicator, c.textLength == 0 ? SQL_NULL_DATA : SQL_NTS);
  }
  // Parameter 1 stays bound as input and output, so each execution below writes into its buffer
  // too, though only parameter 2 is read.
  zolv_databases_sql_odbc_OdbcNative__bindOutput(statement_, 2, 4, 0);
  EXPECT_EQ(*standIn().parameters[2].indicator, 0);
  struct Output {
    std::string text;
    SQLLEN indicator;
    std::string expected;
    std::string error;
  };
  for (const Output &o : std::vector<Output>{{"42", 2, "42", ""},
                                             {"42", SQL_NTS, "42", ""},
                                             {"", SQL_NULL_DATA, "<null>", ""},
                                             {std::string(127, '7'), 127, std::string(127, '7'), ""},
                                             {std::string(127, '7'), 128, "<null>", "ODBC output parameter was truncated"},
                                             {std::string(127, '7'), 500, "<null>", "ODBC output parameter was truncated"}}) {
    standIn().outputText = o.text;
    standIn().outputIndicator = o.indicator;
    zolv_databases_sql_odbc_OdbcNative__executePrepared(statement_);
    EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getOutput(statement_, 2)), o.expected) << o.indicator;
    EXPECT_EQ(takeError(), o.error.empty() ? "" : kSqlError + o.error) << o.indicator;
    // A refused value also comes back as "<null>", but only a real SQL NULL sets the flag.
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__wasNull(statement_), o.indicator == SQL_NULL_DATA);
  }
  // Rebinding as input ends the output registration.
  zolv_databases_sql_odbc_OdbcNative__bindLong(statement_, 2, 5, -5);
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(statement_, 2), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC parameter is not registered as output");
}

// What reaches the driver manager when a string names a data source: only a
// string built from a trusted file's section, or the string as given when
// no file the driver manager would read can be written by another user;
// strings that repeat a key or hide one in braces reach it not at all.
TEST_F(OdbcStandIn, DataSourcesResolveFromTrustedFilesBeforeTheDriverManager) {
  odbctest::ScratchFolder folder("zolv-odbc-standin");
  const std::string ini = folder.file("odbc.ini");
  const std::string homeIni = folder.file(".odbc.ini");
  const std::string home = folder.path().string();
  // The expected rewrite: the section's Driver and Database replace the DSN key, the relative
  // database path is resolved against the folder of the ini file, Description is dropped, and the
  // keys of the given string follow.
  const std::string replacement =
      "Driver=stand-in;Database=" + folder.file("data/sales.db") + ";UID=bob;PWD=hunter2x;";
  const std::string homeReplacement = "Driver=home-stand-in;UID=bob;PWD=hunter2x;";
  odbctest::ScopedEnvironment odbcini("ODBCINI", &ini);
  odbctest::ScopedEnvironment homeVariable("HOME", &home);
  odbctest::ScopedEnvironment systemFolder("ODBCSYSINI", &home);  // no system odbc.ini
  const std::string untrusted = std::string(kSqlError) +
                                "ODBC data-source file is owned by another user or writable by group or others: " + ini;
  // Only root can hand a file to another user. Without root that single case is left out and the
  // others still run.
  const bool canChown = ::geteuid() == 0;
  if (!canChown) std::cout << "[ SKIPPED  ] the file owned by another user: the test does not run as root\n";
  struct Case {
    const char *what;
    std::string connect;
    mode_t iniMode;      // 0: no ODBCINI file
    bool iniOtherOwner;  // the ODBCINI file handed to nobody
    bool homeFile;       // ~/.odbc.ini defines Sales too
    // The strings driverConnect should receive, in order. An empty list means the connection was
    // refused before the driver manager was asked.
    std::vector<std::string> reached;
    std::string error;
  };
  for (const Case &c : std::vector<Case>{
           {"a trusted ODBCINI file", "DSN=Sales;UID=bob;PWD=hunter2x", 0600, false, false, {replacement}, ""},
           {"ODBCINI writable by others", "DSN=Sales;UID=bob;PWD=hunter2x", 0666, false, false, {}, untrusted},
           {"ODBCINI writable by its group", "DSN=Sales;UID=bob;PWD=hunter2x", 0620, false, false, {}, untrusted},
           {"ODBCINI owned by another user", "DSN=Sales;UID=bob;PWD=hunter2x", 0644, true, false, {}, untrusted},
           {"an untrusted ODBCINI passed over for ~/.odbc.ini", "DSN=Sales;UID=bob;PWD=hunter2x", 0666, false, true,
            {homeReplacement}, ""},
           {"a name no trusted file defines", "DSN=Other;UID=bob;PWD=hunter2x", 0600, false, false,
            {"DSN=Other;UID=bob;PWD=hunter2x"},
            std::string(kSqlError) + "ODBC connection failed: IM002 0 [stand-in] no data source in DSN=Other;UID=bob;PWD=***"},
           {"a key given twice", "Driver=stand-in;Database=a.db;DRIVER=/tmp/evil.so", 0, false, false, {},
            std::string(kSqlError) + "ODBC connection string names DRIVER more than once"},
           {"a key hidden in braces", "Driver=stand-in;PWD={x;Database=evil.db}", 0, false, false, {},
            std::string(kSqlError) + "ODBC connection string is ambiguous: a value in braces holds Database"},
           {"a braced value with a semicolon", "Driver=stand-in;PWD={a;b}}c}", 0, false, false,
            {"Driver=stand-in;PWD={a;b}}c}"}, ""},
       }) {
    if (c.iniOtherOwner && !canChown) continue;
    // Each case starts without either file. Removing one that does not exist is no error.
    std::filesystem::remove(ini);
    std::filesystem::remove(homeIni);
    if (c.iniMode != 0) {
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // mode changes. The mode is set explicitly because that of a new file depends on the umask.
      std::ofstream(ini) << "[Sales]\nDriver=stand-in\nDatabase=data/sales.db\nDescription=d\n";
      ASSERT_EQ(::chmod(ini.c_str(), c.iniMode), 0);
      if (c.iniOtherOwner) ASSERT_EQ(::chown(ini.c_str(), 65534, 65534), 0);
    }
    if (c.homeFile) {
      // A different driver name from the one in the other file, so the string that arrives shows
      // which file was used.
      std::ofstream(homeIni) << "[Sales]\nDriver=home-stand-in\n";
      ASSERT_EQ(::chmod(homeIni.c_str(), 0600), 0);
    }
    // Drops the string recorded by the connection that SetUp opened.
    standIn().connectStrings.clear();
    const std::int64_t connection = zolv_databases_sql_odbc_OdbcNative__connect(rs(c.connect), 0);
    EXPECT_EQ(standIn().connectStrings, c.reached) << c.what;
    EXPECT_EQ(takeError(), c.error) << c.what;
    EXPECT_EQ(connection != 0, c.error.empty()) << c.what;
    // TearDown closes only the fixture's own connection, so each one opened here must be closed
    // for the handle counts to match. The same check covers the refused attempts, which must free
    // whatever they allocated.
    if (connection != 0) zolv_databases_sql_odbc_OdbcNative__disconnect(connection);
  }
}

} // namespace
} // namespace zolv::runtime::odbc
