// Loading the ODBC driver manager: unixODBC's file names, the entry points
// and their narrow "A" fallbacks.
#include "runtime/lib/odbc/OdbcApi.h"

#include "platform/SharedLibrary.h"
#include "runtime/core/frames/PendingErrors.h"

namespace zolv::runtime::odbc {

namespace odbc_api_detail {

class DynamicLoader final : public OdbcLoader {
public:
  void *open(const std::vector<std::string> &fileNames) override { return platform::openSharedLibrary(fileNames); }
  void *symbol(void *library, const char *name) override { return platform::sharedLibrarySymbol(library, name); }
};

template <typename Function> void fill(Function &slot, void *address) { slot = reinterpret_cast<Function>(address); }

} // namespace odbc_api_detail

const std::vector<std::string> &odbcLibraryNames() {
  static const std::vector<std::string> names = {"libodbc.so.2", "libodbc.so.1", "libodbc.so"};
  return names;
}

OdbcLibrary &odbcLibrary() {
  static auto *loader = new odbc_api_detail::DynamicLoader();
  static auto *library = new OdbcLibrary(*loader);
  return *library;
}

void useOdbcLoader(OdbcLoader &loader) { odbcLibrary().useLoader(loader); }

const OdbcApi *OdbcLibrary::load(std::string &error) {
  if (const OdbcApi *api = published_.load(std::memory_order_acquire)) return api;
  std::lock_guard<std::mutex> lock(mutex_);
  if (owned_) return owned_.get();
  if (!loadError_.empty()) {
    error = loadError_;
    return nullptr;
  }
  auto api = std::make_unique<OdbcApi>();
  api->module = loader_->open(odbcLibraryNames());
  if (api->module == nullptr) {
    loadError_ = kDriverManagerNotFound;
    error = loadError_;
    return nullptr;
  }
  // Every slot is resolved; a missing required one overwrites the error, so
  // the message names the last one missing.
  auto resolve = [&](auto &slot, const char *name, const char *fallback) {
    void *address = loader_->symbol(api->module, name);
    if (address == nullptr && fallback != nullptr) address = loader_->symbol(api->module, fallback);
    if (address == nullptr) loadError_ = std::string(kSymbolNotFound) + name;
    odbc_api_detail::fill(slot, address);
  };
  auto optional = [&](auto &slot, const char *name) { odbc_api_detail::fill(slot, loader_->symbol(api->module, name)); };
  resolve(api->SQLAllocHandle, "SQLAllocHandle", nullptr);
  resolve(api->SQLFreeHandle, "SQLFreeHandle", nullptr);
  resolve(api->SQLSetEnvAttr, "SQLSetEnvAttr", nullptr);
  resolve(api->SQLDriverConnect, "SQLDriverConnect", "SQLDriverConnectA");
  resolve(api->SQLDisconnect, "SQLDisconnect", nullptr);
  resolve(api->SQLGetDiagRec, "SQLGetDiagRec", "SQLGetDiagRecA");
  resolve(api->SQLGetInfo, "SQLGetInfo", "SQLGetInfoA");
  resolve(api->SQLSetConnectAttr, "SQLSetConnectAttr", "SQLSetConnectAttrA");
  resolve(api->SQLSetStmtAttr, "SQLSetStmtAttr", "SQLSetStmtAttrA");
  resolve(api->SQLExecDirect, "SQLExecDirect", "SQLExecDirectA");
  resolve(api->SQLPrepare, "SQLPrepare", "SQLPrepareA");
  resolve(api->SQLExecute, "SQLExecute", nullptr);
  resolve(api->SQLNumResultCols, "SQLNumResultCols", nullptr);
  resolve(api->SQLNumParams, "SQLNumParams", nullptr);
  resolve(api->SQLRowCount, "SQLRowCount", nullptr);
  resolve(api->SQLFetch, "SQLFetch", nullptr);
  optional(api->SQLFetchScroll, "SQLFetchScroll");
  resolve(api->SQLGetData, "SQLGetData", nullptr);
  resolve(api->SQLDescribeCol, "SQLDescribeCol", "SQLDescribeColA");
  resolve(api->SQLBindParameter, "SQLBindParameter", nullptr);
  resolve(api->SQLEndTran, "SQLEndTran", nullptr);
  optional(api->SQLCloseCursor, "SQLCloseCursor");
  resolve(api->SQLFreeStmt, "SQLFreeStmt", nullptr);
  resolve(api->SQLTables, "SQLTables", "SQLTablesA");
  resolve(api->SQLColumns, "SQLColumns", "SQLColumnsA");
  resolve(api->SQLPrimaryKeys, "SQLPrimaryKeys", "SQLPrimaryKeysA");
  resolve(api->SQLStatistics, "SQLStatistics", "SQLStatisticsA");
  resolve(api->SQLForeignKeys, "SQLForeignKeys", "SQLForeignKeysA");
  resolve(api->SQLProcedures, "SQLProcedures", "SQLProceduresA");
  resolve(api->SQLGetTypeInfo, "SQLGetTypeInfo", "SQLGetTypeInfoA");
  if (!loadError_.empty()) {
    error = loadError_;
    return nullptr;  // the library stays loaded
  }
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
