// The natives on PostgreSQL 15 through the psqlODBC driver, on a server the
// test fixture starts on a Unix socket of its own: bind kinds, long values,
// transactions, procedure calls with output parameters, catalog metadata in
// both directions and the driver's SQLSTATEs. What was written is read back
// with psql and with pyodbc through the same driver.
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "tests/unit/runtime/lib/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace zolv::runtime::odbc {
namespace {

using odbctest::rs;
using odbctest::takeError;
using odbctest::textOf;

// Runs the ODBC natives against a live server, with one connection and one statement opened by the
// fixture before a test body starts. A test sends SQL directly through run, or prepares it once,
// binds values by position and executes it repeatedly, and then walks the result with fetch and
// getString. Failures are not in the return values alone: their text is collected with takeError,
// so the order is call, then takeError, then the next call. Results are turned into plain text and
// compared with fixed strings or with what separate psql and Python processes print, which see
// only committed data.
constexpr const char *kSqlError = "zolv.databases.sql.SQLException: ";
// The folder is used twice: it holds the odbcsys directory with the driver manager's settings, and
// it is the host given to the driver and to psql, which take a host beginning with a slash as the
// directory of a Unix socket.
const std::string kServer = ZOLV_TEST_POSTGRES_FOLDER;

// GoogleTest builds a new object for each test, so the handles and the schema name are never
// shared between tests. connection_ stays 0 until a connect succeeds, and TearDown relies on that.
class OdbcPostgres : public ::testing::Test {
protected:
  // unixODBC looks for its system configuration in the directory ODBCSYSINI names. It is set once
  // for the suite, before the first connect, and replaces a value already in the environment.
  static void SetUpTestSuite() { ::setenv("ODBCSYSINI", (kServer + "/odbcsys").c_str(), 1); }
  // Skipping or a failed ASSERT leaves this method at once and the test body does not run, but
  // TearDown still does. The order matters: the schema can only be made once a statement exists,
  // and search_path can only name it usefully once it is created.
  void SetUp() override {
    driver_ = odbctest::driverOrSkip(ZOLV_TEST_POSTGRESQL_ODBC);
    if (driver_.empty()) GTEST_SKIP() << "the PostgreSQL ODBC driver is not installed";
    connection_ = zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString("zolv-secret")), 10);
    // The message after << is evaluated only when the assertion fails, so takeError is not called
    // here on success.
    ASSERT_NE(connection_, 0) << takeError();
    // This one statement serves run and the prepared inserts alike, so a new execute or prepare
    // replaces what it held before.
    stmt_ = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection_);
    // Each test in a schema of its own, dropped with its tables.
    schema_ = "t_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // PostgreSQL folds unquoted names to lower case, while the catalog calls get schema_ as a
    // value and must match the stored spelling: CatalogMetadataInBothDirections becomes
    // t_catalogmetadatainbothdirections. The cast is needed because tolower is undefined for
    // negative char values. Names are cut at 63 bytes by the server, which leaves 61 for the
    // test's own name.
    for (char &c : schema_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // TearDown leaves the schema in place, so the drop happens here, at the start of the next run.
    // IF EXISTS lets the first run on a new server pass.
    run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    run("CREATE SCHEMA " + schema_);
    // search_path belongs to the session. The psql and python helpers open sessions of their own
    // and must set it again.
    run("SET search_path TO " + schema_);
  }
  // A connection_ of 0 means SetUp skipped or failed, and there is nothing to close. Otherwise the
  // error check comes after the disconnect, so that a failure while closing is reported too.
  void TearDown() override {
    if (connection_ == 0) return;
    zolv_databases_sql_odbc_OdbcNative__disconnect(connection_);
    EXPECT_EQ(takeError(), "");
  }

  // The password is a parameter so that the failure test can build the same string with a wrong
  // one. Values go in unquoted, so none may contain a semicolon.
  std::string connectionString(const std::string &password) const {
    return "Driver=" + driver_ + ";Servername=" + kServer + ";Port=5432;Database=zolvdb;UID=zolv;PWD=" + password;
  }
  // Returns whether the statement produced a result set: true for a SELECT, false for DDL or an
  // UPDATE. An error is recorded against the SQL text but does not stop the test.
  bool run(const std::string &sql) {
    const bool rows = zolv_databases_sql_odbc_OdbcNative__execute(stmt_, rs(sql));
    EXPECT_EQ(takeError(), "") << sql;
    return rows;
  }
  // Formats the remaining rows as lines such as 42|0|-0.125, with a NULL shown as <null> and an
  // empty string as nothing. fetch returns false at the end and also on failure, so the takeError
  // check after the loop is what tells the two apart.
  std::string rows(std::int64_t stmt) {
    std::string text;
    const std::int64_t columns = zolv_databases_sql_odbc_OdbcNative__numColumns(stmt);
    while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0)) {
      for (std::int64_t c = 1; c <= columns; ++c) {
        text += (c > 1 ? "|" : "") + textOf(zolv_databases_sql_odbc_OdbcNative__getString(stmt, c));
      }
      text += "\n";
    }
    EXPECT_EQ(takeError(), "");
    return text;
  }
  // -X ignores a user's psqlrc, and -A -t print bare values separated by bars. Both -c commands
  // run in one session, so the SET applies to the query; sed removes the line SET that the first
  // command prints. The SQL sits inside shell double quotes and may therefore hold single quotes,
  // but no double quotes, dollar signs or backquotes.
  std::string psql(const std::string &sql) {
    return odbctest::commandOutput("PGPASSWORD=zolv-secret /usr/bin/psql -X -A -t -h '" + kServer +
                                   "' -U zolv -d zolvdb -c \"SET search_path TO " + schema_ + "\" -c \"" + sql + "\"" +
                                   " | sed 1d");
  }
  // The body starts with c as an open connection and cur as a cursor already in the test's schema.
  // The script gets the connection string as its argument rather than as text in the program,
  // which spares it a round of quoting.
  std::string python(const std::string &body) {
    const std::string program = "import pyodbc,sys\nc=pyodbc.connect(sys.argv[1])\ncur=c.cursor()\n"
                                "cur.execute('SET search_path TO " + schema_ + "')\n" + body;
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before Python opens it. A second call in the same test overwrites the file.
    std::ofstream(folder_.file("check.py")) << program;
    return odbctest::commandOutput("/usr/bin/python3 '" + folder_.file("check.py") + "' '" +
                                   connectionString("zolv-secret") + "'");
  }

  odbctest::ScratchFolder folder_{"zolv-odbc-pg"};
  std::string driver_;
  std::string schema_;
  std::int64_t connection_ = 0;
  std::int64_t stmt_ = 0;
};

TEST_F(OdbcPostgres, EveryBindKindIsStoredAsGivenAndReadBack) {
  // n records the order of insertion, because the ids are inserted as minimum, 42, 7 and could not
  // be sorted back into that order. It takes its value from the sequence and is left out of the
  // INSERT.
  run("CREATE TABLE t (n SERIAL, id BIGINT, big NUMERIC(20), score DOUBLE PRECISION, name TEXT, note TEXT)");
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt_, rs("INSERT INTO t (id, big, score, name, note) VALUES (?, ?, ?, ?, ?)"));
  struct Row {
    std::int64_t id;
    std::uint64_t big;
    double score;
    std::string name;
  };
  // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 does not
  // fit a long long literal. The names cover quotes, UTF-8 characters of two, three and four
  // bytes, and text that would end the INSERT if it were pasted into the SQL instead of bound.
  for (const Row &row : std::vector<Row>{{-9223372036854775807LL - 1, 18446744073709551615ULL, 2.5, "O'Brien \"q\""},
                                         {42, 0, -0.125, "na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80"},
                                         {7, 1, 1e300, "x'); DROP TABLE t; --"}}) {
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 1, row.id, -5);
    // The native takes a signed parameter, so 18446744073709551615 travels as -1 with the same
    // bits and has to be read as unsigned on the other side. It is stored as NUMERIC(20) because
    // BIGINT ends at 9223372036854775807.
    zolv_databases_sql_odbc_OdbcNative__bindULong(stmt_, 2, static_cast<std::int64_t>(row.big), 2);
    zolv_databases_sql_odbc_OdbcNative__bindDouble(stmt_, 3, row.score, 8);
    zolv_databases_sql_odbc_OdbcNative__bindString(stmt_, 4, rs(row.name), 12);
    if (row.id == 42) {
      // A null string pointer is stored as an empty string, not as NULL: the row with id 42 ends
      // in nothing where the other two end in <null>.
      zolv_databases_sql_odbc_OdbcNative__bindString(stmt_, 5, nullptr, 12);
    } else {
      zolv_databases_sql_odbc_OdbcNative__bindNull(stmt_, 5, 12);
    }
    zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt_);
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__rowCount(stmt_), 1);
  }
  const std::string expected = "-9223372036854775808|18446744073709551615|2.5|O'Brien \"q\"|<null>\n"
                               "42|0|-0.125|na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80|\n"
                               "7|1|1e+300|x'); DROP TABLE t; --|<null>\n";
  run("SELECT id, big, score, name, note FROM t ORDER BY n");
  EXPECT_EQ(rows(stmt_), expected);
  // psql prints NULL and an empty string alike in this mode, so the query asks IS NULL and
  // compares t or f.
  EXPECT_EQ(psql("SELECT id, big, name, note IS NULL FROM t ORDER BY n"),
            "-9223372036854775808|18446744073709551615|O'Brien \"q\"|t\n"
            "42|0|na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80|f\n"
            "7|1|x'); DROP TABLE t; --|t\n");
  EXPECT_EQ(python("for r in cur.execute('SELECT id, big, name FROM t ORDER BY n'): print(r[0], r[1], r[2])\n"),
            "-9223372036854775808 18446744073709551615 O'Brien \"q\"\n"
            "42 0 na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80\n"
            "7 1 x'); DROP TABLE t; --\n");
}

TEST_F(OdbcPostgres, LongValuesNullsUpdatesAndTransactions) {
  run("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)");
  std::string body;
  // The repeating alphabet makes a lost, doubled or swapped piece visible. 10,000 is 384 alphabets
  // (9,984 letters) plus 16 more, so the text ends in p, just as the server-side repeat below
  // builds it.
  for (int i = 0; i < 10000; ++i) body += static_cast<char>('a' + i % 26);
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt_, rs("INSERT INTO t VALUES (?, ?)"));
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 1, 1, 4);
  zolv_databases_sql_odbc_OdbcNative__bindString(stmt_, 2, rs(body), -1);
  zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt_);
  // The same prepared INSERT runs again with both parameters bound anew; the second bind turns the
  // long text into a NULL.
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 1, 2, 4);
  zolv_databases_sql_odbc_OdbcNative__bindNull(stmt_, 2, 12);
  zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt_);
  EXPECT_EQ(takeError(), "");
  run("SELECT body FROM t ORDER BY id");
  ASSERT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt_, 1, 0));
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getString(stmt_, 1)), body);
  // wasNull speaks of the value read last, so it is asked directly after the getString it belongs
  // to.
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt_));
  ASSERT_TRUE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt_, 1, 0));
  // A NULL comes back as a null pointer. Only wasNull and an empty takeError show that the read
  // did not fail.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getString(stmt_, 1), nullptr);
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt_));
  EXPECT_EQ(psql("SELECT length(body), md5(body) = md5(repeat('abcdefghijklmnopqrstuvwxyz', 384) || 'abcdefghijklmnop') FROM t WHERE id = 1"),
            "10000|t\n");

  // Under ODBC 3 an update that matches no row may be answered with SQL_NO_DATA. That must count
  // as an ordinary outcome: no result set, no error and a row count of 0.
  EXPECT_FALSE(run("UPDATE t SET body = 'x' WHERE id = 99"));
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__rowCount(stmt_), 0);

  // With auto-commit off, the first INSERT opens a transaction that the rollback ends, and the
  // second opens another that the commit ends. search_path was set under auto-commit, so the
  // rollback does not undo it and t is still found.
  zolv_databases_sql_odbc_OdbcNative__setAutoCommit(connection_, false);
  run("INSERT INTO t VALUES (3, 'rolled back')");
  zolv_databases_sql_odbc_OdbcNative__rollback(connection_);
  run("INSERT INTO t VALUES (4, 'kept')");
  zolv_databases_sql_odbc_OdbcNative__commit(connection_);
  EXPECT_EQ(takeError(), "");
  // In ODBC, switching back to auto-commit commits a transaction that is still open, so the
  // rollback and the commit both come before it.
  zolv_databases_sql_odbc_OdbcNative__setAutoCommit(connection_, true);
  EXPECT_EQ(psql("SELECT id FROM t ORDER BY id"), "1\n2\n4\n");
}

TEST_F(OdbcPostgres, ProcedureCallsFillOutputParameters) {
  run("CREATE FUNCTION next_of(x INTEGER) RETURNS INTEGER AS 'SELECT x + 1' LANGUAGE SQL");
  // Bound first, then executed: the driver's server-side prepare of a call
  // escape does not see the parameters bound after it.
  zolv_databases_sql_odbc_OdbcNative__bindOutput(stmt_, 1, 4, 0);
  // Markers are counted from the left, result included: in {? = call next_of(?)} the returned
  // value is parameter 1 and the argument 41 is parameter 2.
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 2, 41, 4);
  EXPECT_FALSE(run("{? = call next_of(?)}"));
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt_, 1)), "42");
  EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt_));
  // Parameter 2 exists but was bound as input, while 3 was never bound. The two mistakes give
  // different messages.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt_, 2), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC parameter is not registered as output");
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt_, 3), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC output parameter index");
  // A NULL result.
  zolv_databases_sql_odbc_OdbcNative__bindNull(stmt_, 2, 4);
  // Only the argument is bound again. The output registration of parameter 1 carries over from the
  // first call, and since NULL + 1 is NULL, no value from that call may show through.
  run("{? = call next_of(?)}");
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt_, 1), nullptr);
  EXPECT_TRUE(zolv_databases_sql_odbc_OdbcNative__wasNull(stmt_));
  EXPECT_EQ(takeError(), "");

  // An input-output text longer than the default buffer comes back whole.
  run("CREATE FUNCTION shout(INOUT s TEXT) AS 'SELECT upper(s)' LANGUAGE SQL");
  const std::string text(70000, 'q');
  zolv_databases_sql_odbc_OdbcNative__bindInOutString(stmt_, 1, rs(text), 12, 0);
  run("{call shout(?)}");
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt_, 1)), std::string(70000, 'Q'));
  // An output longer than its buffer is refused, not cut.
  run("CREATE FUNCTION grow(INOUT s TEXT) AS 'SELECT s || repeat(''x'', 70000)' LANGUAGE SQL");
  // Three characters go in and 70,003 come out, so the length of the input gives no room for the
  // answer.
  zolv_databases_sql_odbc_OdbcNative__bindInOutString(stmt_, 1, rs("abc"), 12, 0);
  // Called directly because run would count an error from the driver as a failure, and here one is
  // permitted.
  zolv_databases_sql_odbc_OdbcNative__execute(stmt_, rs("{call grow(?)}"));
  takeError();  // the driver may report the truncation itself (01004)
  // The takeError before this discarded what execute left, so the message checked next is
  // getOutput's own.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__getOutput(stmt_, 1), nullptr);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "ODBC output parameter was truncated");
}

// Floating columns are read as numbers: each value is the very number psql
// shows for the row (their bits compared), a REAL by its own digits; a
// BIGINT beyond a double's 53 bits keeps every digit.
TEST_F(OdbcPostgres, FloatingAndBigIntegerColumnsReadBackAsStored) {
  run("CREATE TABLE t (id INTEGER, d DOUBLE PRECISION, b BIGINT)");
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt_, rs("INSERT INTO t VALUES (?, ?, ?)"));
  // The list holds a negative zero, the smallest normal double, both infinities, and
  // 0.30000000000000004, which needs 17 digits to stay apart from 0.3. Position i is also the
  // row's id and the index into bigs, so both lists must keep the same length, nine.
  const std::vector<double> values = {0.1, 1e-300, 1e308, -0.0, 3.141592653589793, 2.2250738585072014e-308,
                                      HUGE_VAL, -HUGE_VAL, 0.30000000000000004};
  // 2^53 + 1 is 9007199254740993; passed through a double it would become 9007199254740992.
  const std::vector<std::int64_t> bigs = {(1LL << 53) + 1, -((1LL << 53) + 1), (1LL << 62) + 7, 0, 1, 2, 3, 4, 5};
  for (std::size_t i = 0; i < values.size(); ++i) {
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 1, static_cast<std::int64_t>(i), 4);
    zolv_databases_sql_odbc_OdbcNative__bindDouble(stmt_, 2, values[i], 8);
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 3, bigs[i], -5);
    zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt_);
    ASSERT_EQ(takeError(), "") << values[i];
  }
  // psql's texts and ours, each double as the bits of the number it reads as.
  auto bitsOf = [](const std::string &text) {
    // strtod accepts inf as well as infinity in either case, so the spelling of an infinite value
    // does not affect the comparison.
    const double value = std::strtod(text.c_str(), nullptr);
    std::uint64_t bits = 0;
    // Comparing bits keeps -0.0 apart from 0.0, which == would call equal. memcpy is the
    // well-defined way to read a double's bits as an integer.
    std::memcpy(&bits, &value, sizeof bits);
    return std::to_string(bits);
  };
  const std::string shown = psql("SELECT d, b FROM t ORDER BY id");
  std::string expected;
  // Splits psql's lines at the bar. For 0.1|9007199254740993 the bar is at 3 and the newline at
  // 20, so the second field is 16 characters from position 4 and the next line starts at 21. This
  // needs two columns and a closing newline on each line.
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t bar = shown.find('|', at);
    const std::size_t end = shown.find('\n', at);
    // The BIGINT stays text on both sides, since converting it would hide a lost digit.
    expected += bitsOf(shown.substr(at, bar - at)) + "|" + shown.substr(bar + 1, end - bar - 1) + "\n";
    at = end + 1;
  }
  run("SELECT d, b FROM t ORDER BY id");
  std::string ours;
  while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt_, 1, 0)) {
    ours += bitsOf(textOf(zolv_databases_sql_odbc_OdbcNative__getString(stmt_, 1))) + "|" +
            textOf(zolv_databases_sql_odbc_OdbcNative__getString(stmt_, 2)) + "\n";
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(ours, expected);
  // REAL values in the digits of single precision, as psql shows them.
  run("CREATE TABLE singles (id SERIAL, r REAL)");
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt_, rs("INSERT INTO singles (r) VALUES (?)"));
  // 16777217 is 2^24 + 1 and has no exact single-precision form, so the column stores 16777216.
  // 3.4e38 lies just under the largest REAL.
  for (const double single : {0.1, 3.1415927, 1e-30, -0.0, 16777217.0, 3.4e38}) {
    zolv_databases_sql_odbc_OdbcNative__bindDouble(stmt_, 1, single, 7);
    zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt_);
    ASSERT_EQ(takeError(), "") << single;
  }
  // (Read as doubles, so that the digits of a double's reading would differ.)
  auto doubleBits = [&](const std::string &lines) {
    std::string bits;
    for (std::size_t at = 0; at < lines.size();) {
      const std::size_t end = lines.find('\n', at);
      bits += bitsOf(lines.substr(at, end - at)) + "\n";
      at = end + 1;
    }
    return bits;
  };
  run("SELECT r FROM singles ORDER BY id");
  // A REAL 0.1 must come back as 0.1. Widened to a double first, it would read
  // 0.10000000149011612, whose bits differ from those of 0.1.
  EXPECT_EQ(doubleBits(rows(stmt_)), doubleBits(psql("SELECT r FROM singles ORDER BY id")));
  // The text is the shortest that reads back: pi with all its digits.
  run("SELECT d FROM t WHERE id = 4");
  // Ids count from zero, so id 4 is the fifth value in the list.
  EXPECT_EQ(rows(stmt_), "3.141592653589793\n");
}

// Byte[] values go in as binary and come back byte for byte, as psql shows
// the bytea it stored; a parameter past the prepared statement's markers is
// refused when bound, and nothing is inserted with it.
TEST_F(OdbcPostgres, BytesAndParametersPastTheMarkers) {
  run("CREATE TABLE t (id INTEGER, data BYTEA)");
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt_, rs("INSERT INTO t VALUES (?, ?)"));
  std::vector<std::vector<unsigned char>> values = {{}, {0x00, 0xff, 0x10, 0x00}, {}};
  // The step of 7 repeats every 256 bytes, and i / 256 shifts each further block by one: byte 0 is
  // 0 and byte 256 is 1. A block that is repeated or left out therefore changes the result.
  for (int i = 0; i < 9000; ++i) values[2].push_back(static_cast<unsigned char>((i * 7 + i / 256) & 0xff));
  auto hexOf = [](const std::vector<unsigned char> &bytes) {
    std::string hex;
    char pair[3];
    for (const unsigned char b : bytes) {
      // Two lower-case digits a byte, the form that encode(data, 'hex') prints on the server. The
      // buffer's third char is for the terminator.
      std::snprintf(pair, sizeof pair, "%02x", b);
      hex += pair;
    }
    return hex;
  };
  std::string expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 1, static_cast<std::int64_t>(i), 4);
    zolv_databases_sql_odbc_OdbcNative__bindBytes(stmt_, 2, newByteArray(values[i].data(), values[i].size()), -3);
    zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt_);
    ASSERT_EQ(takeError(), "");
    expected += hexOf(values[i]) + "\n";
  }
  EXPECT_EQ(psql("SELECT encode(data, 'hex') FROM t ORDER BY id"), expected);
  run("SELECT data FROM t ORDER BY id");
  std::string ours;
  while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt_, 1, 0)) {
    std::vector<unsigned char> bytes;
    std::string error;
    // The values include zero bytes, so the length has to come from the array and not from a
    // terminator.
    EXPECT_TRUE(copyByteArrayToVector(zolv_databases_sql_odbc_OdbcNative__getBytes(stmt_, 1), bytes, error)) << error;
    ours += hexOf(bytes) + "\n";
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(ours, expected);

  run("CREATE TABLE one (id INTEGER, name TEXT)");
  // Preparing again replaces the two-marker INSERT, and the limit for binding falls to one.
  zolv_databases_sql_odbc_OdbcNative__prepare(stmt_, rs("INSERT INTO one (id) VALUES (?)"));
  zolv_databases_sql_odbc_OdbcNative__bindLong(stmt_, 1, 1, 4);
  zolv_databases_sql_odbc_OdbcNative__bindString(stmt_, 2, rs("extra"), 12);
  EXPECT_EQ(takeError(), std::string(kSqlError) + "Invalid ODBC parameter index: parameter 2 of 1");
  // executePrepared is not called after the refused bind, so the table has to be empty.
  EXPECT_EQ(psql("SELECT count(*) FROM one"), "0\n");
}

TEST_F(OdbcPostgres, CatalogMetadataInBothDirections) {
  run("CREATE TABLE customers (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE)");
  run("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers (id), total DOUBLE PRECISION)");
  run("CREATE INDEX orders_customer ON orders (customer_id)");
  // Takes over a catalog result: reads one column of its rows, joins them as a;b; and frees the
  // statement handle, so a result can be passed in only once. A handle of 0 means that the catalog
  // call itself failed.
  auto column = [&](std::int64_t result, std::int64_t at) {
    EXPECT_NE(result, 0) << takeError();
    std::string text;
    while (zolv_databases_sql_odbc_OdbcNative__fetch(result, 1, 0)) {
      text += textOf(zolv_databases_sql_odbc_OdbcNative__getString(result, at)) + ";";
    }
    zolv_databases_sql_odbc_OdbcNative__freeStatement(result);
    EXPECT_EQ(takeError(), "");
    return text;
  };
  void *schema = rs(schema_);
  // A null argument leaves that part of the search open. The schema is given so that tables left
  // by other tests do not appear.
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__tables(connection_, nullptr, schema, nullptr, nullptr), 3),
            "customers;orders;");
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__columns(connection_, nullptr, schema, rs("orders"), nullptr), 4),
            "id;customer_id;total;");
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__primaryKeys(connection_, nullptr, schema, rs("customers")), 4),
            "id;");
  // Both calls find the same foreign key from opposite ends. From orders, column 3 names the table
  // referred to; from customers, column 7 names the table that refers to it.
  const std::string imported =
      column(zolv_databases_sql_odbc_OdbcNative__importedKeys(connection_, nullptr, schema, rs("orders")), 3);
  const std::string exported =
      column(zolv_databases_sql_odbc_OdbcNative__exportedKeys(connection_, nullptr, schema, rs("customers")), 7);
  EXPECT_EQ(imported, "customers;");
  EXPECT_EQ(exported, "orders;");
  const std::string all =
      column(zolv_databases_sql_odbc_OdbcNative__indexes(connection_, nullptr, schema, rs("orders"), false), 6);
  const std::string unique =
      column(zolv_databases_sql_odbc_OdbcNative__indexes(connection_, nullptr, schema, rs("customers"), true), 6);
  // pyodbc through the same driver sees the same keys and indexes.
  EXPECT_EQ(imported + "\n" + exported + "\n" + all + "\n" + unique + "\n",
            python("s='" + schema_ + "'\n"
                   "print(''.join(r.pktable_name + ';' for r in cur.foreignKeys(foreignTable='orders', foreignSchema=s)))\n"
                   "print(''.join(r.fktable_name + ';' for r in cur.foreignKeys(table='customers', schema=s)))\n"
                   "print(''.join(r.index_name + ';' for r in cur.statistics('orders', schema=s) if r.index_name))\n"
                   "print(''.join(r.index_name + ';' for r in cur.statistics('customers', schema=s, unique=True) if r.index_name))\n"));
  // The comparison with pyodbc would also hold if both lists were empty, so one known name is
  // required in each. customers_email_key is the name PostgreSQL gives to the index behind the
  // UNIQUE constraint.
  EXPECT_NE(all.find("orders_customer;"), std::string::npos);
  EXPECT_NE(unique.find("customers_email_key;"), std::string::npos);
  run("CREATE FUNCTION zolv_probe() RETURNS INTEGER AS 'SELECT 1' LANGUAGE SQL");
  EXPECT_EQ(column(zolv_databases_sql_odbc_OdbcNative__procedures(connection_, nullptr, schema, rs("zolv_probe")), 3),
            "zolv_probe;");
  EXPECT_NE(column(zolv_databases_sql_odbc_OdbcNative__typeInfo(connection_), 1), "");

  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_DBMS_NAME)), "PostgreSQL");
  // This information value is a number, which the native returns as decimal text. print ends its
  // output with a newline, hence the one added here.
  EXPECT_EQ(textOf(zolv_databases_sql_odbc_OdbcNative__getInfo(connection_, SQL_TXN_CAPABLE)) + "\n",
            python("print(c.getinfo(pyodbc.SQL_TXN_CAPABLE))\n"));
}

TEST_F(OdbcPostgres, FailuresCarrySqlstateAndNativeCode) {
  run("CREATE TABLE t (id INTEGER PRIMARY KEY)");
  run("INSERT INTO t VALUES (1)");
  struct Case {
    std::string sql;
    std::string prefix;
  };
  // The SQLSTATEs are the server's own: 42601 for a syntax error, 23505 for a duplicate key, 42P01
  // for an unknown table. Each prefix stops after the state and a space, which leaves the wording
  // of the message open.
  for (const Case &c : std::vector<Case>{{"SELEC 1", "ODBC SQL execution failed: 42601 "},
                                         {"INSERT INTO t VALUES (1)", "ODBC SQL execution failed: 23505 "},
                                         {"SELECT * FROM missing_table", "ODBC SQL execution failed: 42P01 "}}) {
    EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__execute(stmt_, rs(c.sql)));
    const std::string error = takeError();
    // rfind with position 0 can match only at the very start, so this asks whether the error
    // begins with the prefix.
    EXPECT_EQ(error.rfind(kSqlError + c.prefix, 0), 0u) << error;
  }
  const std::string wrong = "not-the-zolv-secret";
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString(wrong)), 5), 0);
  const std::string error = takeError();
  EXPECT_EQ(error.rfind(std::string(kSqlError) + "ODBC connection failed: 08001 ", 0), 0u) << error;
  // A refused login and an unreachable server share the state 08001, so the server's own words are
  // checked as well.
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  // The password was part of the connection string, and no part of the error may repeat it.
  EXPECT_EQ(error.find(wrong), std::string::npos) << error;
  // An unreachable server: a socket folder with no server in it.
  EXPECT_EQ(zolv_databases_sql_odbc_OdbcNative__connect(
                rs("Driver=" + driver_ + ";Servername=" + folder_.path().string() + ";Database=x;UID=zolv;PWD=" + wrong),
                2),
            0);
  const std::string unreachable = takeError();
  EXPECT_EQ(unreachable.rfind(std::string(kSqlError) + "ODBC connection failed: 08001 ", 0), 0u) << unreachable;
  EXPECT_EQ(unreachable.find(wrong), std::string::npos) << unreachable;
  // The table is still there and the statement usable.
  EXPECT_TRUE(run("SELECT count(*) FROM t"));
}

} // namespace
} // namespace zolv::runtime::odbc
