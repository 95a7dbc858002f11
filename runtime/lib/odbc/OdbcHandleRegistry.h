// Connections and statements held by handle number: one process-wide
// registry, one record per connection and per statement, each with its own
// lock. Lock order: a record's lock may be held while the registry's mutex is
// taken, never the reverse; the registry's mutex is never held across an
// ODBC call.
#pragma once

#include "runtime/lib/odbc/OdbcApi.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime::odbc {

// One bound parameter. The driver keeps pointers to text, buffer, value and
// indicator from binding until execution, so a record never moves.
struct OdbcParameter {
  std::string text;
  std::string buffer;  // output and input-output parameters: read and written by the driver
  SQLLEN indicator = SQL_NULL_DATA;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  bool output = false;
  union {
    std::int64_t signedValue;
    std::uint64_t unsignedValue;
    double doubleValue;
  } value{0};
};

struct OdbcConnectionData {
  std::mutex lock;
  SQLHENV environment = nullptr;
  SQLHDBC connection = nullptr;
  std::string connectionString;
};

struct OdbcStatementData {
  std::mutex lock;
  std::int64_t connectionNumber = 0;
  std::shared_ptr<OdbcConnectionData> connection;
  SQLHSTMT statement = nullptr;
  std::deque<OdbcParameter> parameters;  // index 1 is element 0
  bool wasNull = false;
  // The parameter count of the prepared statement; -1 while nothing is
  // prepared (direct execution tells it only when it runs).
  std::int64_t preparedParameterCount = -1;
  // The SQL types of the current result's columns, each described on the
  // first read of the column after an execution; emptied by every execution.
  std::vector<SQLSMALLINT> columnTypes;
  void forgetResultShape() { columnTypes.clear(); }
};

// The next handle number of the one sequence connections and statements
// share (from 1; never reused, never 0).
std::int64_t takeOdbcHandleNumber();

// Registered records; an unknown number raises SQLException and gives empty.
std::shared_ptr<OdbcConnectionData> findOdbcConnection(std::int64_t number);
std::shared_ptr<OdbcStatementData> findOdbcStatement(std::int64_t number);

// Enters a connected record under a new number; returns the number.
std::int64_t registerOdbcConnection(std::shared_ptr<OdbcConnectionData> connection);
// Removes the connection and every statement of it from the registry; false
// when the number is not registered. The records' handles are not freed here.
bool unregisterOdbcConnection(std::int64_t number, std::shared_ptr<OdbcConnectionData> &connection,
                              std::deque<std::shared_ptr<OdbcStatementData>> &statements);
// Removes a statement; empty when the number is not registered.
std::shared_ptr<OdbcStatementData> unregisterOdbcStatement(std::int64_t number);

// Allocates a statement on the connection and registers it: its number, or 0
// after raising "Unable to allocate ODBC statement" or "ODBC connection is
// closed". `created`, when given, receives the record.
std::int64_t allocateOdbcStatement(const OdbcApi &api, std::int64_t connectionNumber,
                                   const std::shared_ptr<OdbcConnectionData> &connection,
                                   std::shared_ptr<OdbcStatementData> *created = nullptr);
// Registers a statement handle of the connection: its number, or 0 when the
// connection is no longer the one registered under its number.
std::int64_t registerOdbcStatement(std::int64_t connectionNumber,
                                   const std::shared_ptr<OdbcConnectionData> &connection, SQLHSTMT statement,
                                   std::shared_ptr<OdbcStatementData> *created = nullptr);

// The base message followed by up to 8 diagnostic records of the handle:
// ": STATE native text", later records after " | ".
std::string odbcErrorMessage(const OdbcApi *api, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view base);
// Raises SQLException with odbcErrorMessage.
void raiseOdbcError(const OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view base);
// Raises SQLException with the message alone.
void raiseSqlException(std::string_view message);

// Handle counts of the registry (tests).
std::size_t registeredOdbcConnectionCount();
std::size_t registeredOdbcStatementCount();

} // namespace zolv::runtime::odbc
