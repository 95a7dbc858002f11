// The natives of zolv.databases.sql.odbc.OdbcNative. Connections and
// statements are handle numbers (0: failure); texts are runtime strings (null
// reads as empty where a native takes text); flags are non-zero for true.
// Failures raise zolv.databases.sql.SQLException (a missing driver manager
// SQLFeatureNotSupportedException) and return 0, false, null or nothing.
#pragma once

#include <cstdint>

extern "C" {
// Declares the C entry points through which the runtime works with ODBC, passing plain integers,
// flags and untyped pointers instead of C++ types. A number taken from a connection or statement
// call is handed back in later calls, which look the record up in the registry. On the result
// side, fetch moves to a row, the column getters read it, and wasNull then tells about the last
// value read. C linkage keeps the names unmangled, so they cannot be overloaded and must match
// what callers link against.
std::int64_t zolv_databases_sql_odbc_OdbcNative__connect(void *connectionString, std::int64_t loginTimeout);
// "key=value" for a connection string, the value in braces where it needs
// them; an invalid key raises.
void *zolv_databases_sql_odbc_OdbcNative__connectionAttribute(void *key, void *value);
// Once unregisterOdbcConnection has run for a number, the connection's statements are gone from
// the registry too, and their numbers raise "Unknown ODBC statement handle".
void zolv_databases_sql_odbc_OdbcNative__disconnect(std::int64_t connection);
bool zolv_databases_sql_odbc_OdbcNative__isValid(std::int64_t connection, std::int64_t timeout);
void zolv_databases_sql_odbc_OdbcNative__commit(std::int64_t connection);
void zolv_databases_sql_odbc_OdbcNative__rollback(std::int64_t connection);
void zolv_databases_sql_odbc_OdbcNative__setAutoCommit(std::int64_t connection, bool enabled);
void zolv_databases_sql_odbc_OdbcNative__setReadOnly(std::int64_t connection, bool readOnly);
void zolv_databases_sql_odbc_OdbcNative__setCatalog(std::int64_t connection, void *catalog);
void zolv_databases_sql_odbc_OdbcNative__setConnectionTimeout(std::int64_t connection, std::int64_t seconds);
void *zolv_databases_sql_odbc_OdbcNative__getInfo(std::int64_t connection, std::int64_t infoType);

std::int64_t zolv_databases_sql_odbc_OdbcNative__allocStatement(std::int64_t connection);
// Handle numbers are not reused, so a stale number cannot reach a statement allocated later.
void zolv_databases_sql_odbc_OdbcNative__freeStatement(std::int64_t statement);
void zolv_databases_sql_odbc_OdbcNative__closeCursor(std::int64_t statement);
bool zolv_databases_sql_odbc_OdbcNative__execute(std::int64_t statement, void *sql);
void zolv_databases_sql_odbc_OdbcNative__prepare(std::int64_t statement, void *sql);
bool zolv_databases_sql_odbc_OdbcNative__executePrepared(std::int64_t statement);
std::int64_t zolv_databases_sql_odbc_OdbcNative__rowCount(std::int64_t statement);
std::int64_t zolv_databases_sql_odbc_OdbcNative__numParameters(std::int64_t statement);
void zolv_databases_sql_odbc_OdbcNative__setQueryTimeout(std::int64_t statement, std::int64_t seconds);
void zolv_databases_sql_odbc_OdbcNative__setMaxRows(std::int64_t statement, std::int64_t rows);
void zolv_databases_sql_odbc_OdbcNative__setFetchSize(std::int64_t statement, std::int64_t rows);
// The type is one of the library's codes, translated by odbcSqlTypeFromCode: 16 becomes BIT, and
// an unknown code becomes VARCHAR. Parameter indexes count from 1.
void zolv_databases_sql_odbc_OdbcNative__bindNull(std::int64_t statement, std::int64_t index, std::int64_t type);
void zolv_databases_sql_odbc_OdbcNative__bindString(std::int64_t statement, std::int64_t index, void *text,
                                                    std::int64_t type);
void zolv_databases_sql_odbc_OdbcNative__bindLong(std::int64_t statement, std::int64_t index, std::int64_t value,
                                                  std::int64_t type);
// The value travels in a signed parameter, so an unsigned number above 9223372036854775807 arrives
// negative with the same bits: 18446744073709551615 arrives as -1.
void zolv_databases_sql_odbc_OdbcNative__bindULong(std::int64_t statement, std::int64_t index, std::int64_t value,
                                                   std::int64_t type);
void zolv_databases_sql_odbc_OdbcNative__bindDouble(std::int64_t statement, std::int64_t index, double value,
                                                    std::int64_t type);
// The bytes of a Byte[] as a binary value (C type BINARY).
void zolv_databases_sql_odbc_OdbcNative__bindBytes(std::int64_t statement, std::int64_t index, void *bytes,
                                                   std::int64_t type);
void zolv_databases_sql_odbc_OdbcNative__bindOutput(std::int64_t statement, std::int64_t index, std::int64_t type,
                                                    std::int64_t scale);
void zolv_databases_sql_odbc_OdbcNative__bindInOutString(std::int64_t statement, std::int64_t index, void *text,
                                                         std::int64_t type, std::int64_t scale);
void *zolv_databases_sql_odbc_OdbcNative__getOutput(std::int64_t statement, std::int64_t index);

// False means either that no row is left or that the fetch failed; only the failure raises. The
// offset counts only for the scrolling orientations, from SQL_FETCH_FIRST to SQL_FETCH_RELATIVE;
// any other orientation reads the next row.
bool zolv_databases_sql_odbc_OdbcNative__fetch(std::int64_t statement, std::int64_t orientation, std::int64_t offset);
// Null stands for SQL NULL or for a failure, and wasNull alone does not tell them apart, since a
// failed read can leave the flag of an earlier one. A column already read to its end in this row
// gives empty text.
void *zolv_databases_sql_odbc_OdbcNative__getString(std::int64_t statement, std::int64_t column);
// The column's value as a new Byte[] (C type BINARY), or null for NULL.
void *zolv_databases_sql_odbc_OdbcNative__getBytes(std::int64_t statement, std::int64_t column);
// Describes the latest getString or getBytes that obtained a value or a NULL on this statement, so
// it has to be asked before the next column is read.
bool zolv_databases_sql_odbc_OdbcNative__wasNull(std::int64_t statement);
// 0 for a statement without a result set, and also after a failure, which raises.
std::int64_t zolv_databases_sql_odbc_OdbcNative__numColumns(std::int64_t statement);
void *zolv_databases_sql_odbc_OdbcNative__columnName(std::int64_t statement, std::int64_t column);
// The driver's own SQL type number, not a library code; 0 after a failure.
std::int64_t zolv_databases_sql_odbc_OdbcNative__columnType(std::int64_t statement, std::int64_t column);
void *zolv_databases_sql_odbc_OdbcNative__columnTypeName(std::int64_t statement, std::int64_t column);
// Gives the same number as columnPrecision: both return the column size the driver describes.
std::int64_t zolv_databases_sql_odbc_OdbcNative__columnDisplaySize(std::int64_t statement, std::int64_t column);
std::int64_t zolv_databases_sql_odbc_OdbcNative__columnPrecision(std::int64_t statement, std::int64_t column);
std::int64_t zolv_databases_sql_odbc_OdbcNative__columnScale(std::int64_t statement, std::int64_t column);
// The ODBC values: 0 for no NULLs, 1 for nullable, 2 for unknown. A failure also gives 0, so the
// pending error has to be checked.
std::int64_t zolv_databases_sql_odbc_OdbcNative__columnNullable(std::int64_t statement, std::int64_t column);
// Derived from the SQL type alone; the driver is not asked whether the column is unsigned.
bool zolv_databases_sql_odbc_OdbcNative__columnSigned(std::int64_t statement, std::int64_t column);

std::int64_t zolv_databases_sql_odbc_OdbcNative__tables(std::int64_t connection, void *catalog, void *schema,
                                                        void *table, void *tableTypes);
std::int64_t zolv_databases_sql_odbc_OdbcNative__catalogs(std::int64_t connection);
std::int64_t zolv_databases_sql_odbc_OdbcNative__schemas(std::int64_t connection);
std::int64_t zolv_databases_sql_odbc_OdbcNative__tableTypes(std::int64_t connection);
std::int64_t zolv_databases_sql_odbc_OdbcNative__columns(std::int64_t connection, void *catalog, void *schema,
                                                         void *table, void *column);
std::int64_t zolv_databases_sql_odbc_OdbcNative__primaryKeys(std::int64_t connection, void *catalog, void *schema,
                                                             void *table);
std::int64_t zolv_databases_sql_odbc_OdbcNative__indexes(std::int64_t connection, void *catalog, void *schema,
                                                         void *table, bool uniqueOnly);
std::int64_t zolv_databases_sql_odbc_OdbcNative__importedKeys(std::int64_t connection, void *catalog, void *schema,
                                                              void *table);
std::int64_t zolv_databases_sql_odbc_OdbcNative__exportedKeys(std::int64_t connection, void *catalog, void *schema,
                                                              void *table);
std::int64_t zolv_databases_sql_odbc_OdbcNative__procedures(std::int64_t connection, void *catalog, void *schema,
                                                            void *procedure);
std::int64_t zolv_databases_sql_odbc_OdbcNative__typeInfo(std::int64_t connection);
}
