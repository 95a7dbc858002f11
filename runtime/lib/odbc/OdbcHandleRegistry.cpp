// The process-wide registry of ODBC connections and statements.
#include "runtime/lib/odbc/OdbcHandleRegistry.h"

#include "runtime/core/frames/PendingErrors.h"

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace zolv::runtime::odbc {

namespace registry_detail {

// Created on first use and never destroyed (natives may run while the process
// ends); `mutex` guards both maps and nothing else.
struct Registry {
  std::mutex mutex;
  // A map entry is one owner among several: the find functions hand out copies of the pointer, so
  // erasing an entry does not destroy a record another thread is still using.
  std::unordered_map<std::int64_t, std::shared_ptr<OdbcConnectionData>> connections;
  std::unordered_map<std::int64_t, std::shared_ptr<OdbcStatementData>> statements;
};

// The local static is initialised once even when several threads make the first call together, so
// all of them lock the same mutex.
Registry &registry() {
  static auto *instance = new Registry();
  return *instance;
}

// Atomic because numbers are drawn outside the registry's mutex.
std::atomic<std::int64_t> nextOdbcHandle{1};

} // namespace registry_detail

using registry_detail::registry;

// fetch_add returns the value before the increment, so the first caller gets 1. With one sequence
// for both maps, a connection numbered 1 may be followed by a statement numbered 2, and a number
// of one kind is not found in the other map.
std::int64_t takeOdbcHandleNumber() { return registry_detail::nextOdbcHandle.fetch_add(1); }

// Zolv_raise gets a C string, and a string_view need not end in a NUL, hence the copy. Control
// comes back here after raising, so callers still have to return their failure value.
void raiseSqlException(std::string_view message) { Zolv_raise(kSqlException, std::string(message).c_str()); }

std::shared_ptr<OdbcConnectionData> findOdbcConnection(std::int64_t number) {
  {
    // The inner block ends the lock before the error is raised, so the registry is not held while
    // the runtime records it.
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (auto found = registry().connections.find(number); found != registry().connections.end()) return found->second;
  }
  raiseSqlException("Unknown ODBC connection handle");
  return {};
}

std::shared_ptr<OdbcStatementData> findOdbcStatement(std::int64_t number) {
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    if (auto found = registry().statements.find(number); found != registry().statements.end()) return found->second;
  }
  raiseSqlException("Unknown ODBC statement handle");
  return {};
}

std::int64_t registerOdbcConnection(std::shared_ptr<OdbcConnectionData> connection) {
  const std::int64_t number = takeOdbcHandleNumber();
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().connections.emplace(number, std::move(connection));
  return number;
}

// Statements are appended to the caller's deque, not swapped in, and are collected before the
// connection is looked up. The records are moved out under the mutex, so the caller can lock them
// and free their handles after it is released, as the lock order demands.
bool unregisterOdbcConnection(std::int64_t number, std::shared_ptr<OdbcConnectionData> &connection,
                              std::deque<std::shared_ptr<OdbcStatementData>> &statements) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto &all = registry().statements;
  for (auto it = all.begin(); it != all.end();) {
    if (it->second->connectionNumber == number) {
      statements.push_back(std::move(it->second));
      // erase returns the next valid iterator; advancing the erased one would be undefined.
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  auto found = registry().connections.find(number);
  if (found == registry().connections.end()) return false;
  connection = std::move(found->second);
  registry().connections.erase(found);
  return true;
}

std::shared_ptr<OdbcStatementData> unregisterOdbcStatement(std::int64_t number) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto found = registry().statements.find(number);
  if (found == registry().statements.end()) return {};
  auto statement = std::move(found->second);
  registry().statements.erase(found);
  return statement;
}

std::int64_t registerOdbcStatement(std::int64_t connectionNumber,
                                   const std::shared_ptr<OdbcConnectionData> &connection, SQLHSTMT statement,
                                   std::shared_ptr<OdbcStatementData> *created) {
  // Drawn before the check below, so a refused registration leaves a gap in the sequence.
  const std::int64_t number = takeOdbcHandleNumber();
  auto record = std::make_shared<OdbcStatementData>();
  record->connectionNumber = connectionNumber;
  record->connection = connection;
  record->statement = statement;
  {
    // Under one lock with the check, so that a disconnect either finds the
    // new statement or makes this registration fail.
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto found = registry().connections.find(connectionNumber);
    // Compares record identity as well as the number, so a record other than the registered one is
    // refused.
    if (found == registry().connections.end() || found->second != connection) return 0;
    registry().statements.emplace(number, record);
  }
  if (created != nullptr) *created = std::move(record);
  return number;
}

std::int64_t allocateOdbcStatement(const OdbcApi &api, std::int64_t connectionNumber,
                                   const std::shared_ptr<OdbcConnectionData> &connection,
                                   std::shared_ptr<OdbcStatementData> *created) {
  // Held through the registration below, so the handle cannot be closed by code that takes this
  // lock between the null check and the last use. The registry's mutex is taken inside it, which
  // is the permitted order.
  std::lock_guard<std::mutex> lock(connection->lock);
  if (connection->connection == nullptr) {
    raiseSqlException("ODBC connection is closed");
    return 0;
  }
  SQLHSTMT statement = nullptr;
  if (!odbcSucceeded(api.SQLAllocHandle(SQL_HANDLE_STMT, connection->connection, &statement))) {
    raiseOdbcError(api, SQL_HANDLE_DBC, connection->connection, "Unable to allocate ODBC statement");
    return 0;
  }
  const std::int64_t number = registerOdbcStatement(connectionNumber, connection, statement, created);
  if (number == 0) {
    // No record owns the new handle when registration fails, so it is freed here or it would leak.
    api.SQLFreeHandle(SQL_HANDLE_STMT, statement);
    raiseSqlException("ODBC connection is closed");
  }
  return number;
}

std::string odbcErrorMessage(const OdbcApi *api, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view base) {
  std::string message(base);
  // Without a way to read diagnostics the caller still gets its base message.
  if (api == nullptr || api->SQLGetDiagRec == nullptr || handle == nullptr) return message;
  // Diagnostic records are numbered from 1, and the first call that yields none ends the loop. A
  // base of "ODBC fetch failed" with state 08S01 and native code 17 becomes "ODBC fetch failed:
  // 08S01 17 " and the driver's text.
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLCHAR state[8] = {0};
    SQLCHAR text[1024] = {0};
    SQLINTEGER nativeError = 0;
    SQLSMALLINT textLength = 0;
    if (!odbcSucceeded(api->SQLGetDiagRec(handleType, handle, record, state, &nativeError, text, sizeof text,
                                          &textLength))) {
      break;
    }
    message += record == 1 ? ": " : " | ";
    // A SQLSTATE has five characters; the bound holds even if the driver leaves out the NUL.
    message.append(reinterpret_cast<const char *>(state), ::strnlen(reinterpret_cast<const char *>(state), 5));
    message += ' ';
    message += std::to_string(nativeError);
    message += ' ';
    text[sizeof text - 1] = 0;
    message += reinterpret_cast<const char *>(text);
  }
  return message;
}

void raiseOdbcError(const OdbcApi &api, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view base) {
  raiseSqlException(odbcErrorMessage(&api, handleType, handle, base));
}

std::size_t registeredOdbcConnectionCount() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().connections.size();
}

std::size_t registeredOdbcStatementCount() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().statements.size();
}

} // namespace zolv::runtime::odbc
