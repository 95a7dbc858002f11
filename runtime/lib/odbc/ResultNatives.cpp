// Result rows: fetching, column values as text or bytes with their NULL
// flags, and column metadata. Floating columns are read as numbers (a
// driver's text of them may hold fewer digits than the value) and written
// as the shortest text that reads back as the same number.
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/odbc/OdbcNativeSupport.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "runtime/lib/odbc/OdbcTypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace zolv::runtime::odbc {

namespace result_detail {

// Moves a statement through its result rows and turns the current row's columns into runtime
// strings or byte arrays. Calls that need the driver run inside withOdbcStatement, so the
// statement and its connection stay locked while a value is read in several pieces. A text read
// first looks up the column's type, cached in the statement record, and sends floating types down
// a numeric path; other types are gathered through a buffer of this size. Reads leave their NULL
// flag in the record for wasNull. Metadata calls ask the driver afresh and do not use the cache.
constexpr std::size_t kPieceBuffer = 4096;

// Receives the outputs of one SQLDescribeCol call, which fills them together even when a caller
// wants only one.
struct ColumnDescription {
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT dataType = 0;
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
  SQLSMALLINT nullable = 0;
};

// SQLDescribeCol of a column (the name unwanted); false after raising.
bool describeColumn(const OdbcApi &api, OdbcStatementData &record, std::int64_t column, ColumnDescription &out) {
  // Two bytes cannot hold most names. The driver then cuts the name and reports success with
  // information, which still counts as success.
  SQLCHAR name[2] = {0};
  if (odbcSucceeded(api.SQLDescribeCol(record.statement, static_cast<SQLUSMALLINT>(column), name, sizeof name,
                                       &out.nameLength, &out.dataType, &out.columnSize, &out.decimalDigits,
                                       &out.nullable))) {
    return true;
  }
  raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC column metadata read failed");
  return false;
}

// Shared by the natives that return one number of a column's description: pick chooses the field,
// and the result is widened to 64 bits. A failure gives 0 with the error raised.
template <typename Pick> std::int64_t describedValue(std::int64_t number, std::int64_t column, Pick pick) {
  return withOdbcStatement(number, std::int64_t{0}, [&](const OdbcApi &api, OdbcStatementData &record) {
    ColumnDescription description;
    if (!describeColumn(api, record, column, description)) return std::int64_t{0};
    return static_cast<std::int64_t>(pick(description));
  });
}

// Marks a cache slot not yet asked for. It must differ from 0, which records that the driver could
// not describe the column, so that a failed description is not repeated on every row.
constexpr SQLSMALLINT kUndescribed = std::numeric_limits<SQLSMALLINT>::min();

// The SQL type of a result column, described once per execution; 0 when the
// driver cannot describe it (its value is then read as text, which reports
// the failure).
SQLSMALLINT resultColumnType(const OdbcApi &api, OdbcStatementData &record, std::int64_t column) {
  // Keeps the index below from going negative and the cast to SQLUSMALLINT from changing the
  // number.
  if (column < 1 || column > 65535) return 0;
  const auto at = static_cast<std::size_t>(column - 1);
  // Grows only as far as the column asked for: reading column 3 first makes three slots, with 1
  // and 2 still undescribed.
  if (record.columnTypes.size() <= at) record.columnTypes.resize(at + 1, kUndescribed);
  if (record.columnTypes[at] == kUndescribed) {
    ColumnDescription d;
    SQLCHAR name[2] = {0};
    record.columnTypes[at] =
        odbcSucceeded(api.SQLDescribeCol(record.statement, static_cast<SQLUSMALLINT>(column), name, sizeof name,
                                         &d.nameLength, &d.dataType, &d.columnSize, &d.decimalDigits, &d.nullable))
            ? d.dataType
            : SQLSMALLINT{0};
  }
  return record.columnTypes[at];
}

// NUMERIC and DECIMAL are not among them: they are read as the driver's text, which avoids
// rounding them to binary.
bool isFloatingSqlType(SQLSMALLINT type) { return type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE; }

// The shortest text that reads back as the number; a REAL by the digits of
// its own single precision.
std::string floatingText(double value, bool single) {
  // Handled before the digits are produced, so the spelling does not depend on the formatting
  // routines; the sign of a NaN is dropped.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // A float widened to double shows digits it never had: 0.1 becomes 0.10000000149011612. Writing
  // it as a float gives "1e-01", and reading that as a double gives the number that displays as
  // 0.1.
  if (single) {
    char digits[64];
    // to_chars writes no terminator, so one byte is held back for the NUL that strtod needs.
    const auto written = std::to_chars(digits, digits + sizeof digits - 1, static_cast<float>(value),
                                       std::chars_format::scientific);
    *written.ptr = '\0';
    value = std::strtod(digits, nullptr);
  }
  return formatDoubleForDisplay(value);
}

// A FLOAT, REAL or DOUBLE column's value as text, read as a number.
void *readFloatingColumn(const OdbcApi &api, OdbcStatementData &record, std::int64_t column, bool single) {
  float singleValue = 0;
  double doubleValue = 0;
  SQLLEN indicator = 0;
  // A REAL is fetched as a C float, so that its own single-precision digits can be recovered
  // later.
  const SQLRETURN result =
      single ? api.SQLGetData(record.statement, static_cast<SQLUSMALLINT>(column), SQL_C_FLOAT, &singleValue,
                              sizeof singleValue, &indicator)
             : api.SQLGetData(record.statement, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &doubleValue,
                              sizeof doubleValue, &indicator);
  // Read before in this row: nothing more to give.
  if (result == SQL_NO_DATA) return newText("");
  if (!odbcSucceeded(result)) {
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC column read failed");
    return nullptr;
  }
  // Tested before the value is used, because the driver leaves the variable unset for NULL and it
  // would read as 0.
  if (indicator == SQL_NULL_DATA) {
    record.wasNull = true;
    return nullptr;
  }
  record.wasNull = false;
  return newText(floatingText(single ? static_cast<double>(singleValue) : doubleValue, single));
}

// The bytes of the value one SQLGetData call left in the buffer: the
// indicator's length, capped at what the buffer holds before its NUL.
std::size_t pieceLength(SQLRETURN result, SQLLEN indicator, const char *buffer) {
  // In a character read the last byte of the buffer belongs to the terminator, which leaves 4095
  // for data.
  constexpr std::size_t most = kPieceBuffer - 1;
  // The driver does not know the total length. A cut piece has filled the buffer, while the last
  // one ends at its NUL.
  if (indicator == SQL_NO_TOTAL) return result == SQL_SUCCESS ? ::strnlen(buffer, most) : most;
  if (indicator < 0) return ::strnlen(buffer, most);
  // The indicator counts what was left before this call, not what was delivered. A value of 10000
  // bytes reports 10000, 5905 and 1810, giving pieces of 4095, 4095 and 1810.
  return std::min(static_cast<std::size_t>(indicator), most);
}

} // namespace result_detail

} // namespace zolv::runtime::odbc

using namespace zolv::runtime::odbc;
namespace rd = zolv::runtime::odbc::result_detail;

bool zolv_databases_sql_odbc_OdbcNative__fetch(std::int64_t number, std::int64_t orientation, std::int64_t offset) {
  return withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    // Stays an error when a scrolling fetch is asked for and the driver manager offers no
    // SQLFetchScroll, so the call raises instead of seeming to reach the end.
    SQLRETURN result = SQL_ERROR;
    // SQL_FETCH_NEXT is 1, just below this range, so plain forward reading goes to SQLFetch and
    // does not need the scrolling function.
    if (orientation >= SQL_FETCH_FIRST && orientation <= SQL_FETCH_RELATIVE) {
      if (api.SQLFetchScroll != nullptr) {
        result = api.SQLFetchScroll(record.statement, static_cast<SQLSMALLINT>(orientation),
                                    static_cast<SQLLEN>(offset));
      }
    } else {
      result = api.SQLFetch(record.statement);
    }
    if (result == SQL_NO_DATA) return false;
    if (odbcSucceeded(result)) return true;
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC fetch failed");
    return false;
  });
}

void *zolv_databases_sql_odbc_OdbcNative__getString(std::int64_t number, std::int64_t column) {
  return withOdbcStatement(number, static_cast<void *>(nullptr), [&](const OdbcApi &api, OdbcStatementData &record) {
    // The type has to be known before the first SQLGetData, since that call fixes the C type and
    // starts consuming the value.
    if (const SQLSMALLINT type = rd::resultColumnType(api, record, column); rd::isFloatingSqlType(type)) {
      return rd::readFloatingColumn(api, record, column, type == SQL_REAL);
    }
    char buffer[rd::kPieceBuffer];
    // A driver that reports success without writing leaves empty text here, not stray stack bytes.
    buffer[0] = 0;
    std::string gathered;
    bool gatheredAny = false;
    auto piece = [&](SQLLEN &indicator) {
      // Cleared for each piece, so the length of an earlier piece cannot be taken for this one's.
      indicator = 0;
      return api.SQLGetData(record.statement, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer, sizeof buffer,
                            &indicator);
    };
    SQLLEN indicator = 0;
    // Repeated SQLGetData calls on one column continue where the last one stopped. SQL_NO_DATA on
    // the very first call means the value was used up earlier in this row; the loop is skipped and
    // wasNull keeps its state.
    for (SQLRETURN result = piece(indicator); result != SQL_NO_DATA; result = piece(indicator)) {
      if (!odbcSucceeded(result)) {
        raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC column read failed");
        return static_cast<void *>(nullptr);
      }
      if (indicator == SQL_NULL_DATA) {
        record.wasNull = true;
        return static_cast<void *>(nullptr);
      }
      record.wasNull = false;
      const std::size_t length = rd::pieceLength(result, indicator, buffer);
      // Only the reported length is searched, so the terminator does not count: a three-byte value
      // with a NUL in the middle raises instead of becoming a runtime string that newText's
      // C-string form would end early.
      if (std::memchr(buffer, 0, length) != nullptr) {
        raiseSqlException("ODBC column read failed: value contains a NUL byte");
        return static_cast<void *>(nullptr);
      }
      // The common case, a value in one piece, goes straight to the result.
      if (result == SQL_SUCCESS && !gatheredAny) return newText(std::string_view(buffer, length));
      gathered.append(buffer, length);
      gatheredAny = true;
      // Plain success marks the last piece; success with information means more follows.
      if (result == SQL_SUCCESS) break;
    }
    return newText(std::string_view(gathered));
  });
}

void *zolv_databases_sql_odbc_OdbcNative__getBytes(std::int64_t number, std::int64_t column) {
  return withOdbcStatement(number, static_cast<void *>(nullptr), [&](const OdbcApi &api, OdbcStatementData &record) {
    // Binary data has no terminator, so each piece can use the whole buffer: 10000 bytes arrive as
    // 4096, 4096 and 1808.
    unsigned char buffer[rd::kPieceBuffer];
    std::vector<unsigned char> gathered;
    while (true) {
      SQLLEN indicator = 0;
      const SQLRETURN result = api.SQLGetData(record.statement, static_cast<SQLUSMALLINT>(column), SQL_C_BINARY,
                                              buffer, sizeof buffer, &indicator);
      if (result == SQL_NO_DATA) break;
      if (!odbcSucceeded(result)) {
        raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC column read failed");
        return static_cast<void *>(nullptr);
      }
      if (indicator == SQL_NULL_DATA) {
        record.wasNull = true;
        return static_cast<void *>(nullptr);
      }
      record.wasNull = false;
      // A piece that did not fit fills the buffer; the last one is as long
      // as the indicator says.
      const bool full = result != SQL_SUCCESS || indicator == SQL_NO_TOTAL ||
                        static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0)) > sizeof buffer;
      // A negative length other than the NULL and no-total markers counts as 0, so the cast cannot
      // turn it into a huge size.
      const std::size_t length = full ? sizeof buffer : static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0));
      gathered.insert(gathered.end(), buffer, buffer + length);
      if (result == SQL_SUCCESS) break;
    }
    // A zero-length value gives an empty array, distinct from the null returned for NULL.
    return zolv::runtime::newByteArray(gathered.data(), gathered.size());
  });
}

bool zolv_databases_sql_odbc_OdbcNative__wasNull(std::int64_t number) {
  // Reads only the record, so it skips withOdbcStatement: the driver table is not loaded and the
  // connection's lock is not taken. The statement's lock is still needed, because readers write
  // the flag under it.
  return zolv::runtime::runGuardedNative(
      [&] {
        const auto record = findOdbcStatement(number);
        if (!record) return false;
        std::lock_guard<std::mutex> lock(record->lock);
        return record->statement != nullptr && record->wasNull;
      },
      false);
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__numColumns(std::int64_t number) {
  return withOdbcStatement(number, std::int64_t{0}, [&](const OdbcApi &api, OdbcStatementData &record) {
    SQLSMALLINT count = 0;
    if (odbcSucceeded(api.SQLNumResultCols(record.statement, &count))) return static_cast<std::int64_t>(count);
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "Unable to read ODBC column count");
    return std::int64_t{0};
  });
}

void *zolv_databases_sql_odbc_OdbcNative__columnName(std::int64_t number, std::int64_t column) {
  return withOdbcStatement(number, static_cast<void *>(nullptr), [&](const OdbcApi &api, OdbcStatementData &record) {
    // Holds 511 bytes of name and the NUL; a longer name comes back cut, without an error.
    SQLCHAR name[512] = {0};
    rd::ColumnDescription d;
    if (!odbcSucceeded(api.SQLDescribeCol(record.statement, static_cast<SQLUSMALLINT>(column), name, sizeof name,
                                          &d.nameLength, &d.dataType, &d.columnSize, &d.decimalDigits,
                                          &d.nullable))) {
      raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC column metadata read failed");
      return static_cast<void *>(nullptr);
    }
    name[sizeof name - 1] = 0;
    return newText(reinterpret_cast<const char *>(name));
  });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__columnType(std::int64_t number, std::int64_t column) {
  return rd::describedValue(number, column, [](const rd::ColumnDescription &d) { return d.dataType; });
}

void *zolv_databases_sql_odbc_OdbcNative__columnTypeName(std::int64_t number, std::int64_t column) {
  // The lock is released when this returns, before the name is looked up, which needs only the
  // fixed table. After a failure the type is 0 and the text is "OTHER", with the error still
  // pending.
  const std::int64_t type = zolv_databases_sql_odbc_OdbcNative__columnType(number, column);
  return newText(odbcSqlTypeName(static_cast<std::int16_t>(type)));
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__columnDisplaySize(std::int64_t number, std::int64_t column) {
  return rd::describedValue(number, column, [](const rd::ColumnDescription &d) { return d.columnSize; });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__columnPrecision(std::int64_t number, std::int64_t column) {
  return rd::describedValue(number, column, [](const rd::ColumnDescription &d) { return d.columnSize; });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__columnScale(std::int64_t number, std::int64_t column) {
  // Digits after the decimal point for exact numbers; 0 also where the driver reports that scale
  // does not apply.
  return rd::describedValue(number, column, [](const rd::ColumnDescription &d) { return d.decimalDigits; });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__columnNullable(std::int64_t number, std::int64_t column) {
  return rd::describedValue(number, column, [](const rd::ColumnDescription &d) { return d.nullable; });
}

bool zolv_databases_sql_odbc_OdbcNative__columnSigned(std::int64_t number, std::int64_t column) {
  // A failed description gives type 0, which is not a signed type, so the answer is false with the
  // error pending.
  return odbcSqlTypeIsSigned(zolv_databases_sql_odbc_OdbcNative__columnType(number, column));
}
