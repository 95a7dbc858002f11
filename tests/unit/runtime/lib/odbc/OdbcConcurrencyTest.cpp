// Statements of one connection used by eight threads at once, and a
// connection closed by one thread while another fetches from it: every call
// answers a value or a failure value, nothing crashes, nothing is left
// registered.
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/odbc/OdbcHandleRegistry.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "tests/unit/runtime/lib/odbc/OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zolv::runtime::odbc {
namespace {

using odbctest::rs;
using odbctest::takeError;

// Runs the body on a thread the collector knows.
template <typename Body> std::thread languageThread(Body body) {
  return std::thread([body] {
    const bool registered = Zolv_gcRegisterCurrentThread() != 0;
    body();
    if (registered) Zolv_gcUnregisterCurrentThread();
  });
}

TEST(OdbcConcurrency, EightThreadsOnStatementsOfOneConnection) {
  const std::string driver = odbctest::driverOrSkip(ZOLV_TEST_SQLITE_ODBC);
  if (driver.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  odbctest::ScratchFolder folder("zolv-odbc-threads");
  const std::string connectionString = "Driver=" + driver + ";Database=" + folder.file("shared.db");
  const std::int64_t connection = zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString), 0);
  ASSERT_NE(connection, 0) << takeError();
  const std::int64_t setup = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection);
  zolv_databases_sql_odbc_OdbcNative__execute(setup, rs("CREATE TABLE t (k INTEGER, v TEXT)"));
  zolv_databases_sql_odbc_OdbcNative__execute(setup, rs("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
  ASSERT_EQ(takeError(), "");

  std::atomic<int> rowsRead{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.push_back(languageThread([&, i] {
      for (int round = 0; round < 20; ++round) {
        const std::int64_t stmt = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection);
        zolv_databases_sql_odbc_OdbcNative__prepare(stmt, rs("SELECT v FROM t WHERE k >= ?"));
        zolv_databases_sql_odbc_OdbcNative__bindLong(stmt, 1, 1 + (i + round) % 3, -5);
        zolv_databases_sql_odbc_OdbcNative__executePrepared(stmt);
        while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0)) {
          if (zolv_databases_sql_odbc_OdbcNative__getString(stmt, 1) != nullptr) ++rowsRead;
        }
        if (!takeError().empty()) ++failures;
        zolv_databases_sql_odbc_OdbcNative__freeStatement(stmt);
      }
    }));
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Each thread reads 3, 2 or 1 rows per round, by turns.
  EXPECT_EQ(rowsRead.load(), 8 * 40);
  zolv_databases_sql_odbc_OdbcNative__disconnect(connection);
  EXPECT_EQ(takeError(), "");
}

TEST(OdbcConcurrency, DisconnectWhileAnotherThreadFetches) {
  const std::string driver = odbctest::driverOrSkip(ZOLV_TEST_SQLITE_ODBC);
  if (driver.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  odbctest::ScratchFolder folder("zolv-odbc-close");
  const std::string connectionString = "Driver=" + driver + ";Database=" + folder.file("close.db");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::int64_t connection = zolv_databases_sql_odbc_OdbcNative__connect(rs(connectionString), 0);
    ASSERT_NE(connection, 0) << takeError();
    const std::int64_t stmt = zolv_databases_sql_odbc_OdbcNative__allocStatement(connection);
    // A long result: a recursive count to 100,000.
    zolv_databases_sql_odbc_OdbcNative__execute(
        stmt, rs("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) SELECT x FROM n"));
    ASSERT_EQ(takeError(), "");
    std::atomic<bool> fetching{false};
    std::atomic<int> fetched{0};
    std::string fetchError;
    std::thread reader = languageThread([&] {
      fetching = true;
      while (zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0)) {
        zolv_databases_sql_odbc_OdbcNative__getString(stmt, 1);
        ++fetched;
      }
      fetchError = takeError();
    });
    while (!fetching.load()) std::this_thread::yield();
    zolv_databases_sql_odbc_OdbcNative__disconnect(connection);
    reader.join();
    EXPECT_EQ(takeError(), "");
    // The reader either finished or met the closed statement: then its next
    // call answered false, without a crash, possibly with "Unknown ODBC
    // statement handle".
    EXPECT_TRUE(fetchError.empty() || fetchError == "zolv.databases.sql.SQLException: Unknown ODBC statement handle")
        << fetchError;
    EXPECT_FALSE(zolv_databases_sql_odbc_OdbcNative__fetch(stmt, 1, 0));
    EXPECT_EQ(takeError(), "zolv.databases.sql.SQLException: Unknown ODBC statement handle");
  }
  EXPECT_EQ(registeredOdbcStatementCount(), 0u);
  EXPECT_EQ(registeredOdbcConnectionCount(), 0u);
}

} // namespace
} // namespace zolv::runtime::odbc
