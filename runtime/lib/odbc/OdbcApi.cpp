// Loading the ODBC driver manager (platform::odbcDriverManagerFiles): the
// entry points and their narrow "A" fallbacks.
#include "runtime/lib/odbc/OdbcApi.h"

#include "runtime/core/frames/PendingErrors.h"

namespace zolv::runtime::odbc {

// Hands out one table of driver-manager entry points for the whole process. loadOdbcApi asks the
// shared OdbcLibrary, whose load tries the published pointer first, then, under the mutex, the
// owned table and the kept error text, and only after those makes a real attempt. A success is
// published for readers that take no lock; a failure is repeated to later callers, and loadOdbcApi
// turns it into a raised error. A replacement loader has to be set before the first load, because
// afterwards the stored outcome is returned.
OdbcLibrary &odbcLibrary() {
  // Never deleted, so no destructor runs at process exit while another thread may still be calling
  // through the table.
  static auto *library = new OdbcLibrary(platform::dynamicLoader());
  return *library;
}

void useOdbcLoader(platform::SharedLibraryLoader &loader) { odbcLibrary().useLoader(loader); }

const OdbcApi *OdbcLibrary::load(std::string &error) {
  // Pairs with the release store at the end: a thread that sees the pointer also sees every entry
  // filled in.
  if (const OdbcApi *api = published_.load(std::memory_order_acquire)) return api;
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked again because another thread may have finished loading while this one waited for the
  // mutex.
  if (owned_) return owned_.get();
  if (!loadError_.empty()) {
    error = loadError_;
    return nullptr;
  }
  auto api = std::make_unique<OdbcApi>();
  api->module = platform::openLibrary(*loader_, platform::odbcDriverManagerFiles(), loadError_);
  if (api->module == nullptr) {
    error = loadError_;
    return nullptr;
  }
  // The first missing required entry ends the resolution and is named.
  platform::FunctionTable table(*loader_, api->module, platform::odbcDriverManagerFiles().word, loadError_);
  table.required(api->SQLAllocHandle, "SQLAllocHandle");
  table.required(api->SQLFreeHandle, "SQLFreeHandle");
  table.required(api->SQLSetEnvAttr, "SQLSetEnvAttr");
  table.required(api->SQLDriverConnect, "SQLDriverConnect", "SQLDriverConnectA");
  table.required(api->SQLDisconnect, "SQLDisconnect");
  table.required(api->SQLGetDiagRec, "SQLGetDiagRec", "SQLGetDiagRecA");
  table.required(api->SQLGetInfo, "SQLGetInfo", "SQLGetInfoA");
  table.required(api->SQLSetConnectAttr, "SQLSetConnectAttr", "SQLSetConnectAttrA");
  table.required(api->SQLSetStmtAttr, "SQLSetStmtAttr", "SQLSetStmtAttrA");
  table.required(api->SQLExecDirect, "SQLExecDirect", "SQLExecDirectA");
  table.required(api->SQLPrepare, "SQLPrepare", "SQLPrepareA");
  table.required(api->SQLExecute, "SQLExecute");
  table.required(api->SQLNumResultCols, "SQLNumResultCols");
  table.required(api->SQLNumParams, "SQLNumParams");
  table.required(api->SQLRowCount, "SQLRowCount");
  table.required(api->SQLFetch, "SQLFetch");
  // May stay null in a table that is handed out, so callers test the pointer before calling it.
  table.optional(api->SQLFetchScroll, "SQLFetchScroll");
  table.required(api->SQLGetData, "SQLGetData");
  table.required(api->SQLDescribeCol, "SQLDescribeCol", "SQLDescribeColA");
  table.required(api->SQLBindParameter, "SQLBindParameter");
  table.required(api->SQLEndTran, "SQLEndTran");
  table.optional(api->SQLCloseCursor, "SQLCloseCursor");
  table.required(api->SQLFreeStmt, "SQLFreeStmt");
  table.required(api->SQLTables, "SQLTables", "SQLTablesA");
  table.required(api->SQLColumns, "SQLColumns", "SQLColumnsA");
  table.required(api->SQLPrimaryKeys, "SQLPrimaryKeys", "SQLPrimaryKeysA");
  table.required(api->SQLStatistics, "SQLStatistics", "SQLStatisticsA");
  table.required(api->SQLForeignKeys, "SQLForeignKeys", "SQLForeignKeysA");
  table.required(api->SQLProcedures, "SQLProcedures", "SQLProceduresA");
  table.required(api->SQLGetTypeInfo, "SQLGetTypeInfo", "SQLGetTypeInfoA");
  if (!table.complete()) {
    error = loadError_;
    return nullptr;  // the library stays loaded
  }
  // Ownership moves first and the pointer is stored last, so readers never get a table that is
  // still being resolved.
  owned_ = std::move(api);
  published_.store(owned_.get(), std::memory_order_release);
  return owned_.get();
}

const OdbcApi *loadOdbcApi() {
  std::string error;
  if (const OdbcApi *api = odbcLibrary().load(error)) return api;
  Zolv_raise(kSqlFeatureNotSupportedException, error.c_str());
  return nullptr;
}

} // namespace zolv::runtime::odbc
