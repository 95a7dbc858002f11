// Type codes, SQL type names and the numeric information types.
#include "runtime/lib/odbc/OdbcTypes.h"

#include "runtime/lib/odbc/OdbcApi.h"

namespace zolv::runtime::odbc {

// Translates between three sets of numbers with fixed rules and no state: library type codes to
// ODBC SQL types for binding, SQL types to names and signedness for result metadata, and
// information types to the byte size of their value. Inputs without a rule get a fallback instead
// of an error: VARCHAR, "OTHER", false or 0. Here the codes both sides share pass through
// unchanged, and the rest are mapped one by one.
std::int16_t odbcSqlTypeFromCode(std::int64_t code) {
  // CHAR, the exact numbers and the floating types, from CHAR as 1 to DOUBLE as 8, have the same
  // number on both sides.
  if (code >= 1 && code <= 8) return static_cast<std::int16_t>(code);
  // LONGVARCHAR down to TINYINT, then WCHAR and WVARCHAR. -7 is left out of the range because it
  // shares a result with 16 on the next line.
  if ((code >= -6 && code <= -1) || code == -8 || code == -9) return static_cast<std::int16_t>(code);
  // Two library codes meet in one SQL type, so the mapping cannot be reversed: 16 comes back from
  // the driver's side as -7.
  if (code == -7 || code == 16) return SQL_BIT;
  // This code differs from ODBC's own number for the type, which is -10, so it cannot pass
  // through.
  if (code == -16) return SQL_WLONGVARCHAR;
  // The ODBC 3 numbers for date, time and timestamp.
  if (code == 91 || code == 92 || code == 93) return static_cast<std::int16_t>(code);
  // 12 is VARCHAR itself and ends here along with the unknown codes, so a value of an unlisted
  // type is still bound, as text.
  return SQL_VARCHAR;
}

// Returns string literals, so the caller neither frees nor copies them to keep them.
const char *odbcSqlTypeName(std::int16_t sqlType) {
  switch (sqlType) {
  case 1: return "CHAR";
  case 2: return "NUMERIC";
  case 3: return "DECIMAL";
  case 4: return "INTEGER";
  case 5: return "SMALLINT";
  case 6: return "FLOAT";
  case 7: return "REAL";
  case 8: return "DOUBLE";
  // Drivers may report dates and times by their ODBC 2 numbers 9, 10 and 11 or by the ODBC 3
  // numbers 91, 92 and 93; both give the same name.
  case 9:
  case 91: return "DATE";
  case 10:
  case 92: return "TIME";
  case 11:
  case 93: return "TIMESTAMP";
  case 12: return "VARCHAR";
  case -1: return "LONGVARCHAR";
  case -2: return "BINARY";
  case -3: return "VARBINARY";
  case -4: return "LONGVARBINARY";
  case -5: return "BIGINT";
  case -6: return "TINYINT";
  case -7: return "BIT";
  case -8: return "WCHAR";
  case -9: return "WVARCHAR";
  case -10: return "WLONGVARCHAR";
  // Also the answer for 0, which columnType returns after a failure.
  default: return "OTHER";
  }
}

// TINYINT, BIGINT and the run from NUMERIC (2) to DOUBLE (8). CHAR (1) lies just outside the run,
// and BIT (-7) just below TINYINT, so neither counts as signed.
bool odbcSqlTypeIsSigned(std::int64_t sqlType) { return sqlType == -6 || sqlType == -5 || (sqlType >= 2 && sqlType <= 8); }

// SQLGetInfo writes numbers and text into the same kind of buffer without saying which it wrote,
// so the caller needs this size to interpret the bytes. A size that is too small would drop part
// of the value, and one that is too large would read bytes the driver did not write.
int odbcNumericInfoSize(std::uint16_t infoType) {
  struct Row {
    std::uint16_t type;
    // 2 for a SQLUSMALLINT, 4 for a SQLUINTEGER bit mask or count, 8 for a driver handle, which is
    // as wide as a pointer on a 64-bit platform.
    std::uint8_t size;
  };
  // Every other information type is text ("Y"/"N" flags included).
  static constexpr Row kRows[] = {
      {SQL_MAX_DRIVER_CONNECTIONS, 2},
      {SQL_MAX_CONCURRENT_ACTIVITIES, 2},
      {SQL_DRIVER_HDBC, 8},
      {SQL_DRIVER_HENV, 8},
      {SQL_DRIVER_HSTMT, 8},
      {SQL_FETCH_DIRECTION, 4},
      {SQL_ODBC_API_CONFORMANCE, 2},
      {SQL_ODBC_SAG_CLI_CONFORMANCE, 2},
      {SQL_ODBC_SQL_CONFORMANCE, 2},
      {SQL_CONCAT_NULL_BEHAVIOR, 2},
      {SQL_CURSOR_COMMIT_BEHAVIOR, 2},
      {SQL_CURSOR_ROLLBACK_BEHAVIOR, 2},
      {SQL_DEFAULT_TXN_ISOLATION, 4},
      {SQL_IDENTIFIER_CASE, 2},
      {SQL_MAX_COLUMN_NAME_LEN, 2},
      {SQL_MAX_CURSOR_NAME_LEN, 2},
      {SQL_MAX_SCHEMA_NAME_LEN, 2},
      {SQL_MAX_PROCEDURE_NAME_LEN, 2},
      {SQL_MAX_CATALOG_NAME_LEN, 2},
      {SQL_MAX_TABLE_NAME_LEN, 2},
      {SQL_SCROLL_CONCURRENCY, 4},
      {SQL_SCROLL_OPTIONS, 4},
      {SQL_TXN_CAPABLE, 2},
      {SQL_CONVERT_FUNCTIONS, 4},
      {SQL_NUMERIC_FUNCTIONS, 4},
      {SQL_STRING_FUNCTIONS, 4},
      {SQL_SYSTEM_FUNCTIONS, 4},
      {SQL_TIMEDATE_FUNCTIONS, 4},
      {SQL_CONVERT_BIGINT, 4},
      {SQL_CONVERT_BINARY, 4},
      {SQL_CONVERT_BIT, 4},
      {SQL_CONVERT_CHAR, 4},
      {SQL_CONVERT_DATE, 4},
      {SQL_CONVERT_DECIMAL, 4},
      {SQL_CONVERT_DOUBLE, 4},
      {SQL_CONVERT_FLOAT, 4},
      {SQL_CONVERT_INTEGER, 4},
      {SQL_CONVERT_LONGVARCHAR, 4},
      {SQL_CONVERT_NUMERIC, 4},
      {SQL_CONVERT_REAL, 4},
      {SQL_CONVERT_SMALLINT, 4},
      {SQL_CONVERT_TIME, 4},
      {SQL_CONVERT_TIMESTAMP, 4},
      {SQL_CONVERT_TINYINT, 4},
      {SQL_CONVERT_VARBINARY, 4},
      {SQL_CONVERT_VARCHAR, 4},
      {SQL_CONVERT_LONGVARBINARY, 4},
      {SQL_TXN_ISOLATION_OPTION, 4},
      {SQL_CORRELATION_NAME, 2},
      {SQL_NON_NULLABLE_COLUMNS, 2},
      {SQL_DRIVER_HLIB, 8},
      {SQL_LOCK_TYPES, 4},
      {SQL_POS_OPERATIONS, 4},
      {SQL_POSITIONED_STATEMENTS, 4},
      {SQL_GETDATA_EXTENSIONS, 4},
      {SQL_BOOKMARK_PERSISTENCE, 4},
      {SQL_STATIC_SENSITIVITY, 4},
      {SQL_FILE_USAGE, 2},
      {SQL_NULL_COLLATION, 2},
      {SQL_ALTER_TABLE, 4},
      {SQL_GROUP_BY, 2},
      {SQL_SCHEMA_USAGE, 4},
      {SQL_CATALOG_USAGE, 4},
      {SQL_QUOTED_IDENTIFIER_CASE, 2},
      {SQL_SUBQUERIES, 4},
      {SQL_UNION, 4},
      {SQL_MAX_COLUMNS_IN_GROUP_BY, 2},
      {SQL_MAX_COLUMNS_IN_INDEX, 2},
      {SQL_MAX_COLUMNS_IN_ORDER_BY, 2},
      {SQL_MAX_COLUMNS_IN_SELECT, 2},
      {SQL_MAX_COLUMNS_IN_TABLE, 2},
      {SQL_MAX_INDEX_SIZE, 4},
      {SQL_MAX_ROW_SIZE, 4},
      {SQL_MAX_STATEMENT_LEN, 4},
      {SQL_MAX_TABLES_IN_SELECT, 2},
      {SQL_MAX_USER_NAME_LEN, 2},
      {SQL_MAX_CHAR_LITERAL_LEN, 4},
      {SQL_TIMEDATE_ADD_INTERVALS, 4},
      {SQL_TIMEDATE_DIFF_INTERVALS, 4},
      {SQL_MAX_BINARY_LITERAL_LEN, 4},
      {SQL_CATALOG_LOCATION, 2},
      {SQL_OJ_CAPABILITIES, 4},
      {SQL_ACTIVE_ENVIRONMENTS, 2},
      {SQL_ALTER_DOMAIN, 4},
      {SQL_SQL_CONFORMANCE, 4},
      {SQL_DATETIME_LITERALS, 4},
      {SQL_BATCH_ROW_COUNT, 4},
      {SQL_BATCH_SUPPORT, 4},
      {SQL_CONVERT_WCHAR, 4},
      {SQL_CONVERT_INTERVAL_DAY_TIME, 4},
      {SQL_CONVERT_INTERVAL_YEAR_MONTH, 4},
      {SQL_CONVERT_WLONGVARCHAR, 4},
      {SQL_CONVERT_WVARCHAR, 4},
      {SQL_CREATE_ASSERTION, 4},
      {SQL_CREATE_CHARACTER_SET, 4},
      {SQL_CREATE_COLLATION, 4},
      {SQL_CREATE_DOMAIN, 4},
      {SQL_CREATE_SCHEMA, 4},
      {SQL_CREATE_TABLE, 4},
      {SQL_CREATE_TRANSLATION, 4},
      {SQL_CREATE_VIEW, 4},
      {SQL_DRIVER_HDESC, 8},
      {SQL_DROP_ASSERTION, 4},
      {SQL_DROP_CHARACTER_SET, 4},
      {SQL_DROP_COLLATION, 4},
      {SQL_DROP_DOMAIN, 4},
      {SQL_DROP_SCHEMA, 4},
      {SQL_DROP_TABLE, 4},
      {SQL_DROP_TRANSLATION, 4},
      {SQL_DROP_VIEW, 4},
      {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 4},
      {SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 4},
      {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 4},
      {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 4},
      {SQL_INDEX_KEYWORDS, 4},
      {SQL_INFO_SCHEMA_VIEWS, 4},
      {SQL_KEYSET_CURSOR_ATTRIBUTES1, 4},
      {SQL_KEYSET_CURSOR_ATTRIBUTES2, 4},
      {SQL_ODBC_INTERFACE_CONFORMANCE, 4},
      {SQL_PARAM_ARRAY_ROW_COUNTS, 4},
      {SQL_PARAM_ARRAY_SELECTS, 4},
      {SQL_SQL92_DATETIME_FUNCTIONS, 4},
      {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, 4},
      {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, 4},
      {SQL_SQL92_GRANT, 4},
      {SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, 4},
      {SQL_SQL92_PREDICATES, 4},
      {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 4},
      {SQL_SQL92_REVOKE, 4},
      {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 4},
      {SQL_SQL92_STRING_FUNCTIONS, 4},
      {SQL_SQL92_VALUE_EXPRESSIONS, 4},
      {SQL_STANDARD_CLI_CONFORMANCE, 4},
      {SQL_STATIC_CURSOR_ATTRIBUTES1, 4},
      {SQL_STATIC_CURSOR_ATTRIBUTES2, 4},
      {SQL_AGGREGATE_FUNCTIONS, 4},
      {SQL_DDL_INDEX, 4},
      {SQL_INSERT_STATEMENT, 4},
      {SQL_CONVERT_GUID, 4},
      {SQL_DTC_TRANSITION_COST, 4},
      {SQL_CURSOR_SENSITIVITY, 4},
      {SQL_MAX_IDENTIFIER_LEN, 2},
      {SQL_ASYNC_MODE, 4},
      {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 4},
  };
  // A linear search, so the rows need no order; if a type were listed twice, the first row would
  // win.
  for (const Row &row : kRows) {
    if (row.type == infoType) return row.size;
  }
  // Reached by text types and by numbers the table does not know, such as driver-specific ones;
  // both are treated as text. A new numeric type therefore needs a row above.
  return 0;
}

} // namespace zolv::runtime::odbc
