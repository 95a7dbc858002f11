// Statements: allocation and freeing, direct and prepared execution, counts,
// statement attributes, and input, output and input-output parameters.
#include "runtime/lib/odbc/OdbcNativeSupport.h"
#include "runtime/lib/odbc/OdbcNatives.h"
#include "runtime/lib/odbc/OdbcTypes.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/core/frames/RaisedErrors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zolv::runtime::odbc {

namespace statement_detail {

// SQLBindParameter takes the index as an SQLUSMALLINT, so this is the largest one that survives
// the cast there: 65,537 would arrive as 1.
constexpr std::int64_t kMaxParameterIndex = 65535;

bool validParameterIndex(std::int64_t index) { return index >= 1 && index <= kMaxParameterIndex; }

// An index from 1 to 65,535 and, on a prepared statement, not beyond its
// parameter markers (a driver may take a value for a marker that is not
// there without a word); raises and answers false otherwise.
bool acceptsParameterIndex(const OdbcApi &api, OdbcStatementData &record, std::int64_t index) {
  // Callers grow the record sequence only after this check has passed. An index of -1, cast to
  // std::size_t, would keep odbcParameterAt adding records until memory ran out.
  if (!validParameterIndex(index)) {
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "Invalid ODBC parameter index");
    return false;
  }
  // A count of -1 means unknown and skips this test. A count of 0 is a known one and refuses every
  // index; with 3 markers, index 4 raises "parameter 4 of 3".
  if (record.preparedParameterCount >= 0 && index > record.preparedParameterCount) {
    raiseSqlException("Invalid ODBC parameter index: parameter " + std::to_string(index) + " of " +
                      std::to_string(record.preparedParameterCount));
    return false;
  }
  return true;
}

// The record of a parameter index, the sequence grown to hold it.
OdbcParameter &odbcParameterAt(OdbcStatementData &record, std::int64_t index) {
  while (record.parameters.size() < static_cast<std::size_t>(index)) record.parameters.emplace_back();
  // Indexes count from 1, positions from 0. Binding index 3 first also creates records 1 and 2.
  // The driver is given addresses inside the record and uses them at execution, so a record must
  // stay where it is while the sequence grows for later indexes.
  return record.parameters[static_cast<std::size_t>(index - 1)];
}

// Closes an open cursor; harmless without one.
void closeOdbcCursor(const OdbcApi &api, SQLHSTMT statement) {
  // The entry point can be null, and SQLCloseCursor reports an error when no cursor is open. Both
  // cases fall through to SQLFreeStmt, which accepts a statement without a cursor.
  if (api.SQLCloseCursor != nullptr) {
    const SQLRETURN result = api.SQLCloseCursor(statement);
    if (odbcSucceeded(result) || result == SQL_NO_DATA) return;
  }
  // SQL_CLOSE drops the cursor and its pending rows but keeps the preparation and the parameter
  // bindings. That lets executePrepared close first and then run the same statement again.
  api.SQLFreeStmt(statement, SQL_CLOSE);
}

// Whether an execution produced a result set: false for no data (an UPDATE
// that touched no row); raises `failure` when it did not succeed.
bool producedResultSet(const OdbcApi &api, SQLHSTMT statement, SQLRETURN result, const char *failure) {
  if (result == SQL_NO_DATA) return false;
  if (!odbcSucceeded(result)) {
    raiseOdbcError(api, SQL_HANDLE_STMT, statement, failure);
    return false;
  }
  // A statement that succeeds without columns, such as an INSERT, leaves 0 here and answers false;
  // a SELECT of three columns gives 3 and answers true.
  SQLSMALLINT columns = 0;
  if (!odbcSucceeded(api.SQLNumResultCols(statement, &columns))) {
    raiseOdbcError(api, SQL_HANDLE_STMT, statement, "Unable to read ODBC result column count");
    return false;
  }
  return columns > 0;
}

// The lambda's bool only serves withOdbcStatement and is dropped here, so a caller learns of a
// refused attribute through the raised error alone.
void setIntegerAttribute(std::int64_t number, SQLINTEGER attribute, std::int64_t value, const char *failure) {
  withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    // The number itself travels in the pointer argument, not the address of a variable;
    // SQL_IS_INTEGER tells the driver to take it that way.
    if (odbcSucceeded(api.SQLSetStmtAttr(record.statement, attribute, integerAttribute(value), SQL_IS_INTEGER))) {
      return true;
    }
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, failure);
    return false;
  });
}

// Decides which field of InputValue counts and which C type the driver is told to read.
enum class InputKind { Null, Text, Signed, Unsigned, Double, Bytes };

// One value on its way to bindInput. Its text and bytes are borrowed and must live until that call
// returns, which copies them into the record. Callers fill the fields by position, so their order
// matters: {Signed, nullptr, value} reaches signedValue, which carries unsigned values as well.
struct InputValue {
  InputKind kind;
  const char *text = nullptr;
  std::int64_t signedValue = 0;
  double doubleValue = 0;
  const std::vector<unsigned char> *bytes = nullptr;
};

// Binds an input value; the record keeps the bytes the driver reads.
void bindInput(std::int64_t number, std::int64_t index, std::int64_t typeCode, const InputValue &input,
               const char *failure) {
  withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    if (!acceptsParameterIndex(api, record, index)) return false;
    OdbcParameter &parameter = odbcParameterAt(record, index);
    // The record may have served an output bind at the same index before. With the flag cleared,
    // getOutput refuses the index until it is bound as an output again.
    parameter.buffer.clear();
    parameter.output = false;
    parameter.sqlType = odbcSqlTypeFromCode(typeCode);
    // These starting values serve a null as they stand: there is no data pointer, and the
    // indicator alone tells the driver that the value is NULL. Text keeps this C type too.
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLULEN columnSize = 0;
    SQLPOINTER value = nullptr;
    SQLLEN bufferLength = 0;
    switch (input.kind) {
    case InputKind::Null:
      parameter.text.clear();
      parameter.indicator = SQL_NULL_DATA;
      break;
    case InputKind::Text:
      // The driver reads the characters at execution, when the caller's text may be gone, so it is
      // pointed at the record's own copy.
      parameter.text = input.text;
      parameter.indicator = SQL_NTS;
      columnSize = parameter.text.size();
      value = parameter.text.data();
      // The extra byte is the terminator that SQL_NTS relies on: "abc" has a column size of 3 and
      // a buffer length of 4.
      bufferLength = static_cast<SQLLEN>(parameter.text.size() + 1);
      break;
    case InputKind::Signed:
      parameter.text.clear();
      parameter.value.signedValue = input.signedValue;
      parameter.indicator = 0;
      cType = SQL_C_SBIGINT;
      // The largest signed value, 9223372036854775807, has 19 digits.
      columnSize = 19;
      value = &parameter.value;
      bufferLength = 8;
      break;
    case InputKind::Unsigned:
      parameter.text.clear();
      // An unsigned value arrives as the signed number with the same bits, and the cast restores
      // it: -1 becomes 18446744073709551615, whose 20 digits are the column size below.
      parameter.value.unsignedValue = static_cast<std::uint64_t>(input.signedValue);
      parameter.indicator = 0;
      cType = SQL_C_UBIGINT;
      columnSize = 20;
      value = &parameter.value;
      bufferLength = 8;
      break;
    case InputKind::Double:
      parameter.text.clear();
      parameter.value.doubleValue = input.doubleValue;
      parameter.indicator = 0;
      cType = SQL_C_DOUBLE;
      // A double keeps any decimal number of up to 15 significant digits.
      columnSize = 15;
      value = &parameter.value;
      bufferLength = 8;
      break;
    case InputKind::Bytes:
      // The record's text holds the bytes; their count is the indicator.
      parameter.text.assign(input.bytes->begin(), input.bytes->end());
      // The bytes may include zeros, so a terminator could not mark their end as it does for text.
      parameter.indicator = static_cast<SQLLEN>(parameter.text.size());
      cType = SQL_C_BINARY;
      // Empty input still declares a size of 1, because a driver may refuse a column size of 0.
      // The indicator keeps the true length, 0.
      columnSize = std::max<std::size_t>(parameter.text.size(), 1);
      value = parameter.text.data();
      bufferLength = static_cast<SQLLEN>(parameter.text.size());
      break;
    }
    if (odbcSucceeded(api.SQLBindParameter(record.statement, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, cType,
                                           parameter.sqlType, columnSize, 0, value, bufferLength,
                                           &parameter.indicator))) {
      return true;
    }
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, failure);
    return false;
  });
}

// Picks the types that get the small output buffer. Code 12, for instance, lies past the range 2
// to 11 and is none of the single codes, so it gets the large one.
bool fixedSizeOutputType(SQLSMALLINT type) {
  return type == -7 || type == -6 || type == -5 || (type >= 2 && type <= 11) || type == 91 || type == 92 ||
         type == 93;
}

// Binds an output (SQL_PARAM_OUTPUT) or input-output parameter, read and
// written as text in the record's buffer. The buffer holds the whole input
// text, so an input is never cut.
void bindOdbcCallableParameter(std::int64_t number, std::int64_t index, SQLSMALLINT direction, const char *text,
                               std::int64_t typeCode, std::int64_t scale) {
  withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    if (!acceptsParameterIndex(api, record, index)) return false;
    OdbcParameter &parameter = odbcParameterAt(record, index);
    parameter.sqlType = odbcSqlTypeFromCode(typeCode);
    parameter.output = true;
    const bool fixedSize = fixedSizeOutputType(parameter.sqlType);
    std::size_t bufferSize = fixedSize ? 128 : 65536;
    // An input of 70,000 bytes raises the 65,536 to 70,001, terminator included.
    if (text != nullptr) bufferSize = std::max(bufferSize, std::strlen(text) + 1);
    // The zero fill supplies the terminator, which the memcpy below leaves out, and removes what
    // an earlier bind or execution left in the buffer.
    parameter.buffer.assign(bufferSize, '\0');
    if (text != nullptr) {
      parameter.text = text;
      std::memcpy(parameter.buffer.data(), parameter.text.data(), parameter.text.size());
      parameter.indicator = SQL_NTS;
    } else {
      parameter.text.clear();
      // Without text, an input-output parameter sends NULL. A pure output sends nothing, and its 0
      // stands until the driver writes the length of the result or SQL_NULL_DATA here.
      parameter.indicator = direction == SQL_PARAM_INPUT_OUTPUT ? SQL_NULL_DATA : 0;
    }
    // One byte is kept for the terminator, so a buffer of 65,536 declares 65,535. The switch gives
    // some types a width of their own; a type it does not list, such as 91, keeps the 127 of its
    // 128-byte buffer.
    SQLULEN columnSize = bufferSize - 1;
    switch (parameter.sqlType) {
    case -7: columnSize = 1; break;
    case -6: columnSize = 4; break;
    case -5: columnSize = 20; break;
    case 4: columnSize = 11; break;
    case 5: columnSize = 6; break;
    case 2:
    case 3:
    case 6:
    case 7:
    case 8: columnSize = 64; break;
    default: break;
    }
    // SQL_C_CHAR makes the driver convert to and from text, so getOutput needs no case for each
    // type. The buffer size limits what the driver may write.
    if (odbcSucceeded(api.SQLBindParameter(record.statement, static_cast<SQLUSMALLINT>(index), direction, SQL_C_CHAR,
                                           parameter.sqlType, columnSize, static_cast<SQLSMALLINT>(scale),
                                           parameter.buffer.data(), static_cast<SQLLEN>(bufferSize),
                                           &parameter.indicator))) {
      return true;
    }
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC callable parameter binding failed");
    return false;
  });
}

} // namespace statement_detail

} // namespace zolv::runtime::odbc

using namespace zolv::runtime::odbc;
namespace sd = zolv::runtime::odbc::statement_detail;

// Answers 0 instead of a statement number when the ODBC library cannot be loaded or the connection
// number is not known.
std::int64_t zolv_databases_sql_odbc_OdbcNative__allocStatement(std::int64_t number) {
  return zolv::runtime::runGuardedNative(
      [&]() -> std::int64_t {
        const OdbcApi *api = loadOdbcApi();
        if (api == nullptr) return 0;
        const auto connection = findOdbcConnection(number);
        if (!connection) return 0;
        return allocateOdbcStatement(*api, number, connection);
      },
      std::int64_t{0});
}

// Takes the record out of the registry first, so that later calls with this number no longer find
// it, and frees the handle afterwards. Freeing the same number twice therefore ends at the missing
// record.
void zolv_databases_sql_odbc_OdbcNative__freeStatement(std::int64_t number) {
  zolv::runtime::runGuardedNative(
      [&] {
        const OdbcApi *api = loadOdbcApi();
        if (api == nullptr) return false;
        const auto record = unregisterOdbcStatement(number);
        if (!record) return false;
        // A call such as getOutput may have found the record before it was unregistered. This lock
        // waits for it to finish. The connection's lock is taken second, and keeping that order
        // everywhere is what prevents a deadlock.
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->statement != nullptr) {
          const std::unique_lock<std::mutex> connectionLock = lockStatementConnection(*record);
          api->SQLFreeHandle(SQL_HANDLE_STMT, record->statement);
          // A call that found the record earlier and gets the lock only now sees the null and
          // stops, instead of using a freed handle.
          record->statement = nullptr;
        }
        return true;
      },
      false);
}

void zolv_databases_sql_odbc_OdbcNative__closeCursor(std::int64_t number) {
  withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    sd::closeOdbcCursor(api, record.statement);
    return true;
  });
}

bool zolv_databases_sql_odbc_OdbcNative__execute(std::int64_t number, void *sql) {
  return withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    // The driver would refuse to execute while a cursor from the previous run is open.
    sd::closeOdbcCursor(api, record.statement);
    record.forgetResultShape();
    record.preparedParameterCount = -1;  // direct execution replaces a prepared statement
    const SQLRETURN result = api.SQLExecDirect(record.statement, sqlText(textArgument(sql)), SQL_NTS);
    return sd::producedResultSet(api, record.statement, result, "ODBC SQL execution failed");
  });
}

void zolv_databases_sql_odbc_OdbcNative__prepare(std::int64_t number, void *sql) {
  withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    sd::closeOdbcCursor(api, record.statement);
    record.forgetResultShape();
    // Reset before SQLPrepare, so a failed preparation leaves the count unknown and not that of
    // the statement before it.
    record.preparedParameterCount = -1;
    if (odbcSucceeded(api.SQLPrepare(record.statement, sqlText(textArgument(sql)), SQL_NTS))) {
      // Its markers bound the indexes a bind accepts (unknown when the
      // driver cannot count them).
      SQLSMALLINT markers = 0;
      // A failure here is not raised, since the preparation itself succeeded. The count stays -1,
      // and binds are then checked against the general limit only.
      if (odbcSucceeded(api.SQLNumParams(record.statement, &markers)) && markers >= 0) {
        record.preparedParameterCount = markers;
      }
      return true;
    }
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "ODBC SQL preparation failed");
    return false;
  });
}

// Runs the statement with the values now in the parameter records. The marker count is left alone,
// so binds between two runs are still checked against it.
bool zolv_databases_sql_odbc_OdbcNative__executePrepared(std::int64_t number) {
  return withOdbcStatement(number, false, [&](const OdbcApi &api, OdbcStatementData &record) {
    sd::closeOdbcCursor(api, record.statement);
    record.forgetResultShape();
    const SQLRETURN result = api.SQLExecute(record.statement);
    return sd::producedResultSet(api, record.statement, result, "ODBC prepared execution failed");
  });
}

std::int64_t zolv_databases_sql_odbc_OdbcNative__rowCount(std::int64_t number) {
  return withOdbcStatement(number, std::int64_t{0}, [&](const OdbcApi &api, OdbcStatementData &record) {
    SQLLEN count = 0;
    // A driver that does not know the count reports -1, which is passed on as it is; only a failed
    // call raises.
    if (odbcSucceeded(api.SQLRowCount(record.statement, &count))) return static_cast<std::int64_t>(count);
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "Unable to read ODBC row count");
    return std::int64_t{0};
  });
}

// Asks the driver each time and does not use the count kept by prepare. A driver that cannot count
// markers thus raises here, while prepare goes on without a count.
std::int64_t zolv_databases_sql_odbc_OdbcNative__numParameters(std::int64_t number) {
  return withOdbcStatement(number, std::int64_t{0}, [&](const OdbcApi &api, OdbcStatementData &record) {
    SQLSMALLINT count = 0;
    if (odbcSucceeded(api.SQLNumParams(record.statement, &count))) return static_cast<std::int64_t>(count);
    raiseOdbcError(api, SQL_HANDLE_STMT, record.statement, "Unable to read ODBC parameter count");
    return std::int64_t{0};
  });
}

// In ODBC, 0 seconds means no timeout.
void zolv_databases_sql_odbc_OdbcNative__setQueryTimeout(std::int64_t number, std::int64_t seconds) {
  sd::setIntegerAttribute(number, SQL_ATTR_QUERY_TIMEOUT, seconds, "Unable to set ODBC query timeout");
}

// In ODBC, 0 means no limit on the rows.
void zolv_databases_sql_odbc_OdbcNative__setMaxRows(std::int64_t number, std::int64_t rows) {
  sd::setIntegerAttribute(number, SQL_ATTR_MAX_ROWS, rows, "Unable to set ODBC max rows");
}

// The fetch size is a hint: rows are read one at a time with SQLFetch and
// SQLGetData, which see only the first row of a larger row array, so the
// array size stays 1 whatever is asked.
void zolv_databases_sql_odbc_OdbcNative__setFetchSize(std::int64_t number, std::int64_t /*rows*/) {
  sd::setIntegerAttribute(number, SQL_ATTR_ROW_ARRAY_SIZE, 1, "Unable to set ODBC fetch size");
}

void zolv_databases_sql_odbc_OdbcNative__bindNull(std::int64_t number, std::int64_t index, std::int64_t type) {
  sd::bindInput(number, index, type, {sd::InputKind::Null}, "ODBC parameter binding failed");
}

void zolv_databases_sql_odbc_OdbcNative__bindString(std::int64_t number, std::int64_t index, void *text,
                                                    std::int64_t type) {
  sd::bindInput(number, index, type, {sd::InputKind::Text, textArgument(text)}, "ODBC parameter binding failed");
}

void zolv_databases_sql_odbc_OdbcNative__bindLong(std::int64_t number, std::int64_t index, std::int64_t value,
                                                  std::int64_t type) {
  sd::bindInput(number, index, type, {sd::InputKind::Signed, nullptr, value}, "ODBC numeric parameter binding failed");
}

void zolv_databases_sql_odbc_OdbcNative__bindULong(std::int64_t number, std::int64_t index, std::int64_t value,
                                                   std::int64_t type) {
  sd::bindInput(number, index, type, {sd::InputKind::Unsigned, nullptr, value},
                "ODBC numeric parameter binding failed");
}

void zolv_databases_sql_odbc_OdbcNative__bindDouble(std::int64_t number, std::int64_t index, double value,
                                                    std::int64_t type) {
  // The nullptr and the 0 only fill the text and signedValue positions, so that the value lands in
  // doubleValue.
  sd::bindInput(number, index, type, {sd::InputKind::Double, nullptr, 0, value},
                "ODBC numeric parameter binding failed");
}

void zolv_databases_sql_odbc_OdbcNative__bindBytes(std::int64_t number, std::int64_t index, void *bytes,
                                                   std::int64_t type) {
  std::vector<unsigned char> copy;
  if (bytes != nullptr) {
    std::string error;
    if (!zolv::runtime::runGuardedNative([&] { return zolv::runtime::copyByteArrayToVector(bytes, copy, error); },
                                         false)) {
      // The copy may have raised an error of its own, which is kept. The TypeError is raised only
      // when none is pending, with the copy's message if it left one.
      if (Zolv_hasPendingError() == 0) Zolv_raise(zolv::runtime::raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
      return;
    }
  }
  sd::InputValue input{sd::InputKind::Bytes};
  // The vector outlives the call, and bindInput copies it into the record, so the driver never
  // holds an address in this local.
  input.bytes = &copy;
  sd::bindInput(number, index, type, input, "ODBC parameter binding failed");
}

void zolv_databases_sql_odbc_OdbcNative__bindOutput(std::int64_t number, std::int64_t index, std::int64_t type,
                                                    std::int64_t scale) {
  sd::bindOdbcCallableParameter(number, index, SQL_PARAM_OUTPUT, nullptr, type, scale);
}

void zolv_databases_sql_odbc_OdbcNative__bindInOutString(std::int64_t number, std::int64_t index, void *text,
                                                         std::int64_t type, std::int64_t scale) {
  // The text is passed on without textArgument, so a null stays null and is sent as SQL NULL.
  sd::bindOdbcCallableParameter(number, index, SQL_PARAM_INPUT_OUTPUT, static_cast<const char *>(text), type, scale);
}

// Reads what the last execution left in the record's buffer and makes no driver call, so it takes
// the record's lock itself but not the connection's.
void *zolv_databases_sql_odbc_OdbcNative__getOutput(std::int64_t number, std::int64_t index) {
  return zolv::runtime::runGuardedNative(
      [&]() -> void * {
        const auto record = findOdbcStatement(number);
        if (!record) return nullptr;
        std::lock_guard<std::mutex> lock(record->lock);
        if (record->statement == nullptr) return nullptr;
        // The limit is the number of records created by binds, not the marker count. Testing for
        // less than 1 first keeps a negative index from turning into a huge unsigned one.
        if (index < 1 || static_cast<std::size_t>(index) > record->parameters.size()) {
          raiseSqlException("Invalid ODBC output parameter index");
          return nullptr;
        }
        const OdbcParameter &parameter = record->parameters[static_cast<std::size_t>(index - 1)];
        if (!parameter.output) {
          raiseSqlException("ODBC parameter is not registered as output");
          return nullptr;
        }
        if (parameter.indicator == SQL_NULL_DATA) {
          record->wasNull = true;
          return nullptr;
        }
        // An indicator of 0 is an empty text, not NULL, and wasNull lets the caller tell them
        // apart.
        record->wasNull = false;
        const std::size_t capacity = parameter.buffer.size();
        // The indicator holds the full length of the value even when the driver had to cut it. One
        // byte of the buffer goes to the terminator, so with 128 bytes a length of 127 fits and
        // 128 raises.
        if (parameter.indicator >= 0 && static_cast<std::size_t>(parameter.indicator) >= capacity) {
          raiseSqlException("ODBC output parameter was truncated");
          return nullptr;
        }
        std::size_t length = parameter.indicator >= 0 ? static_cast<std::size_t>(parameter.indicator)
                                                      : ::strnlen(parameter.buffer.data(), capacity);
        // Ends the text at the first zero byte inside the reported length: a length of 5 over "ab"
        // followed by zeros gives 2.
        length = std::min(length, ::strnlen(parameter.buffer.data(), length));
        return newText(std::string_view(parameter.buffer.data(), length));
      },
      static_cast<void *>(nullptr));
}
