// What every ODBC native does around its ODBC calls: the table loaded, the
// record found by number and locked, C++ exceptions made the pending error.
#pragma once

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/odbc/OdbcApi.h"
#include "runtime/lib/odbc/OdbcHandleRegistry.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

namespace zolv::runtime::odbc {

// The bytes of a runtime string argument; null reads as empty.
inline const char *textArgument(const void *text) { return text == nullptr ? "" : static_cast<const char *>(text); }
inline SQLCHAR *sqlText(const char *text) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(text)); }

// A new runtime string of the bytes up to the first NUL.
inline void *newText(const char *text) { return Zolv_stringDuplicate(text); }
inline void *newText(std::string_view bytes) { return newRuntimeStringFromBytes(bytes.data(), bytes.size()); }

// Runs body(api, connection record) with the record locked and its
// connection handle set; `failed` when the table does not load, the number
// is unknown (raised) or the connection was closed meanwhile (not raised).
template <typename Result, typename Body>
Result withOdbcConnection(std::int64_t number, Result failed, Body body) {
  return runGuardedNative(
      [&]() -> Result {
        const OdbcApi *api = loadOdbcApi();
        if (api == nullptr) return failed;
        const auto record = findOdbcConnection(number);
        if (!record) return failed;
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->connection == nullptr) return failed;
        return body(*api, *record);
      },
      failed);
}

// A driver may keep state of a connection that all its statements share
// (its list of statements, the database handle, the last error), so a call
// on a statement also holds its connection's lock, taken after the
// statement's.
inline std::unique_lock<std::mutex> lockStatementConnection(const OdbcStatementData &record) {
  return record.connection ? std::unique_lock<std::mutex>(record.connection->lock) : std::unique_lock<std::mutex>();
}

// The same for a statement record and its statement handle.
template <typename Result, typename Body>
Result withOdbcStatement(std::int64_t number, Result failed, Body body) {
  return runGuardedNative(
      [&]() -> Result {
        const OdbcApi *api = loadOdbcApi();
        if (api == nullptr) return failed;
        const auto record = findOdbcStatement(number);
        if (!record) return failed;
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->statement == nullptr) return failed;
        const std::unique_lock<std::mutex> connectionLock = lockStatementConnection(*record);
        return body(*api, *record);
      },
      failed);
}

// SQLSetStmtAttr/SQLSetConnectAttr's way of passing an integer value.
inline SQLPOINTER integerAttribute(std::int64_t value) { return reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(value)); }

} // namespace zolv::runtime::odbc
