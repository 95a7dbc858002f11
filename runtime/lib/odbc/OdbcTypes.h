// The fixed tables of the ODBC natives: the library's type codes as ODBC SQL
// types, SQL type names, and the C sizes of numeric SQLGetInfo values.
#pragma once

#include <cstdint>

namespace zolv::runtime::odbc {

// The ODBC SQL data type a bind native's type code stands for (VARCHAR for
// every code it does not know).
std::int16_t odbcSqlTypeFromCode(std::int64_t code);
// "INTEGER", "VARCHAR", ... of an ODBC SQL type; "OTHER" for the rest.
const char *odbcSqlTypeName(std::int16_t sqlType);
// Whether values of the SQL type are signed numbers.
bool odbcSqlTypeIsSigned(std::int64_t sqlType);
// The byte size (2, 4 or 8) of an information type whose SQLGetInfo value is
// an unsigned integer; 0 for the types whose value is text.
int odbcNumericInfoSize(std::uint16_t infoType);

} // namespace zolv::runtime::odbc
