// Catalog metadata: each native runs one ODBC catalog function on a new
// statement of the connection and returns that statement's number.
#include "runtime/lib/odbc/OdbcNativeSupport.h"
#include "runtime/lib/odbc/OdbcNatives.h"

#include <memory>

namespace zolv::runtime::odbc {

namespace catalog_detail {

// A name argument as ODBC takes it: null stays absent, the empty text is a
// name of length 0.
struct CatalogName {
  // Keeps only the pointer and copies nothing, so the argument's text must outlive the ODBC call;
  // the natives below build their names as locals and finish the call before returning.
  explicit CatalogName(const void *text) : text_(static_cast<const char *>(text)) {}
  // A null pointer tells ODBC that the argument was not given, which for a search argument means
  // no restriction by that name.
  SQLCHAR *pointer() const { return text_ == nullptr ? nullptr : sqlText(text_); }
  // SQL_NTS makes the driver count up to the terminating zero itself. So null gives (nullptr, 0),
  // "" gives (pointer, 0) and "ORDERS" gives (pointer, SQL_NTS). Length 0 alone therefore does not
  // tell absent from empty; the pointer does.
  SQLSMALLINT length() const { return text_ == nullptr || *text_ == '\0' ? 0 : SQL_NTS; }

private:
  const char *text_;
};

// Allocates the statement, runs call(api, statement) on it under its lock,
// and returns its number; 0 after raising `failure` with its diagnostics.
template <typename Call> std::int64_t catalogStatement(std::int64_t number, const char *failure, Call call) {
  // The guard's last argument, 0, is the fallback result and equals the failure value of the body,
  // so a caller has one value to test for. The template's call argument runs at most once, and
  // while both locks are held.
  return runGuardedNative(
      [&]() -> std::int64_t {
        const OdbcApi *api = loadOdbcApi();
        if (api == nullptr) return 0;
        // Holding the shared pointer keeps the connection record alive for the whole call, even if
        // another thread disconnects this number meanwhile.
        const auto connection = findOdbcConnection(number);
        if (!connection) return 0;
        std::shared_ptr<OdbcStatementData> record;
        // Yields two things: the number handed to the caller and, through the last argument, the
        // record whose lock and handle are used below.
        const std::int64_t statement = allocateOdbcStatement(*api, number, connection, &record);
        if (statement == 0) return 0;
        // The statement lock comes before the connection lock, the same order as in the disconnect
        // native. Reversing it here could leave the two waiting for each other.
        std::lock_guard<std::mutex> lock(record->lock);
        // Between the allocation and this lock a disconnect on another thread may have freed the
        // handle and set it to null. The call then ends with 0 and must not pass the handle to the
        // driver.
        if (record->statement == nullptr) return 0;
        const std::unique_lock<std::mutex> connectionLock = lockStatementConnection(*record);
        // On success the result set stays open on the statement, and the returned number is the
        // caller's way to its rows. On failure the diagnostics are read while the locks are still
        // held, since a further ODBC call on the handle would discard them.
        if (odbcSucceeded(call(*api, record->statement))) return statement;
        // The statement stays registered; the connection's disconnect frees it.
        raiseOdbcError(*api, SQL_HANDLE_STMT, record->statement, failure);
        return 0;
      },
      std::int64_t{0});
}

// Used by the tables native, and so also raised for the catalogs, schemas and tableTypes natives,
// which go through it.
constexpr const char *kTableFailure = "ODBC table metadata read failed";

} // namespace catalog_detail

} // namespace zolv::runtime::odbc

using namespace zolv::runtime::odbc;
namespace kd = zolv::runtime::odbc::catalog_detail;
using kd::CatalogName;

std::int64_t zolv_databases_sql_odbc_OdbcNative__tables(std::int64_t number, void *catalog, void *schema, void *table,
                                                        void *tableTypes) {
  // The wrappers live in this frame and the lambda captures them by reference, which holds because
  // catalogStatement runs it before returning.
  const CatalogName c(catalog), s(schema), t(table), types(tableTypes);
  return kd::catalogStatement(number, kd::kTableFailure, [&](const OdbcApi &api, SQLHSTMT statement) {
    return api.SQLTables(statement, c.pointer(), c.length(), s.pointer(), s.length(), t.pointer(), t.length(),
                         types.pointer(), types.length());
  });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__catalogs(std::int64_t number) {
  // The cast only fits the literal to the void * parameter; CatalogName turns it back into a
  // pointer to const.
  return zolv_databases_sql_odbc_OdbcNative__tables(number, const_cast<char *>("%"), nullptr, nullptr, nullptr);
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__schemas(std::int64_t number) {
  return zolv_databases_sql_odbc_OdbcNative__tables(number, nullptr, const_cast<char *>("%"), nullptr, nullptr);
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__tableTypes(std::int64_t number) {
  return zolv_databases_sql_odbc_OdbcNative__tables(number, nullptr, nullptr, nullptr, const_cast<char *>("%"));
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__columns(std::int64_t number, void *catalog, void *schema,
                                                         void *table, void *column) {
  const CatalogName c(catalog), s(schema), t(table), name(column);
  return kd::catalogStatement(number, "ODBC column metadata read failed", [&](const OdbcApi &api, SQLHSTMT statement) {
    // Takes the same three table names as SQLTables, with the column name as a fourth filter; a
    // null column leaves the columns of the matching tables unrestricted.
    return api.SQLColumns(statement, c.pointer(), c.length(), s.pointer(), s.length(), t.pointer(), t.length(),
                          name.pointer(), name.length());
  });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__primaryKeys(std::int64_t number, void *catalog, void *schema,
                                                             void *table) {
  const CatalogName c(catalog), s(schema), t(table);
  return kd::catalogStatement(number, "ODBC primary-key metadata read failed",
                              [&](const OdbcApi &api, SQLHSTMT statement) {
                                // Unlike SQLTables, this function reads its names as plain
                                // arguments rather than search patterns, so a "%" in the table
                                // name is no wildcard.
                                return api.SQLPrimaryKeys(statement, c.pointer(), c.length(), s.pointer(), s.length(),
                                                          t.pointer(), t.length());
                              });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__indexes(std::int64_t number, void *catalog, void *schema,
                                                         void *table, bool uniqueOnly) {
  const CatalogName c(catalog), s(schema), t(table);
  return kd::catalogStatement(number, "ODBC index metadata read failed", [&](const OdbcApi &api, SQLHSTMT statement) {
    // SQL_ENSURE asks the driver to fetch the statistics even if that is costly, instead of
    // returning only what is at hand. The result set can also hold a row about the table itself
    // beside the index rows, so readers must check the row's type.
    return api.SQLStatistics(statement, c.pointer(), c.length(), s.pointer(), s.length(), t.pointer(), t.length(),
                             uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_ENSURE);
  });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__importedKeys(std::int64_t number, void *catalog, void *schema,
                                                              void *table) {
  const CatalogName c(catalog), s(schema), t(table);
  return kd::catalogStatement(number, "ODBC imported-key metadata read failed",
                              [&](const OdbcApi &api, SQLHSTMT statement) {
                                // ODBC takes the primary-key table first and the foreign-key table
                                // second. With the given table in second place, the rows are the
                                // foreign keys inside it and the primary keys they refer to.
                                return api.SQLForeignKeys(statement, nullptr, 0, nullptr, 0, nullptr, 0, c.pointer(),
                                                          c.length(), s.pointer(), s.length(), t.pointer(),
                                                          t.length());
                              });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__exportedKeys(std::int64_t number, void *catalog, void *schema,
                                                              void *table) {
  const CatalogName c(catalog), s(schema), t(table);
  return kd::catalogStatement(number, "ODBC exported-key metadata read failed",
                              [&](const OdbcApi &api, SQLHSTMT statement) {
                                // The mirror of importedKeys: the given table stands in the
                                // primary-key place, so the rows are the foreign keys of other
                                // tables that refer to it. Swapping the two groups would silently
                                // exchange the meaning of both natives.
                                return api.SQLForeignKeys(statement, c.pointer(), c.length(), s.pointer(), s.length(),
                                                          t.pointer(), t.length(), nullptr, 0, nullptr, 0, nullptr,
                                                          0);
                              });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__procedures(std::int64_t number, void *catalog, void *schema,
                                                            void *procedure) {
  const CatalogName c(catalog), s(schema), p(procedure);
  return kd::catalogStatement(number, "ODBC procedure metadata read failed",
                              [&](const OdbcApi &api, SQLHSTMT statement) {
                                // The third name filters procedures instead of tables; null and
                                // empty names are treated as in the other natives.
                                return api.SQLProcedures(statement, c.pointer(), c.length(), s.pointer(), s.length(),
                                                         p.pointer(), p.length());
                              });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__typeInfo(std::int64_t number) {
  // The result describes the data types of the source rather than of one table, so the connection
  // number is the only input.
  return kd::catalogStatement(number, "ODBC type metadata read failed",
                              [&](const OdbcApi &api, SQLHSTMT statement) { return api.SQLGetTypeInfo(statement, 0); });
}
