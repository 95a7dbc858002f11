// Connecting, disconnecting, the validity probe, transactions, connection
// attributes and driver information.
#include "runtime/lib/odbc/OdbcDataSources.h"
#include "runtime/lib/odbc/OdbcNativeSupport.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "runtime/lib/odbc/OdbcTypes.h"
#include "runtime/lib/text/AsciiText.h"

#include <deque>
#include <memory>
#include <string>

namespace zolv::runtime::odbc {

namespace connection_detail {

// Frees the environment of a failed connect, after its connection handle.
void freeHandles(const OdbcApi &api, SQLHDBC connection, SQLHENV environment) {
  // ODBC refuses to free an environment that still has a connection allocated on it, hence this
  // order. The null checks let connect call this from a stage where the connection does not exist
  // yet.
  if (connection != nullptr) api.SQLFreeHandle(SQL_HANDLE_DBC, connection);
  if (environment != nullptr) api.SQLFreeHandle(SQL_HANDLE_ENV, environment);
}

// With no window handle and SQL_DRIVER_NOPROMPT, the driver must connect from the text alone or
// fail, and never opens a dialog. The completed string it writes back is dropped; the caller keeps
// the text it passed in.
SQLRETURN driverConnect(const OdbcApi &api, SQLHDBC connection, const std::string &text) {
  SQLCHAR completed[1024] = {0};
  SQLSMALLINT completedLength = 0;
  return api.SQLDriverConnect(connection, nullptr, sqlText(text.c_str()), SQL_NTS, completed, sizeof completed,
                              &completedLength, SQL_DRIVER_NOPROMPT);
}

// A driver's message may quote the connection string it was given: the
// password of that string never reaches an error message.
std::string withoutPassword(std::string message, const std::string &connectionString) {
  // Parsing the string again finds the value under its key, whatever the key's case or position.
  for (const auto &[key, value] : parseConnectionString(connectionString)) {
    const std::string lower = toLowerAscii(key);
    // An empty value has to be skipped: find would match it at every position, and the loop below
    // would insert asterisks without end.
    if ((lower != "pwd" && lower != "password") || value.empty()) continue;
    // The search resumes behind the three asterisks just written. With password "ab", "x ab, ab"
    // matches at 2 and becomes "x ***, ab"; the search goes on from 5 and matches at 7, giving "x
    // ***, ***". Resuming at the match itself would loop forever on a password of "*".
    for (std::size_t at = message.find(value); at != std::string::npos; at = message.find(value, at + 3)) {
      message.replace(at, value.size(), "***");
    }
  }
  return message;
}

// The result of withOdbcConnection is dropped, so a failure reaches the caller only as the raised
// exception.
void setIntegerAttribute(std::int64_t number, SQLINTEGER attribute, std::int64_t value, const char *failure) {
  withOdbcConnection(number, false, [&](const OdbcApi &api, OdbcConnectionData &record) {
    // ODBC passes integer attributes in the pointer argument itself; SQL_IS_INTEGER tells the
    // driver to read it as a number and not as an address.
    if (odbcSucceeded(api.SQLSetConnectAttr(record.connection, attribute, integerAttribute(value), SQL_IS_INTEGER))) {
      return true;
    }
    raiseOdbcError(api, SQL_HANDLE_DBC, record.connection, failure);
    return false;
  });
}

void endTransaction(std::int64_t number, SQLSMALLINT completion, const char *failure) {
  withOdbcConnection(number, false, [&](const OdbcApi &api, OdbcConnectionData &record) {
    // Naming the connection handle limits the commit or rollback to this connection; an
    // environment handle would apply it to every connection of that environment.
    if (odbcSucceeded(api.SQLEndTran(SQL_HANDLE_DBC, record.connection, completion))) return true;
    raiseOdbcError(api, SQL_HANDLE_DBC, record.connection, failure);
    return false;
  });
}

} // namespace connection_detail

} // namespace zolv::runtime::odbc

using namespace zolv::runtime::odbc;
namespace cd = zolv::runtime::odbc::connection_detail;

// Builds up in stages: resolve the target, allocate and configure an environment, allocate a
// connection on it, connect, register. Each failing stage frees what the earlier ones made, raises
// one exception and returns 0; success returns the number that the other natives take.
std::int64_t zolv_databases_sql_odbc_OdbcNative__connect(void *connectionString, std::int64_t loginTimeout) {
  return zolv::runtime::runGuardedNative(
      [&]() -> std::int64_t {
        const OdbcApi *loaded = loadOdbcApi();
        if (loaded == nullptr) return 0;
        const OdbcApi &api = *loaded;
        // A data-source name is resolved from the trusted files first: the
        // driver manager reads its own files without asking who may write
        // them.
        OdbcConnectTarget target = connectTargetFor(textArgument(connectionString));
        // Checked before any ODBC handle exists, so this exit has nothing to free.
        if (!target.error.empty()) {
          raiseSqlException(target.error);
          return 0;
        }
        // This resolved text has three uses: it goes to the driver, it supplies the password to
        // mask in an error, and it is finally moved into the record.
        std::string text = std::move(target.text);

        // The environment, for ODBC 3.
        SQLHENV environment = nullptr;
        if (!odbcSucceeded(api.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
          // Diagnostics belong to the handle, so the message must be taken before the handle is
          // freed. The later failure branches keep the same order.
          const std::string message = odbcErrorMessage(&api, SQL_HANDLE_ENV, environment, "Unable to allocate ODBC environment");
          cd::freeHandles(api, nullptr, environment);
          raiseSqlException(message);
          return 0;
        }
        // The version has to be declared before a connection is allocated; otherwise the driver
        // manager rejects that allocation as a sequence error.
        if (!odbcSucceeded(api.SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, integerAttribute(SQL_OV_ODBC3),
                                             SQL_IS_INTEGER))) {
          const std::string message =
              odbcErrorMessage(&api, SQL_HANDLE_ENV, environment, "Unable to configure ODBC environment");
          cd::freeHandles(api, nullptr, environment);
          raiseSqlException(message);
          return 0;
        }
        SQLHDBC connection = nullptr;
        if (!odbcSucceeded(api.SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
          // The connection handle was not created, so ODBC leaves the diagnostics on its parent,
          // the environment.
          const std::string message =
              odbcErrorMessage(&api, SQL_HANDLE_ENV, environment, "Unable to allocate ODBC connection");
          cd::freeHandles(api, nullptr, environment);
          raiseSqlException(message);
          return 0;
        }
        // A login timeout takes effect only if set before connecting. Zero or less leaves the
        // driver's default, and the result is ignored, so a driver without this attribute can
        // still connect.
        if (loginTimeout > 0) {
          api.SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, integerAttribute(loginTimeout), SQL_IS_INTEGER);
        }

        const SQLRETURN result = cd::driverConnect(api, connection, text);
        if (!odbcSucceeded(result)) {
          // Masking works from the resolved text rather than the caller's argument, because that
          // is the string the driver received and may quote.
          const std::string message = cd::withoutPassword(
              odbcErrorMessage(&api, SQL_HANDLE_DBC, connection, "ODBC connection failed"), text);
          cd::freeHandles(api, connection, environment);
          raiseSqlException(message);
          return 0;
        }

        auto record = std::make_shared<OdbcConnectionData>();
        // From here the record holds both handles, and disconnect frees them through it.
        record->environment = environment;
        record->connection = connection;
        record->connectionString = std::move(text);
        return registerOdbcConnection(std::move(record));
      },
      std::int64_t{0});
}

void *zolv_databases_sql_odbc_OdbcNative__connectionAttribute(void *key, void *value) {
  return zolv::runtime::runGuardedNative(
      [&]() -> void * {
        const std::string name = textArgument(key);
        // The key goes into the result unquoted, so it must pass this check first; only the value
        // is quoted.
        if (!isConnectionKey(name)) {
          raiseSqlException(std::string(odbc_connection_messages::invalidKeyPrefix) + name);
          return nullptr;
        }
        return newText(name + "=" + quoteConnectionValue(textArgument(value)));
      },
      static_cast<void *>(nullptr));
}

void zolv_databases_sql_odbc_OdbcNative__disconnect(std::int64_t number) {
  zolv::runtime::runGuardedNative(
      [&] {
        const OdbcApi *api = loadOdbcApi();
        if (api == nullptr) return false;
        std::shared_ptr<OdbcConnectionData> record;
        std::deque<std::shared_ptr<OdbcStatementData>> statements;
        // Takes the connection and its statements out of the registry in one step, before any
        // handle is freed. If that yields nothing, the native ends here without touching a handle.
        if (!unregisterOdbcConnection(number, record, statements)) return false;
        for (const auto &statement : statements) {
          // Waits for a native that is still working on this statement, such as a catalog call,
          // before its handle is freed.
          std::lock_guard<std::mutex> lock(statement->lock);
          if (statement->statement != nullptr) {
            const std::unique_lock<std::mutex> connectionLock = lockStatementConnection(*statement);
            api->SQLFreeHandle(SQL_HANDLE_STMT, statement->statement);
            // Another thread may already hold this record and be waiting for its lock; the null
            // tells it that the handle is gone.
            statement->statement = nullptr;
          }
        }
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->connection != nullptr) {
          // A connection handle can be freed only once disconnected, and the environment only once
          // its connection is freed, so these calls keep that order.
          api->SQLDisconnect(record->connection);
          api->SQLFreeHandle(SQL_HANDLE_DBC, record->connection);
          record->connection = nullptr;
        }
        // Each connect allocates its own environment, so freeing it here affects no other
        // connection.
        if (record->environment != nullptr) {
          api->SQLFreeHandle(SQL_HANDLE_ENV, record->environment);
          record->environment = nullptr;
        }
        return true;
      },
      false);
}

bool zolv_databases_sql_odbc_OdbcNative__isValid(std::int64_t number, std::int64_t timeout) {
  return withOdbcConnection(number, false, [&](const OdbcApi &api, OdbcConnectionData &record) {
    SQLHSTMT probe = nullptr;
    // An allocation failure answers false without raising an exception, as does a failing probe:
    // this native reports a state, not an error.
    if (!odbcSucceeded(api.SQLAllocHandle(SQL_HANDLE_STMT, record.connection, &probe))) return false;
    // With a timeout of 0 or less the driver's own default applies.
    if (timeout > 0) api.SQLSetStmtAttr(probe, SQL_ATTR_QUERY_TIMEOUT, integerAttribute(timeout), SQL_IS_INTEGER);
    // True means that the source itself ran a statement, not merely that the handles exist. No row
    // is fetched.
    const bool ran = odbcSucceeded(api.SQLExecDirect(probe, sqlText("SELECT 1"), SQL_NTS));
    // Freed whether or not the probe ran; it is never registered, so disconnect would not find it.
    api.SQLFreeHandle(SQL_HANDLE_STMT, probe);
    return ran;
  });
}

void zolv_databases_sql_odbc_OdbcNative__commit(std::int64_t number) {
  cd::endTransaction(number, SQL_COMMIT, "ODBC commit failed");
}

void zolv_databases_sql_odbc_OdbcNative__rollback(std::int64_t number) {
  cd::endTransaction(number, SQL_ROLLBACK, "ODBC rollback failed");
}

void zolv_databases_sql_odbc_OdbcNative__setAutoCommit(std::int64_t number, bool enabled) {
  // In ODBC, switching from manual commit back to autocommit commits the open transaction, so
  // enabling this is not neutral in the middle of one.
  cd::setIntegerAttribute(number, SQL_ATTR_AUTOCOMMIT, enabled ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF,
                          "Unable to set ODBC autocommit");
}

void zolv_databases_sql_odbc_OdbcNative__setReadOnly(std::int64_t number, bool readOnly) {
  // ODBC treats the access mode as a hint that a driver may use for optimising; it need not reject
  // writes on a read-only connection.
  cd::setIntegerAttribute(number, SQL_ATTR_ACCESS_MODE, readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE,
                          "Unable to set ODBC access mode");
}

void zolv_databases_sql_odbc_OdbcNative__setConnectionTimeout(std::int64_t number, std::int64_t seconds) {
  cd::setIntegerAttribute(number, SQL_ATTR_CONNECTION_TIMEOUT, seconds, "Unable to set ODBC connection timeout");
}

void zolv_databases_sql_odbc_OdbcNative__setCatalog(std::int64_t number, void *catalog) {
  withOdbcConnection(number, false, [&](const OdbcApi &api, OdbcConnectionData &record) {
    // Text attributes pass a real address with SQL_NTS as the length, which is why this does not
    // go through setIntegerAttribute.
    if (odbcSucceeded(api.SQLSetConnectAttr(record.connection, SQL_ATTR_CURRENT_CATALOG,
                                            sqlText(textArgument(catalog)), SQL_NTS))) {
      return true;
    }
    raiseOdbcError(api, SQL_HANDLE_DBC, record.connection, "Unable to set ODBC catalog");
    return false;
  });
}

void *zolv_databases_sql_odbc_OdbcNative__getInfo(std::int64_t number, std::int64_t infoType) {
  return withOdbcConnection(number, static_cast<void *>(nullptr), [&](const OdbcApi &api, OdbcConnectionData &record) {
    const auto type = static_cast<SQLUSMALLINT>(infoType);
    unsigned char buffer[1024] = {0};
    SQLSMALLINT length = 0;
    // A failed query raises and yields the empty text, whereas the fallback given to
    // withOdbcConnection above is a null pointer.
    if (!odbcSucceeded(api.SQLGetInfo(record.connection, type, buffer, sizeof buffer, &length))) {
      raiseOdbcError(api, SQL_HANDLE_DBC, record.connection, "ODBC SQLGetInfo failed");
      return newText("");
    }
    // Integer values as decimal text, in the C size of their type.
    switch (odbcNumericInfoSize(type)) {
    case 2: {
      SQLUSMALLINT value = 0;
      // Copying the bytes avoids reading a wider integer through a byte buffer that may not be
      // aligned for it. On a little-endian machine the bytes 2A 00 become 42 and return as "42".
      std::memcpy(&value, buffer, sizeof value);
      return newText(std::to_string(value));
    }
    case 4: {
      SQLUINTEGER value = 0;
      std::memcpy(&value, buffer, sizeof value);
      return newText(std::to_string(value));
    }
    case 8: {
      SQLULEN value = 0;
      std::memcpy(&value, buffer, sizeof value);
      return newText(std::to_string(value));
    }
    default:
      // Forces an end within the buffer, so the text returned here has at most 1023 bytes; a
      // longer value arrives cut off.
      buffer[sizeof buffer - 1] = 0;
      return newText(reinterpret_cast<const char *>(buffer));
    }
  });
}
