// The ODBC driver manager, loaded at run time: one table of entry points per
// process, resolved on the first native call that needs it and never changed,
// freed or unloaded once published. The program is not linked against the
// driver manager; the types come from unixODBC's headers (64-bit SQLLEN and
// SQLULEN), and only the narrow entry points are used, so UTF-8 bytes pass
// through unchanged.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "runtime/core/frames/RaisedErrors.h"

namespace zolv::runtime::odbc {

inline constexpr const char *kSqlException = raised::SQLException;
inline constexpr const char *kSqlFeatureNotSupportedException = raised::SQLFeatureNotSupportedException;

// The entry points, in the order they are resolved.
struct OdbcApi {
  void *module = nullptr;
  SQLRETURN (*SQLAllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *) = nullptr;
  SQLRETURN (*SQLFreeHandle)(SQLSMALLINT, SQLHANDLE) = nullptr;
  SQLRETURN (*SQLSetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
  SQLRETURN (*SQLDriverConnect)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *,
                                SQLUSMALLINT) = nullptr;
  SQLRETURN (*SQLDisconnect)(SQLHDBC) = nullptr;
  SQLRETURN (*SQLGetDiagRec)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                             SQLSMALLINT *) = nullptr;
  SQLRETURN (*SQLGetInfo)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *) = nullptr;
  SQLRETURN (*SQLSetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
  SQLRETURN (*SQLSetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) = nullptr;
  SQLRETURN (*SQLExecDirect)(SQLHSTMT, SQLCHAR *, SQLINTEGER) = nullptr;
  SQLRETURN (*SQLPrepare)(SQLHSTMT, SQLCHAR *, SQLINTEGER) = nullptr;
  SQLRETURN (*SQLExecute)(SQLHSTMT) = nullptr;
  SQLRETURN (*SQLNumResultCols)(SQLHSTMT, SQLSMALLINT *) = nullptr;
  SQLRETURN (*SQLNumParams)(SQLHSTMT, SQLSMALLINT *) = nullptr;
  SQLRETURN (*SQLRowCount)(SQLHSTMT, SQLLEN *) = nullptr;
  SQLRETURN (*SQLFetch)(SQLHSTMT) = nullptr;
  SQLRETURN (*SQLFetchScroll)(SQLHSTMT, SQLSMALLINT, SQLLEN) = nullptr;  // optional
  SQLRETURN (*SQLGetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *) = nullptr;
  SQLRETURN (*SQLDescribeCol)(SQLHSTMT, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *, SQLULEN *,
                              SQLSMALLINT *, SQLSMALLINT *) = nullptr;
  SQLRETURN (*SQLBindParameter)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                SQLPOINTER, SQLLEN, SQLLEN *) = nullptr;
  SQLRETURN (*SQLEndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) = nullptr;
  SQLRETURN (*SQLCloseCursor)(SQLHSTMT) = nullptr;  // optional
  SQLRETURN (*SQLFreeStmt)(SQLHSTMT, SQLUSMALLINT) = nullptr;
  SQLRETURN (*SQLTables)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                         SQLSMALLINT) = nullptr;
  SQLRETURN (*SQLColumns)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                          SQLSMALLINT) = nullptr;
  SQLRETURN (*SQLPrimaryKeys)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                              SQLSMALLINT) = nullptr;
  SQLRETURN (*SQLStatistics)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                             SQLUSMALLINT, SQLUSMALLINT) = nullptr;
  SQLRETURN (*SQLForeignKeys)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                              SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT) = nullptr;
  SQLRETURN (*SQLProcedures)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                             SQLSMALLINT) = nullptr;
  SQLRETURN (*SQLGetTypeInfo)(SQLHSTMT, SQLSMALLINT) = nullptr;
};

// Whether an ODBC return code counts as success (0 or 1 read as unsigned 16
// bits); 100 (no data) does not.
inline bool odbcSucceeded(SQLRETURN code) {
  const auto bits = static_cast<unsigned short>(code);
  return bits == 0 || bits == 1;
}

// One loading state. The published table is read without the lock (acquire);
// attempts are serialised by the mutex; once an attempt has failed, its error
// is kept and every later attempt reports it.
class OdbcLibrary {
public:
  // The dynamic loader in the product; tests give a loader of their own.
  explicit OdbcLibrary(platform::SharedLibraryLoader &loader) : loader_(&loader) {}
  OdbcLibrary(const OdbcLibrary &) = delete;
  OdbcLibrary &operator=(const OdbcLibrary &) = delete;

  // The table, or null with the error's text.
  const OdbcApi *load(std::string &error);
  // Replaces the loader; only before the first load.
  void useLoader(platform::SharedLibraryLoader &loader) { loader_ = &loader; }

private:
  platform::SharedLibraryLoader *loader_;
  std::mutex mutex_;
  std::unique_ptr<OdbcApi> owned_;
  std::atomic<const OdbcApi *> published_{nullptr};
  std::string loadError_;
};

// The process's loading state, over the dynamic loader.
OdbcLibrary &odbcLibrary();
// Makes the process's table load through the given loader (tests only; before
// any native has loaded the driver manager).
void useOdbcLoader(platform::SharedLibraryLoader &loader);

// The process's table; null after raising SQLFeatureNotSupportedException
// with the load error.
const OdbcApi *loadOdbcApi();

} // namespace zolv::runtime::odbc
