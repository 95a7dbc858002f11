// The natives on SQLite through the real driver manager and the SQLite ODBC
// driver: every bind kind, rows and metadata, long values in pieces,
// transactions, catalog metadata, failures with their driver records, and
// the handle registry. What was written is read back with sqlite3 and with
// python3's pyodbc through the same driver.
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/odbc/OdbcHandleRegistry.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "tests/unit/runtime/lib/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace zolv::runtime::odbc {
namespace {

using odbctest::rs;
using odbctest::takeError;
using odbctest::textOf;

// Exercises the ODBC natives on a database file that lives in a scratch folder, one file for each
// test. The fixture opens the connection, and tests allocate the statements they need and drive
// them through execute or through prepare, bind and executePrepared. takeError is read after the
// steps under test, because a null, zero or false result does not by itself say why. Stored data
// is checked a second time by other processes that open the same file, so it must be committed
// before they run. Further connections are opened where handle lookup, login failures or
// data-source files are the subject.
constexpr const char *kSqlError = "zolv.databases.sql.SQLException: ";

// A new object, folder and database file for each test mean that table names such as t can be used
// again without any cleaning up.
class OdbcSqlite : public ::testing::Test {
protected:
  // If the driver is missing, the test is skipped with connection_ still 0. The error text is
  // asserted before the handle, so a failed connect shows its reason and not merely a zero.
  void SetUp() override {
    driver_ = odbctest::driverOrSkip(ZOLV_TEST_SQLITE_ODBC);
    if (driver_.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    database_ = folder_.file("my-data.db");
    connection_ = zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString()), 0);
    ASSERT_EQ(takeError(), "");
    ASSERT_NE(connection_, 0);
  }
  // A test that closes the connection itself sets connection_ to 0. The error check runs either
  // way and also catches an error that a test left uncollected.
  void TearDown() override {
    if (connection_ != 0) zolv_databases_sql_odbc_OdbcNative__disconnect(connection_);
    EXPECT_EQ(takeError(), "");
  }

  std::string connectionString() const { return "Driver=" + driver_ + ";Database=" + database_; }

  // Gives a new handle at each call. A test may leave it open, since closing the connection also
  // drops its statements from the registry.
  std::int64_t statement() {
    const std::int64_t number = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection_);
    EXPECT_NE(number, 0) << takeError();
    return number;
  }
  // The result tells whether there are rows to fetch. It is false for DDL and changes, and also
  // for SQL that failed, which is recorded here with its text while the test goes on.
  bool run(std::int64_t stmt, const std::string &sql) {
    const bool rows = zolv_databases_sql_odbc_OdbcNative__execute(stmt, rs(sql));
    EXPECT_EQ(takeError(), "") << sql;
    return rows;
  }
  // A NULL reads as <null>, and so does a column that could not be read. Callers that must tell
  // them apart ask wasNull or takeError next.
  std::string get(std::int64_t stmt, std::int64_t column) {
    return textOf(zolv_databases_sql_odbc_OdbcNative__getString(stmt, column));
  }
  // Every row of a result as "a|b|c" lines.
  std::string rows(std::int64_t stmt) {
    std::string text;
    const std::int64_t columns = zolv_databases_sql_odbc_OdbcNative__numColumns(stmt);
    while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0)) {
      for (std::int64_t c = 1; c <= columns; ++c) text += (c > 1 ? "|" : "") + get(stmt, c);
      text += "\n";
    }
    // fetch ends the loop with false both after the last row and on an error; only this check
    // separates the two.
    EXPECT_EQ(takeError(), "");
    return text;
  }
  // The SQL is placed inside shell double quotes, so it can contain single quotes but no double
  // quotes, dollar signs or backquotes.
  std::string sqlite3(const std::string &sql) {
    return odbctest::commandOutput("sqlite3 '" + database_ + "' \"" + sql + "\"");
  }
  // What python3's sqlite3 module prints running the body with `db` open on
  // the database file.
  std::string pythonSqlite(const std::string &body) {
    // The temporary stream closes the file at the end of the statement, before the interpreter is
    // started. A later call in the same test replaces the script.
    std::ofstream(folder_.file("oracle.py")) << "import sqlite3,struct,sys\ndb=sqlite3.connect(sys.argv[1])\n" << body;
    return odbctest::commandOutput("/usr/bin/python3 '" + folder_.file("oracle.py") + "' '" + database_ + "'");
  }
  // Prints rows in the same form as rows() does, bars between columns and <null> for None, so that
  // one expected text can serve both.
  std::string pyodbc(const std::string &sql) {
    const std::string program = "import pyodbc,sys\n"
                                "c=pyodbc.connect(sys.argv[1])\n"
                                "for r in c.execute(sys.argv[2]).fetchall():\n"
                                "  print('|'.join('<null>' if v is None else str(v) for v in r))\n";
    std::ofstream(folder_.file("read.py")) << program;
    return odbctest::commandOutput("/usr/bin/python3 '" + folder_.file("read.py") + "' '" + connectionString() +
                                   "' \"" + sql + "\"");
  }

  odbctest::ScratchFolder folder_{"zolv-odbc-sqlite"};
  std::string driver_;
  std::string database_;
  // 0 stands for no connection; TearDown closes whatever other number is here.
  std::int64_t connection_ = 0;
};

TEST_F(OdbcSqlite, HandleNumbersComeFromOneSequence) {
  const std::int64_t stmt = statement();
  const std::int64_t second = zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString()), 0);
  // Connections and statements draw on one counter: if the fixture's connection is n, the
  // statement is n + 1 and the next connection n + 2. A number therefore never stands for both
  // kinds at once.
  EXPECT_EQ(stmt, connection_ + 1);
  EXPECT_EQ(second, connection_ + 2);
  // A statement number is no connection and a connection number no statement.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__allocStatement(stmt), 0);
  // The number is in use, but as a statement. The lookup goes by kind, and the message names the
  // kind that was asked for.
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Unknown ODBC connection handle");
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__execute(second, rs("SELECT 1")));
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Unknown ODBC statement handle");
  zolv_databases_sql_odbc_OdbcNative__disconnect(second);
  // Closing a connection twice, or closing and freeing numbers that were never given out, does
  // nothing and leaves no error. Cleanup code can therefore run without knowing what is still
  // open.
  zolv_databases_sql_odbc_OdbcNative__disconnect(second);
  zolv_databases_sql_odbc_OdbcNative__disconnect(987654321);
  zolv_databases_sql_odbc_OdbcNative__freeStatement(987654321);
  EXPECT_EQ(takeError(), "");
  // Using a closed number is different from closing it again: this is an error, and the result is
  // a null pointer.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getInfo(second, SQL_DBMS_NAME), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Unknown ODBC connection handle");
}

TEST_F(OdbcSqlite, EveryBindKindIsStoredAsGivenAndReadBack) {
  const std::int64_t stmt = statement();
  EXPECT_FALSE(run(stmt, "CREATE TABLE t (id INTEGER, big TEXT, score DOUBLE, name VARCHAR(80), note TEXT)"));
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
  // The count comes from the prepared text, which has one marker for each of the table's five
  // columns.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__numParameters(stmt), 5);
  // noteNull chooses between two ways of giving no text: bindNull, which stores NULL, and a null
  // string pointer, which stores an empty string.
  struct Row {
    std::int64_t id;
    std::uint64_t big;
    double score;
    std::string name;
    bool noteNull;
  };
  // SQLite keeps signed 64-bit integers, and its driver binds an unsigned
  // value as one: the largest unsigned value is checked on PostgreSQL.
  const std::vector<Row> values = {{-9223372036854775807LL - 1, 9223372036854775807ULL, 2.5, "O'Brien \"q\"", true},
                                   {42, 0, -0.125, "na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80", false},
                                   {7, 1, 1e300, "x'); DROP TABLE t; --", false}};
  for (const Row &row : values) {
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, row.id, -5);
    // The column is declared TEXT, so the number is kept as its decimal digits, and
    // 9223372036854775807 must come back with none of its 19 digits changed.
    zolv_databases_sql_odbc_OdbcNative__bindULong(stmt, 2, static_cast<std::int64_t>(row.big), 12);
    zolv_databases_sql_odbc_OdbcNative__bindDouble(stmt, 3, row.score, 8);
    zolv_databases_sql_odbc_OdbcNative__bindString(stmt, 4, rs(row.name), 12);
    if (row.noteNull) {
      zolv_databases_sql_odbc_OdbcNative__bindNull(stmt, 5, 12);
    } else {
      zolv_databases_sql_odbc_OdbcNative__bindString(stmt, 5, nullptr, 12);
    }
    // An INSERT has no result set, so false is the normal answer here. The takeError after it is
    // what shows success.
    EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt));
    EXPECT_EQ(takeError(), "");
    // The count belongs to the latest execution and does not add up over the loop.
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__rowCount(stmt), 1);
  }
  const std::string expected = "-9223372036854775808|9223372036854775807|2.5|O'Brien \"q\"|<null>\n"
                               "42|0|-0.125|na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80|\n"
                               "7|1|1e+300|x'); DROP TABLE t; --|\n";
  // rowid follows the order of insertion here, since the table has no key of its own; the ids
  // themselves are not ascending.
  EXPECT_TRUE(run(stmt, "SELECT id, big, score, name, note FROM t ORDER BY rowid"));
  EXPECT_EQ(rows(stmt), expected);
  // The table is still there, and outside tools read the same rows.
  EXPECT_EQ(sqlite3("SELECT count(*) FROM t"), "3\n");
  // typeof distinguishes a stored NULL from an empty string, which the sqlite3 tool would
  // otherwise print alike.
  EXPECT_EQ(sqlite3("SELECT typeof(note), big FROM t WHERE rowid = 1"), "null|9223372036854775807\n");
  EXPECT_EQ(sqlite3("SELECT name FROM t WHERE id = 7"), "x'); DROP TABLE t; --\n");
  // The bytes are compared in hex, away from any terminal encoding: C3AF, E282AC and F09F9880 are
  // the characters of two, three and four bytes.
  EXPECT_EQ(sqlite3("SELECT hex(name) FROM t WHERE id = 42"),
            "6E61C3AF766520E282AC20F09F9880\n");
  EXPECT_EQ(pyodbc("SELECT name, note FROM t ORDER BY rowid"),
            "O'Brien \"q\"|<null>\nna\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80|\n"
            "x'); DROP TABLE t; --|\n");
}

TEST_F(OdbcSqlite, NullsLongValuesAndColumnMetadata) {
  const std::int64_t stmt = statement();
  // The declared types matter because the metadata checks below read them back: the length of
  // body, the missing NOT NULL, and BIT as a type without a sign.
  run(stmt, "CREATE TABLE t (id INTEGER NOT NULL, body VARCHAR(20000), flag BIT, d DOUBLE)");
  std::string body;
  for (int i = 0; i < 10000; ++i) body += static_cast<char>('a' + i % 26);
  // Only id and body are parameters. flag and d are literals, so the binds stop at index 2.
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("INSERT INTO t VALUES (?, ?, 1, 0.5)"));
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, 1, 4);
  zolv_databases_sql_odbc_OdbcNative__bindString(stmt, 2, rs(body), -1);
  zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, 2, 4);
  zolv_databases_sql_odbc_OdbcNative__bindNull(stmt, 2, 12);
  zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
  EXPECT_EQ(takeError(), "");

  EXPECT_TRUE(run(stmt, "SELECT id, body, flag, d FROM t ORDER BY id"));
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__numColumns(stmt), 4);
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__columnName(stmt, 2)), "body");
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__columnTypeName(stmt, 1)), "INTEGER");
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__columnTypeName(stmt, 4)), "DOUBLE");
  // This is the declared length, not the length of what is stored: no value in the column is
  // longer than 10,000.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__columnDisplaySize(stmt, 2), 20000);
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__columnNullable(stmt, 2), 1);
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__columnSigned(stmt, 4));
  // Column 3 is the BIT column, which has no sign, in contrast to the DOUBLE in column 4.
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__columnSigned(stmt, 3));
  EXPECT_EQ(takeError(), "");
  // The result has four columns. Asking for a fifth gives a null name and an error, and the result
  // itself stays open for the fetches below.
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__columnName(stmt, 5)), "<null>");
  EXPECT_EQ(takeError().rfind(std::string(kSqlError) + "ODBC column metadata read failed: ", 0), 0u);
  // Where the name lookup returns null, the type name falls back to OTHER. The error is still set,
  // so the text alone does not show that the call failed.
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__columnTypeName(stmt, 9)), "OTHER");
  EXPECT_NE(takeError(), "");

  ASSERT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
  // A 4,096-byte character buffer holds 4,095 bytes of text, since ODBC ends each piece with a
  // zero. The pieces must be joined without those zeros and without a gap.
  EXPECT_EQ(get(stmt, 2), body);  // three pieces: 4,095 + 4,095 + 1,810 bytes
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt));
  // A failed read of a column that does not exist must not spoil the cursor: the next fetch still
  // finds the second row.
  EXPECT_EQ(get(stmt, 9), "<null>");
  EXPECT_EQ(takeError().rfind(std::string(kSqlError) + "ODBC column read failed: ", 0), 0u);
  ASSERT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
  EXPECT_EQ(get(stmt, 2), "<null>");
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt));
  // Column 1 is read after column 2, and a value that is present must clear the null flag that the
  // NULL before it had set.
  EXPECT_EQ(get(stmt, 1), "2");
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt));
  // The end of the rows is false without an error.
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
  EXPECT_EQ(takeError(), "");
}

TEST_F(OdbcSqlite, UpdatesTransactionsAndInformation) {
  const std::int64_t stmt = statement();
  run(stmt, "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  run(stmt, "INSERT INTO t VALUES (1, 'one')");
  EXPECT_FALSE(run(stmt, "UPDATE t SET v = 'x' WHERE id = 99"));
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__rowCount(stmt), 0);

  // The INSERT of 2 is undone and the INSERT of 3 is kept. Each ends its own transaction before
  // the next begins, so 1 and 3 remain.
  zolv_databases_sql_odbc_OdbcNative__setAutoCommit(connection_, false);
  run(stmt, "INSERT INTO t VALUES (2, 'two')");
  zolv_databases_sql_odbc_OdbcNative__rollback(connection_);
  run(stmt, "INSERT INTO t VALUES (3, 'three')");
  zolv_databases_sql_odbc_OdbcNative__commit(connection_);
  EXPECT_EQ(takeError(), "");
  // ODBC commits an open transaction when auto-commit is switched on again, so this comes after
  // the commit, when nothing is pending.
  zolv_databases_sql_odbc_OdbcNative__setAutoCommit(connection_, true);
  // The sqlite3 tool is another process and sees only what has reached the file as committed.
  EXPECT_EQ(sqlite3("SELECT id FROM t ORDER BY id"), "1\n3\n");

  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_DBMS_NAME)), "SQLite");
  // A numeric information value as decimal text (the driver's own answer,
  // as pyodbc reads it).
  const std::string capable = textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_TXN_CAPABLE));
  // The expected number is asked of the driver at run time instead of being written here, because
  // it is the driver's answer and may differ between builds.
  const std::string program = "import pyodbc,sys\nprint(pyodbc.connect(sys.argv[1]).getinfo(pyodbc.SQL_TXN_CAPABLE))\n";
  std::ofstream(folder_.file("info.py")) << program;
  EXPECT_EQ(capable + "\n", odbctest::commandOutput("/usr/bin/python3 '" + folder_.file("info.py") + "' '" +
                                                    connectionString() + "'"));
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__isValid(connection_, 0));
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__isValid(connection_, 5));
  // Both a large size and 0 have to be accepted without an error; neither is followed by a query.
  zolv_databases_sql_odbc_OdbcNative__setFetchSize(stmt, 50);
  zolv_databases_sql_odbc_OdbcNative__setFetchSize(stmt, 0);
  EXPECT_EQ(takeError(), "");
  // A fetch size above 1 skips no row.
  zolv_databases_sql_odbc_OdbcNative__setFetchSize(stmt, 2);
  // With a size of 2 both rows could arrive in a single block. If only the first row of a block
  // were delivered, 3 would be missing from the result.
  run(stmt, "SELECT id FROM t ORDER BY id");
  EXPECT_EQ(rows(stmt), "1\n3\n");
}

TEST_F(OdbcSqlite, FailuresCarrySqlstateAndNativeCode) {
  const std::int64_t stmt = statement();
  run(stmt, "CREATE TABLE t (id INTEGER PRIMARY KEY)");
  run(stmt, "INSERT INTO t VALUES (1)");
  struct Case {
    std::string sql;
    std::string prefix;
  };
  // This driver reports the general state HY000 for the three errors, so the native code has to
  // tell them apart: 1 is SQLite's general error and 19 a violated constraint.
  for (const Case &c : std::vector<Case>{{"SELEC 1", "ODBC SQL execution failed: HY000 1 "},
                                         {"INSERT INTO t VALUES (1)", "ODBC SQL execution failed: HY000 19 [SQLite]UNIQUE constraint failed: t.id"},
                                         {"SELECT * FROM missing_table", "ODBC SQL execution failed: HY000 1 "}}) {
    // execute is called directly because run would count the expected error as a failure.
    EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__execute(stmt, rs(c.sql)));
    const std::string error = takeError();
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // error begins and leaves the rest of the text open.
    EXPECT_EQ(error.rfind(kSqlError + c.prefix, 0), 0u) << error;
  }
  // The statement stays usable.
  EXPECT_TRUE(run(stmt, "SELECT id FROM t"));

  // Parameter indexes: 1 to 65,535.
  for (const std::int64_t index : {0LL, -1LL, 65536LL}) {
    // The three values lie just outside the range at its two ends. The SQL before them was
    // executed directly, so there is no marker count and only the general range applies.
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, index, 1, -5);
    EXPECT_EQ(takeError().rfind(std::string(kSqlError) + "Invalid ODBC parameter index", 0), 0u) << index;
  }
  // On a prepared statement, only up to its markers.
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("SELECT ?"));
  // 65535 passes the general range, but the statement has one marker. The message gives both
  // numbers.
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 65535, 1, -5);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC parameter index: parameter 65535 of 1");

  // Output parameter records.
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("SELECT ?, ?, ?"));
  // Registers parameter 3 alone, which leaves 1 and 2 as known positions without an output record.
  zolv_databases_sql_odbc_OdbcNative__bindOutput(stmt, 3, 4, 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt, 2), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC parameter is not registered as output");
  // An index outside 1 to 65,535 is reported as invalid, before the question of registration comes
  // up.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt, 65536), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC output parameter index");
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt, 0), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC output parameter index");

  // A freed statement and the statements of a closed connection are unknown.
  zolv_databases_sql_odbc_OdbcNative__freeStatement(stmt);
  // Freeing a second time is silent, like closing twice, while fetching from the freed number is
  // an error.
  zolv_databases_sql_odbc_OdbcNative__freeStatement(stmt);
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Unknown ODBC statement handle");
  const std::int64_t other = statement();
  // The registry may hold other statements too, so the test compares the count before and after.
  // stmt is already freed, which leaves other as the one statement that goes with this connection.
  const std::size_t before = registeredOdbcStatementCount();
  zolv_databases_sql_odbc_OdbcNative__disconnect(connection_);
  EXPECT_EQ(registeredOdbcStatementCount(), before - 1);
  // Tells TearDown that there is nothing left to close.
  connection_ = 0;
  // The statement was never freed itself; closing its connection was enough to make its number
  // unknown.
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(other));
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Unknown ODBC statement handle");
}

TEST_F(OdbcSqlite, ConnectFailuresNameTheDriverRecordsButNoPassword) {
  // The value is distinctive enough that finding it anywhere in an error can only mean that the
  // connection string leaked into the text.
  const std::string secret = "Pa55-w0rd-zolv";
  // The driver file does not exist, so the failure arises while the driver is being loaded. Its
  // wording is not fixed here, only the prefix and the absence of the password.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__connect(rs("Driver=/nonexistent/driver.so;PWD=" + secret), 0), 0);
  std::string error = takeError();
  EXPECT_EQ(error.rfind(std::string(kSqlError) + "ODBC connection failed: ", 0), 0u) << error;
  EXPECT_EQ(error.find(secret), std::string::npos) << error;
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__connect(rs("DSN=zolv-no-such-source;PWD=" + secret), 3), 0);
  error = takeError();
  // IM002 is the ODBC state for a data source that cannot be found.
  EXPECT_EQ(error.rfind(std::string(kSqlError) + "ODBC connection failed: IM002 ", 0), 0u) << error;
  EXPECT_EQ(error.find(secret), std::string::npos) << error;
}

// Floating columns are read as numbers and come back as the text of the
// very number python's sqlite3 reads from the file (its bits compared); a
// BIGINT beyond a double's 53 bits keeps every digit.
TEST_F(OdbcSqlite, FloatingAndBigIntegerColumnsReadBackAsStored) {
  const std::int64_t stmt = statement();
  // SQLite stores DOUBLE, REAL and FLOAT alike as 8-byte doubles, so the same value goes into the
  // three columns and must come back from each with its full precision, REAL included.
  run(stmt, "CREATE TABLE t (id INTEGER, d DOUBLE, r REAL, f FLOAT, b BIGINT)");
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
  // Includes a negative zero and 5e-324, the smallest double above zero. Both lists have seven
  // entries and are read with the same index, which is also the row's id.
  const std::vector<double> values = {0.1, 1e-300, 1e308, -0.0, 2.5, -123456.789, 5e-324};
  // 2^53 + 1 and its negative are the first whole numbers that a double cannot hold; read as
  // floating values they would lose their last digit.
  const std::vector<std::int64_t> bigs = {(1LL << 53) + 1, -((1LL << 53) + 1), (1LL << 62) + 7, 0, 42, -1, 9};
  for (std::size_t i = 0; i < values.size(); ++i) {
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, static_cast<std::int64_t>(i), 4);
    // Parameters 2 to 4 are the three floating columns. Parameter 1 is the id and 5 the integer.
    for (std::int64_t column = 2; column <= 4; ++column) {
      zolv_databases_sql_odbc_OdbcNative__bindDouble(stmt, column, values[i], 8);
    }
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 5, bigs[i], -5);
    zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
    ASSERT_EQ(takeError(), "");
  }
  // Each double as the hex of its bits, each integer in decimal.
  auto bitsOf = [](const std::string &text) {
    const double value = std::strtod(text.c_str(), nullptr);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char hex[17];
    // Sixteen digits with leading zeros, highest byte first, is the form that struct.pack('>d',
    // v).hex() gives: 0.1 becomes 3fb999999999999a. It also keeps -0.0 apart from 0.0.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(hex);
  };
  run(stmt, "SELECT d, r, f, b FROM t ORDER BY id");
  std::string ours;
  while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0)) {
    for (std::int64_t column = 1; column <= 3; ++column) ours += bitsOf(get(stmt, column)) + " ";
    ours += get(stmt, 4) + "\n";
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(ours, pythonSqlite("for row in db.execute('SELECT d, r, f, b FROM t ORDER BY id'):\n"
                               "  print(' '.join(struct.pack('>d', v).hex() for v in row[:3]), row[3])\n"));
  // The text is the shortest that reads back as the number.
  run(stmt, "SELECT d FROM t WHERE id = 0");
  ASSERT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
  // 0.1 is enough to find the same double again, so no longer form such as 0.10000000000000001 is
  // accepted.
  EXPECT_EQ(get(stmt, 1), "0.1");
  // The first column is an expression with no declared type, and its value is NULL. It must be
  // read as NULL and not as a zero.
  run(stmt, "SELECT NULL + 0.5, 0.25");
  ASSERT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
  EXPECT_EQ(get(stmt, 1), "<null>");
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt));
}

// Byte[] values go in as binary and come back byte for byte, as python's
// sqlite3 reads them: blobs, also longer than one 4,096-byte piece.
TEST_F(OdbcSqlite, BytesAreBoundAndReadAsBinary) {
  const std::int64_t stmt = statement();
  run(stmt, "CREATE TABLE t (id INTEGER, data BLOB, note TEXT)");
  // The note is fixed text with one character outside ASCII, so that a text column can be read as
  // bytes below.
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("INSERT INTO t VALUES (?, ?, 'n\xC3\xA9')"));
  std::vector<std::vector<unsigned char>> values = {{}, {0x00, 0xff, 0x10, 0x00}, {}};
  // At 4,096 bytes a piece this value takes three reads: 4,096 + 4,096 + 808. The i / 256 term
  // shifts the pattern from block to block, so pieces that are swapped or repeated would show.
  for (int i = 0; i < 9000; ++i) values[2].push_back(static_cast<unsigned char>((i * 7 + i / 256) & 0xff));
  for (std::size_t i = 0; i < values.size(); ++i) {
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, static_cast<std::int64_t>(i), 4);
    zolv_databases_sql_odbc_OdbcNative__bindBytes(stmt, 2, newByteArray(values[i].data(), values[i].size()), -3);
    zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
    ASSERT_EQ(takeError(), "");
  }
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, 3, 4);
  // The fourth row holds a real NULL beside the empty array of the first row; the two must stay
  // different when stored and when read.
  zolv_databases_sql_odbc_OdbcNative__bindNull(stmt, 2, -3);
  zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
  auto hexOf = [](const std::vector<unsigned char> &bytes) {
    std::string hex;
    char pair[3];
    for (const unsigned char b : bytes) {
      // Upper case, to match the upper() in the Python script that prints the same bytes.
      std::snprintf(pair, sizeof pair, "%02X", b);
      hex += pair;
    }
    return hex;
  };
  run(stmt, "SELECT data, note FROM t ORDER BY id");
  std::string ours;
  while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0)) {
    void *data = zolv_databases_sql_odbc_OdbcNative__getBytes(stmt, 1);
    // Asked before the note is read, because the flag follows the last value read and the second
    // getBytes would overwrite it.
    const bool null = zolv_databases_sql_odbc_OdbcNative__wasNull(stmt);
    std::vector<unsigned char> bytes;
    std::string error;
    // The copy has to succeed for the NULL row as well. It is the flag, not the copied bytes, that
    // decides between NULL and an empty value.
    EXPECT_TRUE(copyByteArrayToVector(data, bytes, error)) << error;
    ours += (null ? std::string("NULL") : hexOf(bytes)) + " ";
    // Bytes can also be asked of a text column: the note comes back as its UTF-8 form, 6EC3A9.
    ASSERT_TRUE(copyByteArrayToVector(zolv_databases_sql_odbc_OdbcNative__getBytes(stmt, 2), bytes, error));
    ours += hexOf(bytes) + "\n";
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(ours, pythonSqlite("for d, n in db.execute('SELECT data, note FROM t ORDER BY id'):\n"
                               "  print('NULL' if d is None else d.hex().upper(), n.encode().hex().upper())\n"));
  // The empty array is stored as a blob of length zero, not as NULL; only the row bound with
  // bindNull is null.
  EXPECT_EQ(pythonSqlite("print(' '.join(t for (t,) in db.execute('SELECT typeof(data) FROM t ORDER BY id')))\n"),
            "blob blob blob null\n");
  // Not a Byte[]: refused before anything is bound.
  zolv_databases_sql_odbc_OdbcNative__bindBytes(stmt, 2, rs("text"), -3);
  EXPECT_NE(takeError(), "");
}

// A parameter past a prepared statement's markers is refused when it is
// bound; the statement runs with the values it has.
TEST_F(OdbcSqlite, ParametersPastThePreparedMarkersAreRefused) {
  const std::int64_t stmt = statement();
  run(stmt, "CREATE TABLE t (id INTEGER, name TEXT)");
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("INSERT INTO t (id) VALUES (?)"));
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, 7, 4);
  EXPECT_EQ(takeError(), "");
  // The refusal must leave the value already bound to parameter 1 in place, since executePrepared
  // below runs with it.
  zolv_databases_sql_odbc_OdbcNative__bindString(stmt, 2, rs("extra"), 12);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC parameter index: parameter 2 of 1");
  // An output registration is held to the same limit as a value and gives the same message.
  zolv_databases_sql_odbc_OdbcNative__bindOutput(stmt, 2, 12, 0);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC parameter index: parameter 2 of 1");
  zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
  EXPECT_EQ(takeError(), "");
  // name was not part of the INSERT and is None, so the refused text reached no column.
  EXPECT_EQ(pythonSqlite("print(list(db.execute('SELECT id, name FROM t')))\n"), "[(7, None)]\n");
  // Direct execution replaces the prepared statement: any index binds again.
  run(stmt, "SELECT 1");
  // Index 2 was refused a moment ago. Once direct SQL has replaced the prepared statement there is
  // no marker count to compare it with, even though SELECT 1 has no markers at all.
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 2, 7, 4);
  EXPECT_EQ(takeError(), "");
}

// A data source is looked up in the trusted files before the driver manager
// sees its name: a data-source file another user owns, or that others may
// write, chooses no database, though the driver manager itself (as pyodbc
// uses it) would take its section.
TEST_F(OdbcSqlite, DataSourceFilesOthersControlChooseNoDatabase) {
  const std::string intruder = folder_.file("intruder.db");
  const std::string owner = folder_.file("owner.db");
  // Makes two databases that differ only in the word in their single row, so that a query shows
  // which of the two files a connection really opened.
  odbctest::commandOutput("/usr/bin/python3 -c \"import sqlite3\nfor p, w in (('" + intruder + "', 'intruder'), ('" +
                          owner + "', 'owner')):\n  d = sqlite3.connect(p); d.execute('CREATE TABLE who (w TEXT)');"
                          " d.execute('INSERT INTO who VALUES (?)', (w,)); d.commit()\"");
  std::filesystem::create_directories(folder_.path() / "home");
  const std::string home = folder_.file("home");
  const std::string homeIni = folder_.file("home/.odbc.ini");
  const std::string shared = folder_.file("shared.ini");
  // Both variables point into the scratch folder for this test, so data sources set up for the
  // user who runs it can neither help nor disturb.
  odbctest::ScopedEnvironment odbcini("ODBCINI", &shared);
  odbctest::ScopedEnvironment homeVariable("HOME", &home);
  // Connects by name through the natives and returns the word in the row, or the connect error.
  // Errors from the later calls are added after the word, so the comparison with owner fails if
  // one of them went wrong.
  auto whoThroughZolv = [&]() -> std::string {
    const std::int64_t connection = zolv_databases_sql_odbc_OdbcNative__connect(rs("DSN=Shop"), 0);
    if (connection == 0) return takeError();
    const std::int64_t who = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection);
    zolv_databases_sql_odbc_OdbcNative__execute(who, rs("SELECT w FROM who"));
    zolv_databases_sql_odbc_OdbcNative__fetch(who, 1, 0);
    const std::string answer = textOf(zolv_databases_sql_odbc_OdbcNative__getString(who, 1));
    zolv_databases_sql_odbc_OdbcNative__disconnect(connection);
    return answer + takeError();
  };
  std::ofstream(folder_.file("who.py")) << "import pyodbc\nprint(pyodbc.connect('DSN=Shop').execute('SELECT w FROM who')"
                                           ".fetchone()[0])\n";
  const std::string untrusted = std::string(kSqlError) +
                                "ODBC data-source file is owned by another user or writable by group or others: " +
                                shared;
  struct Case {
    const char *what;
    mode_t mode;
    bool otherOwner;
  };
  for (const Case &c : std::vector<Case>{{"writable by others", 0666, false}, {"owned by nobody", 0644, true}}) {
    // Giving a file to another user needs root. Without it the case is left out before anything is
    // written, and the rest still counts.
    if (c.otherOwner && ::geteuid() != 0) {
      std::cout << "[ SKIPPED  ] a file owned by another user: the test does not run as root\n";
      continue;
    }
    // The file is created anew in each round, since the previous one is removed at the end, so its
    // owner is the user running the test until chown changes it.
    std::ofstream(shared) << "[Shop]\nDriver=" << driver_ << "\nDatabase=" << intruder << "\n";
    // The mode is set explicitly because the umask applies when a file is created and would
    // usually take the write permission for others away.
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    if (c.otherOwner) ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    // Confirms first that the section is complete and that the driver manager alone would follow
    // it. Without this, a refusal below could simply come from a broken file.
    EXPECT_EQ(odbctest::commandOutput("/usr/bin/python3 '" + folder_.file("who.py") + "'"), "intruder\n") << c.what;
    // Without a trusted definition: refused, naming the file.
    std::filesystem::remove(homeIni);
    // The copy of .odbc.ini from the previous round has just been removed, so the shared file is
    // the only one that defines Shop, and the error has to give its path.
    EXPECT_EQ(whoThroughZolv(), untrusted) << c.what;
    // With one in ~/.odbc.ini: that one.
    std::ofstream(homeIni) << "[Shop]\nDriver=" << driver_ << "\nDatabase=" << owner << "\n";
    // Readable and writable by its owner alone, which meets both conditions named in the refusal.
    ASSERT_EQ(::chmod(homeIni.c_str(), 0600), 0);
    // ODBCINI still points to the refused file. Its section is passed over and the search goes on
    // to the home directory, so a refused file does not block a good definition elsewhere.
    EXPECT_EQ(whoThroughZolv(), "owner") << c.what;
    std::filesystem::remove(shared);
  }
}

TEST_F(OdbcSqlite, DataSourceFromTheOdbciniFile) {
  const std::string ini = folder_.file("odbc.ini");
  // The section name contains a space, so the DSN value must be taken whole up to the end of the
  // string or the next semicolon.
  std::ofstream(ini) << "[Local Sales]\nDriver=" << driver_ << "\nDatabase=" << folder_.file("sales.db")
                     << "\nDescription=local\n";
  ::chmod(ini.c_str(), 0600);
  ::setenv("ODBCINI", ini.c_str(), 1);
  const std::int64_t sales = zolv_databases_sql_odbc_OdbcNative__connect(rs("DSN=Local Sales"), 0);
  ::unsetenv("ODBCINI");
  // The variable is removed before this assertion, because a failure here returns from the test
  // and would leave it set for the tests that follow.
  ASSERT_NE(sales, 0) << takeError();
  const std::int64_t stmt = zolv_databases_sql_odbc_OdbcNative__allocStatement(sales);
  // SQLite may not write a new database file until something is stored in it, so a table is
  // created before the file is looked for.
  zolv_databases_sql_odbc_OdbcNative__execute(stmt, rs("CREATE TABLE here (x INTEGER)"));
  EXPECT_EQ(takeError(), "");
  zolv_databases_sql_odbc_OdbcNative__disconnect(sales);
  // The path was given only in the section, so the file's existence shows that the Database entry
  // was used.
  EXPECT_TRUE(std::filesystem::exists(folder_.file("sales.db")));
}

TEST_F(OdbcSqlite, CatalogMetadataInBothDirections) {
  const std::int64_t stmt = statement();
  run(stmt, "CREATE TABLE customers (id INTEGER PRIMARY KEY, email TEXT NOT NULL)");
  // Named here so that customers has an index of a known name; the integer primary key is the
  // rowid itself and gets none.
  run(stmt, "CREATE UNIQUE INDEX customers_email ON customers (email)");
  run(stmt, "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers (id), total DOUBLE)");
  run(stmt, "CREATE INDEX orders_customer ON orders (customer_id)");

  // Reads one column of a catalog result as a;b; and then frees the handle. Anything else wanted
  // from the result, such as a column name, must be read before the call.
  auto column = [&](std::int64_t result, std::int64_t at) {
    std::string text;
    while (zolv_databases_sql_odbc_OdbcNative__fetch(result, 1, 0)) text += get(result, at) + ";";
    zolv_databases_sql_odbc_OdbcNative__freeStatement(result);
    EXPECT_EQ(takeError(), "");
    return text;
  };
  const std::int64_t tables = zolv_databases_sql_odbc_OdbcNative__tables(connection_, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tables, 0) << takeError();
  // Ties the position used below to its meaning: column 3 of this result is the table's name.
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__columnName(tables, 3)), "TABLE_NAME");
  EXPECT_EQ(column(tables, 3), "customers;orders;");
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__columns(connection_, nullptr, nullptr, rs("orders"), nullptr), 4),
            "id;customer_id;total;");
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__primaryKeys(connection_, nullptr, nullptr, rs("customers")), 4),
            "id;");
  // Imported keys of orders: what it refers to; exported keys of customers:
  // who refers to it.
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__importedKeys(connection_, nullptr, nullptr, rs("orders")), 3),
            "customers;");
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__exportedKeys(connection_, nullptr, nullptr, rs("customers")), 7),
            "orders;");
  // Indexes as pyodbc reads them through the same driver.
  const std::string program = "import pyodbc,sys\n"
                              "c=pyodbc.connect(sys.argv[1]).cursor()\n"
                              "for u in (False, True):\n"
                              "  print(''.join(r.index_name + ';' for r in c.statistics('orders', unique=u)"
                              " if r.index_name))\n";
  // The script asks twice, first for the whole list of indexes and then for unique ones, and
  // prints a line for each. The two calls below follow the same order.
  std::ofstream(folder_.file("indexes.py")) << program;
  const std::string indexes = odbctest::commandOutput("/usr/bin/python3 '" + folder_.file("indexes.py") + "' '" +
                                                      connectionString() + "'");
  const std::string all =
      column(zolv_databases_sql_odbc_OdbcNative__indexes(connection_, nullptr, nullptr, rs("orders"), false), 6);
  const std::string unique =
      column(zolv_databases_sql_odbc_OdbcNative__indexes(connection_, nullptr, nullptr, rs("orders"), true), 6);
  EXPECT_EQ(all + "\n" + unique + "\n", indexes);
  // orders_customer was created without UNIQUE, so it belongs in the first list and not in the
  // second. These checks also keep two empty lists from passing as agreement.
  EXPECT_NE(all.find("orders_customer;"), std::string::npos);
  EXPECT_EQ(unique.find("orders_customer;"), std::string::npos);
  EXPECT_NE(column(zolv_databases_sql_odbc_OdbcNative__typeInfo(connection_), 1), "");
  const std::int64_t types = zolv_databases_sql_odbc_OdbcNative__tableTypes(connection_);
  EXPECT_NE(types, 0);
  // A catalog result is a statement with a number from the common sequence, so the next statement
  // gets the number after it.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__allocStatement(connection_), types + 1);
  EXPECT_EQ(takeError(), "");

  const std::int64_t gone = zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString()), 0);
  zolv_databases_sql_odbc_OdbcNative__disconnect(gone);
  // A catalog call on a closed connection returns 0 instead of a handle, so there is nothing to
  // free.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__tables(gone, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Unknown ODBC connection handle");
}

} // namespace
} // namespace zolv::runtime::odbc
